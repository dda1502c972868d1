// Load-all and save-all of a late-game state through the real managers on the real disk (fsync
// included): every facility unlocked at level 200, a full warehouse and transfer space, advert
// records, used codes. Baseline: the same ten files' bytes written with one plain fsync each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/assets/assets.hpp"
#include "engine/save/save.hpp"
#include "engine/time/wall_clock.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/global_data.hpp"
#include "game/state/lottery.hpp"
#include "game/state/managers.hpp"
#include "game/state/offline.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/settings.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/version_check.hpp"
#include "game/state/warehouse.hpp"

namespace {
namespace fs = std::filesystem;

void ResetManagers() {
    Date_全局数据::GetInstance() = Date_全局数据();
    for (const DataManager& m : DataManagers()) m.reset();
}

// On the disk of the working folder (not a memory /tmp), so fsync costs what it costs a player.
struct LateGame {
    LateGame() {
        const char* env = std::getenv("GI_BENCH_DIR");
        path = env ? fs::path(env) : fs::current_path() / "state_bench_data";
        fs::remove_all(path);
        fs::create_directories(path);
        engine::save::SetFolder(path);
        engine::assets::SetRoot(GI_ASSET_DIR);
        auto quiet = [](const std::string&, int) {};
        Hooks().信息框_自动销毁 = quiet;
        Hooks().改变背景大小 = [](int) {};
        Hooks().改变音效大小 = [](int) {};
        ResetManagers();
        LoadAllData();
        auto& w = Date_仓库数据::GetInstance();
        auto& r = Date_资源数据::GetInstance();
        r.Fun_所有设施最大等级();
        int i = 0;
        for (auto it = r.Dict_资源数据.begin(); it != r.Dict_资源数据.end(); ++it, ++i) {
            it.value().是否工作 = true;
            it.value().广告加成 = 1 + i % 2;
        }
        for (const auto& name : w.List_所有资源) {
            w.Fun_资源增加(name, LNumber(1.23456789, 5 + static_cast<int>(name.size() % 7)));
            Date_掠夺数据::GetInstance().Fun_添加资源到中转中心(name, LNumber(9.87654321, 3));
        }
        for (const char* k : {"离线资源提取", "掠夺加速", "全部出售", "能源_加倍", "粮食_加倍", "仿生人_加倍",
                              "获取能源_双倍肝帝", "获取粮食_双倍肝帝", "获取仿生人_双倍肝帝"}) {
            auto& ad = Date_广告数据::GetInstance().Fun_获取广告信息(k);
            ad.时间戳 = 1766448000;
            ad.当前观看次数 = 2;
            ad.最大观看次数 = 3;
        }
        auto& c = Date_殖民数据::GetInstance().殖民数据;
        c.已循环次数 = 3;
        c.殖民ID = 17;
        c.已殖民人口 = LNumber(4.5, 3);
        Date_设置数据::GetInstance().设置数据.List_已用注册码 = {"GALAXY2026", "星际礼包", "开服福利",
                                                                 "周年庆"};
        SaveAllData();
    }
    ~LateGame() {
        ResetHooks();
        fs::remove_all(path);
    }
    // A change in every manager, so that every file is really rewritten.
    void TouchAll(long long n) {
        engine::WallClock::Freeze(1766448000.0 + static_cast<double>(n));  // offline stamp
        Date_版本校验::GetInstance().版本校验.校验版本号 = 1 + static_cast<int>(n % 2);
        Date_广告数据::GetInstance().Fun_获取广告信息("全部出售").已过时间 = static_cast<int>(n);
        Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(1));
        Date_资源数据::GetInstance().Dict_肝帝数据["获取能源"].今日点击次数 = LNumber(static_cast<double>(n));
        Date_殖民数据::GetInstance().殖民数据.已殖民人口 = LNumber(static_cast<double>(n));
        Date_掠夺数据::GetInstance().掠夺数据.加速剩余时间 = static_cast<int>(n);
        Date_抽奖数据::GetInstance().抽奖数据.抽奖次数 = static_cast<int>(n);
        Date_设置数据::GetInstance().设置数据.音效大小 = static_cast<int>(n % 100);
        Date_每日重置::GetInstance().每日重置.剩余时间 = static_cast<int>(n);
    }
    fs::path path;
};

// Save-all with a change in every one of the ten files (资源数据.qdat is written three times).
void BM_SaveAllLateGame(benchmark::State& state) {
    LateGame game;
    long long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game.TouchAll(++n);
        state.ResumeTiming();
        SaveAllData();
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(game.path)) bytes += e.file_size();
    state.counters["bytes"] = static_cast<double>(bytes);
    engine::WallClock::Reset();
}
BENCHMARK(BM_SaveAllLateGame)->Unit(benchmark::kMillisecond);

// The usual autosave ten seconds into a session: stock, offline stamp and daily countdown change.
void BM_SaveAllTypicalAutosave(benchmark::State& state) {
    LateGame game;
    long long n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::WallClock::Freeze(1766448000.0 + static_cast<double>(++n));
        Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(1));
        Date_每日重置::GetInstance().每日重置.剩余时间 = static_cast<int>(n);
        state.ResumeTiming();
        SaveAllData();
    }
    engine::WallClock::Reset();
}
BENCHMARK(BM_SaveAllTypicalAutosave)->Unit(benchmark::kMillisecond);

// Start-up load of every manager from disk (parse cache dropped), configuration tables included.
void BM_LoadAllLateGame(benchmark::State& state) {
    LateGame game;
    for (auto _ : state) {
        state.PauseTiming();
        ResetManagers();
        engine::save::DropCache();
        state.ResumeTiming();
        LoadAllData();
    }
}
BENCHMARK(BM_LoadAllLateGame)->Unit(benchmark::kMillisecond);

// Baseline: the same ten files' bytes, each written in place with one fsync (not crash-safe).
void BM_Baseline_TenPlainFsyncWrites(benchmark::State& state) {
    LateGame game;
    std::vector<std::pair<fs::path, std::string>> files;
    for (const auto& e : fs::directory_iterator(game.path)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        files.emplace_back(game.path / ("plain_" + std::to_string(files.size())), ss.str());
    }
    for (auto _ : state) {
        for (const auto& [file, bytes] : files) {
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
            ::fsync(fd);
            ::close(fd);
        }
    }
}
BENCHMARK(BM_Baseline_TenPlainFsyncWrites)->Unit(benchmark::kMillisecond);

}  // namespace
