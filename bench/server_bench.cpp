// In-process costs behind the server's answers, each beside a baseline from the same run:
// serving a text file (against the bare stat it needs), decoding and checking a code (against
// copying it), and a redeem (against a read-only lookup of the same code).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "server/code_store.hpp"
#include "server/path_text.hpp"
#include "server/text_file.hpp"

namespace {

// The folder and its 2001-byte file are made on the first call only. Initialisation of a static
// local is thread-safe, which matters because the threaded read benchmark calls this from each of
// its threads. The process id keeps parallel runs apart.
std::filesystem::path BenchDir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("gi-server-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::ofstream(d / "changelog.txt") << std::string(2000, 'x') << "\n";
        return d;
    }();
    return dir;
}

void BM_StatBaseline(benchmark::State& state) {
    const auto path = BenchDir() / "changelog.txt";
    struct stat st {};
    for (auto _ : state) benchmark::DoNotOptimize(::stat(path.c_str(), &st));
}
BENCHMARK(BM_StatBaseline);

// The body runs once per thread, so each thread has its own TextFile and they share just the file
// on disk.
void BM_TextFileRead(benchmark::State& state) {
    server::TextFile file(BenchDir() / "changelog.txt", server::TextFile::Trim::Trailing, {});
    for (auto _ : state) benchmark::DoNotOptimize(file.Read());
}
BENCHMARK(BM_TextFileRead)->ThreadRange(1, 8);

// Twelve three-character escapes and five plain characters: 41 characters that decode to 17 bytes.
const std::string kEncoded = "%E6%96%B0%E6%98%A5%E5%BF%AB%E4%B9%90-2026";

void BM_CopySegmentBaseline(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::string(kEncoded));
}
BENCHMARK(BM_CopySegmentBaseline);

void BM_DecodeAndCheckCode(benchmark::State& state) {
    for (auto _ : state) {
        auto code = server::DecodePathSegment(kEncoded);
        // The check runs only if decoding gave a value; otherwise the result is false.
        benchmark::DoNotOptimize(code && server::IsValidCode(*code));
    }
}
BENCHMARK(BM_DecodeAndCheckCode);

// One database serves all the store benchmarks. Any file left under the same process id is removed
// before opening, so codes start from none.
server::CodeStore& Store() {
    static std::unique_ptr<server::CodeStore> store = [] {
        std::filesystem::remove(BenchDir() / "codes.sqlite3");
        return server::OpenSqliteStore(BenchDir() / "codes.sqlite3");
    }();
    return *store;
}

// The library may call this function several times while settling the iteration count, so Add can
// meet a code that is already stored.
void BM_FindCodeBaseline(benchmark::State& state) {
    Store().Add("FIND", R"([{"资源":"能源","数量":1}])", std::nullopt, std::nullopt, 0);
    for (auto _ : state) benchmark::DoNotOptimize(Store().Find("FIND"));
}
BENCHMARK(BM_FindCodeBaseline);

void BM_RedeemUnlimitedCode(benchmark::State& state) {
    Store().Add("BENCH", R"([{"资源":"能源","数量":1}])", std::nullopt, std::nullopt, 0);
    for (auto _ : state) benchmark::DoNotOptimize(Store().Redeem("BENCH", 1));
}
BENCHMARK(BM_RedeemUnlimitedCode);

// Nothing here adds this code, so the loop times the miss.
void BM_RedeemUnknownCode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Store().Redeem("NO-SUCH-CODE", 1));
}
BENCHMARK(BM_RedeemUnknownCode);

}  // namespace
