// The engine log: history, one line per event, the log file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/platform/log.hpp"

namespace {
namespace fs = std::filesystem;

// Drives the engine log through free functions whose history, file and sink outlive a single call.
// Each test therefore clears the history at its start and end, and detaches its file or sink
// before the last line it logs.
TEST(LogTest, LinesGoToHistoryAndFileOneLineEach) {
    char tmpl[] = "/tmp/gi_log_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    engine::ClearLogHistory();
    engine::SetLogFile(dir / "sub" / "game.log");
    engine::Log("key资源数据");
    engine::Log("first\nsecond\n");
    engine::Log("");
    // An empty path closes the file, so the next line reaches the history alone. In
    // "first\nsecond\n" the inner line break became " | " and the final one was dropped.
    engine::SetLogFile({});
    engine::Log("after the file is closed");

    EXPECT_EQ(engine::LogHistory(),
              (std::vector<std::string>{"key资源数据", "first | second", "", "after the file is closed"}));
    std::ifstream in(dir / "sub" / "game.log");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(all, "key资源数据\nfirst | second\n\n");

    engine::ClearLogHistory();
    EXPECT_TRUE(engine::LogHistory().empty());
    fs::remove_all(dir);
}

// A sink takes each line with its level instead of stderr; the history and file keep every line.
TEST(LogTest, ASinkGetsEachLineWithItsLevel) {
    engine::ClearLogHistory();
    std::vector<std::pair<engine::LogLevel, std::string>> got;
    engine::SetLogSink(
        [&got](engine::LogLevel level, const std::string& line) { got.emplace_back(level, line); });
    engine::Log("started");
    engine::Log(engine::LogLevel::Warning, "no sound\nfile");
    engine::Log(engine::LogLevel::Error, "save failed");
    // The sink refers to the local `got`, so it must be removed before the test returns. The
    // fourth line then goes to the history alone: four entries there, three in `got`.
    engine::SetLogSink({});
    engine::Log("back on stderr");
    EXPECT_EQ(got, (std::vector<std::pair<engine::LogLevel, std::string>>{
                       {engine::LogLevel::Info, "started"},
                       {engine::LogLevel::Warning, "no sound | file"},
                       {engine::LogLevel::Error, "save failed"}}));
    EXPECT_EQ(engine::LogHistory().size(), 4u);
    engine::ClearLogHistory();
}

}  // namespace
