// Save library speed on the real disk: a 50 KB record file written with fsync and read back, and the
// ten-file save-all the game runs every ten seconds, against plain write+fsync of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/save/save.hpp"
#include "engine/save/save_fields.hpp"

namespace {
namespace fs = std::filesystem;
namespace save = engine::save;

struct BenchNumber {
    double coefficient = 0;
    int magnitude = 0;
};
ENGINE_SAVE_FIELDS(BenchNumber, coefficient, magnitude)

struct BenchFacility {
    int 等级 = 1;
    bool 是否解锁 = false;
    BenchNumber 产出;
    BenchNumber 消耗;
    double 倍率 = 1.0;
    long long 记录时间 = 0;
};
ENGINE_SAVE_FIELDS(BenchFacility, 等级, 是否解锁, 产出, 消耗, 倍率, 记录时间)

using FacilityMap = tsl::ordered_map<std::string, BenchFacility>;

FacilityMap MakeRecord(int entries) {
    FacilityMap m;
    for (int i = 0; i < entries; ++i)
        m["设施_" + std::to_string(i)] = BenchFacility{
            i, i % 2 == 0, {1.2345678 * i, i % 7}, {0.5 * i, i % 3}, 1.0 + i / 1000.0, 1766448000LL + i};
    return m;
}

// The benchmark folder sits on the disk of the working folder (not /tmp, which may be memory),
// so fsync costs what it costs for the player.
struct BenchFolder {
    BenchFolder() {
        const char* env = std::getenv("GI_BENCH_DIR");
        path = env ? fs::path(env) : fs::current_path() / "save_bench_data";
        fs::remove_all(path);
        fs::create_directories(path);
        save::SetFolder(path);
    }
    ~BenchFolder() { fs::remove_all(path); }
    fs::path path;
};

constexpr int kEntries50KB = 170;  // about 50 KB of JSON with two-space indents

void BM_Save50KB(benchmark::State& state) {
    BenchFolder folder;
    FacilityMap record = MakeRecord(kEntries50KB);
    long long n = 0;
    for (auto _ : state) {
        record.begin().value().记录时间 = ++n;  // a real change each time, so the write happens
        save::Save("资源数据", record, "资源数据.qdat");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(folder.path / fs::u8path("资源数据.qdat")));
}
BENCHMARK(BM_Save50KB)->Unit(benchmark::kMillisecond);

void BM_Load50KB(benchmark::State& state) {
    BenchFolder folder;
    save::Save("资源数据", MakeRecord(kEntries50KB), "资源数据.qdat");
    for (auto _ : state) {
        save::DropCache();  // the start-up load: read and parse from disk
        benchmark::DoNotOptimize(save::Load<FacilityMap>("资源数据", "资源数据.qdat"));
    }
}
BENCHMARK(BM_Load50KB)->Unit(benchmark::kMillisecond);

// A map of many small entries, like a long advert list, loaded cold at 1 000 to 16 000 entries: the
// time per entry should stay flat (each entry costs the same however many came before it).
void BM_LoadManySmallEntries(benchmark::State& state) {
    BenchFolder folder;
    tsl::ordered_map<std::string, long long> adverts;
    for (int i = 0; i < state.range(0); ++i) adverts["广告_" + std::to_string(i)] = 1766448000LL + i;
    save::Save("广告数据", adverts, "广告数据.qdat");
    for (auto _ : state) {
        save::DropCache();
        benchmark::DoNotOptimize(
            save::Load<tsl::ordered_map<std::string, long long>>("广告数据", "广告数据.qdat"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadManySmallEntries)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond);

// Baseline: parsing the same bytes from memory with nlohmann directly.
void BM_Baseline_Parse50KB(benchmark::State& state) {
    nlohmann::ordered_json doc;
    doc["资源数据"] = MakeRecord(kEntries50KB);
    const std::string bytes = doc.dump(2);
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(bytes)["资源数据"].get<FacilityMap>());
}
BENCHMARK(BM_Baseline_Parse50KB)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes written in place with one fsync (no merge, no rename, not crash-safe).
void BM_Baseline_WriteFsync50KB(benchmark::State& state) {
    BenchFolder folder;
    nlohmann::ordered_json doc;
    doc["资源数据"] = MakeRecord(kEntries50KB);
    const std::string bytes = doc.dump(2);
    const fs::path file = folder.path / "plain.json";
    for (auto _ : state) {
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
        ::fsync(fd);
        ::close(fd);
    }
}
BENCHMARK(BM_Baseline_WriteFsync50KB)->Unit(benchmark::kMillisecond);

// The autosave: ten manager files of typical sizes, one of them holding three keys.
struct TenFiles {
    FacilityMap resources = MakeRecord(120), grinder = MakeRecord(20), adverts = MakeRecord(20);
    FacilityMap stock = MakeRecord(40), small = MakeRecord(3);
    void SaveAll(long long stamp) {
        resources.begin().value().记录时间 = stamp;
        stock.begin().value().记录时间 = stamp;
        small.begin().value().记录时间 = stamp;
        save::Save("版本校验", small, "版本校验.qdat");
        save::Save("离线数据", small, "离线数据.qdat");
        save::Save("广告数据", small, "广告数据.qdat");
        save::Save("库存数据", stock, "库存数据.qdat");
        save::Save("资源数据", resources, "资源数据.qdat");
        save::Save("肝帝数据", grinder, "资源数据.qdat");
        save::Save("广告数据", adverts, "资源数据.qdat");
        save::Save("殖民数据", small, "殖民数据.qdat");
        save::Save("星际掠夺", small, "星际掠夺.qdat");
        save::Save("抽奖数据", small, "抽奖数据.qdat");
        save::Save("设置数据", small, "设置数据.qdat");
        save::Save("一日刷新", small, "一日刷新.qdat");
    }
};

void BM_SaveTenTypicalFiles(benchmark::State& state) {
    BenchFolder folder;
    TenFiles files;
    long long n = 0;
    for (auto _ : state) files.SaveAll(++n);
}
BENCHMARK(BM_SaveTenTypicalFiles)->Unit(benchmark::kMillisecond);

// Most autosaves change nothing in most files: unchanged files are compared, not rewritten.
void BM_SaveTenTypicalFilesUnchanged(benchmark::State& state) {
    BenchFolder folder;
    TenFiles files;
    files.SaveAll(1);
    for (auto _ : state) files.SaveAll(1);
}
BENCHMARK(BM_SaveTenTypicalFilesUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace
