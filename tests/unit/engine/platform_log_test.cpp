// The engine log: history, one line per event, the log file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/platform/log.hpp"

namespace {
namespace fs = std::filesystem;

// Logs four messages, closing the file before the last, and compares the history with the file.
// Inner line breaks become " | " and a trailing one is dropped, so "first\nsecond\n" is the single
// entry "first | second", while an empty message still makes a line. An empty path closes the
// file, and the history goes on without it.
TEST(LogTest, LinesGoToHistoryAndFileOneLineEach) {
    char tmpl[] = "/tmp/gi_log_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fs::path dir = tmpl;
    engine::ClearLogHistory();
    // The folder sub does not exist yet, so SetLogFile has to create it.
    engine::SetLogFile(dir / "sub" / "game.log");
    engine::Log("key资源数据");
    engine::Log("first\nsecond\n");
    engine::Log("");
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

}  // namespace
