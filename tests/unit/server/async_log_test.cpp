// The background request log: every line arrives whole, stamped and in order, and an overloaded
// writer accounts for each line it had to drop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/async_log.hpp"

namespace server {
namespace {

// Runs `fill` against a log writing into a pipe and returns what came out of the pipe.
template <class Fill>
std::string Capture(std::size_t max_pending, Fill fill) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    std::string out;
    // The pipe must be drained while the log writes: it holds a limited amount, and with no reader
    // at work a write would block once it is full.
    std::thread reader([&] {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    });
    {
        // The inner scope destroys the log before the write end is closed, so lines still queued
        // have to be written by the destructor.
        AsyncLog log(fds[1], max_pending);
        fill(log);
    }
    ::close(fds[1]);
    // The close above gives the reader its end of file; with the write end still open this join
    // would not return. After it, `out` is complete and no other thread touches it.
    reader.join();
    ::close(fds[0]);
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(AsyncLog, WritesEveryLineStampedAndInOrderBeforeItGoes) {
    // With room for 100000 pending lines, 500 cannot overflow the queue, so a missing line is a
    // real loss.
    const auto lines = Lines(Capture(100000, [](AsyncLog& log) {
        for (int i = 0; i < 500; ++i) log.Write("line " + std::to_string(i));
    }));
    ASSERT_EQ(lines.size(), 500u);
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ line (\d+))");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        // regex_match needs the whole line to fit, so two lines run together fail here.
        ASSERT_TRUE(std::regex_match(lines[i], m, stamped)) << lines[i];
        EXPECT_EQ(m[1], std::to_string(i));
    }
}

TEST(AsyncLog, DroppedLinesAreCountedWhenTheQueueIsFull) {
    constexpr int kThreads = 8, kEach = 2000;
    // Eight threads send 16000 lines through a queue of 4. How many are dropped varies from run to
    // run, so the test fixes just the sum: 15900 written lines need notices adding up to 100.
    const auto lines = Lines(Capture(4, [](AsyncLog& log) {
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) log.Write("x");
            });
        // The threads use `log` by reference and Capture destroys it once this lambda returns, so
        // they must end first.
        for (auto& w : writers) w.join();
    }));
    long kept = 0, dropped = 0;
    const std::regex drop_line(R"(\S+ (\d+) log lines dropped \(log writer overloaded\))");
    for (const std::string& l : lines) {
        std::smatch m;
        if (std::regex_match(l, m, drop_line))
            dropped += std::stol(m[1]);
        else if (l.size() > 2 && l.substr(l.size() - 2) == " x")
            ++kept;
        else
            ADD_FAILURE() << "torn or unexpected line: " << l;
    }
    EXPECT_EQ(kept + dropped, kThreads * kEach);
}

TEST(AsyncLog, AFileLogRotatesAndKeepsItsDiskUseCapped) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/gi-log-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::filesystem::path dir = tmpl;
    const auto file = dir / "server.log";
    constexpr std::size_t kMax = 8192;
    {
        AsyncLog log(file, kMax, 2);
        // A line is up to 46 bytes with its stamp and newline, so 3000 lines come to about 137 KB,
        // over 16 times the limit: the log must rotate repeatedly and discard old files.
        for (int i = 0; i < 3000; ++i) log.Write("request line number " + std::to_string(i));
    }
    std::size_t total = 0;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        ++files;
        const auto size = std::filesystem::file_size(e.path());
        total += size;
        // The 100 spare bytes leave room for a last line that crosses the limit.
        EXPECT_LT(size, kMax + 100) << e.path();
        struct stat st {};
        ::stat(e.path().c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << e.path();
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);)
            EXPECT_NE(l.find(" request line number "), std::string::npos) << l;
    }
    EXPECT_EQ(files, 3) << "the log and two rotated files";
    EXPECT_LE(total, 3 * (kMax + 100));
    std::ifstream newest(file);
    std::string last, l;
    while (std::getline(newest, l)) last = l;
    EXPECT_NE(last.find("number 2999"), std::string::npos) << "the newest lines are kept";
    std::filesystem::remove_all(dir);
}

TEST(AsyncLog, AFileLogInAMissingFolderMakesTheFolderPrivate) {
    char tmpl[] = "/tmp/gi-log-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::filesystem::path dir = tmpl;
    {
        AsyncLog log(dir / "logs" / "server" / "server.log", 1 << 20, 2);
        log.Write("first");
    }
    for (const auto& folder : {dir / "logs", dir / "logs" / "server"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
    std::ifstream in(dir / "logs" / "server" / "server.log");
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find(" first"), std::string::npos);
    std::filesystem::remove_all(dir);
}

// What logrotate does before it sends SIGHUP: the file is moved away; the lines after the
// reopen go to a new file at the path, none are lost.
TEST(AsyncLog, AReopenedLogWritesToTheFileNowAtItsPath) {
    char tmpl[] = "/tmp/gi-log-test-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::filesystem::path dir = tmpl;
    const auto file = dir / "server.log";
    auto read = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    {
        AsyncLog log(file, 1 << 20, 2);
        log.Write("before");
        // Waits up to about a second (200 times 5 ms) for `before` to reach the file. Renaming
        // earlier could find no file, or leave the line queued until after the reopen and so put
        // it in the new file. `read` gives empty text for a missing file, so that case waits too.
        for (int i = 0; i < 200 && read(file).empty(); ++i) ::usleep(5000);
        // A rename leaves an open descriptor on the moved file, so without the reopen `after`
        // would land in server.log.old.
        std::filesystem::rename(file, dir / "server.log.old");
        log.Reopen();
        log.Write("after");
    }
    EXPECT_NE(read(dir / "server.log.old").find(" before\n"), std::string::npos);
    EXPECT_EQ(read(dir / "server.log.old").find("after"), std::string::npos);
    EXPECT_NE(read(file).find(" after\n"), std::string::npos);
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace server
