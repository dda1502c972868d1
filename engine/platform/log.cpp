// The engine log: stderr, an optional append-only file and a bounded in-memory history.
#include "engine/platform/log.hpp"

#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

namespace engine {
namespace {

// A line is first flattened to a single row, then goes under one mutex to the sink or stderr, to
// the file if one is open, and last into the history, so the outputs agree on the order of lines
// from several threads. The setters take the same mutex, so a new sink or file takes over between
// two lines.
constexpr size_t kHistoryLimit = 5000;             // lines kept in memory
constexpr std::uintmax_t kRotateBytes = 4u << 20;  // a log file larger than this is moved aside on open

struct LogState {
    std::mutex mutex;
    std::deque<std::string> history;
    std::FILE* file = nullptr;
    std::function<void(LogLevel, const std::string&)> sink;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: threads may log during shutdown
    return *state;
}

std::string OneLine(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\r') continue;
        if (c == '\n') {
            // A break at the very end adds no separator: "a\r\nb\n" becomes "a | b".
            if (i + 1 < line.size()) out += " | ";
            continue;
        }
        out += c;
    }
    return out;
}

}  // namespace

void Log(std::string_view line) {
    Log(LogLevel::Info, line);
}

void Log(LogLevel level, std::string_view line) {
    std::string text = OneLine(line);
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.sink)
        s.sink(level, text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    if (s.file) {
        std::fprintf(s.file, "%s\n", text.c_str());
        // Flushed per line, so that what was logged before a crash has already left the process's
        // buffer.
        std::fflush(s.file);
    }
    // Moved only here, after the outputs above have read the text.
    s.history.push_back(std::move(text));
    if (s.history.size() > kHistoryLimit) s.history.pop_front();
}

std::vector<std::string> LogHistory() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    return {s.history.begin(), s.history.end()};
}

void ClearLogHistory() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.history.clear();
}

void SetLogSink(std::function<void(LogLevel, const std::string&)> sink) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.sink = std::move(sink);
}

void SetLogFile(const std::filesystem::path& file) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
    if (file.empty()) return;
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    // Overwrites whatever create_directories left in ec; a file that does not exist yet sets an
    // error and so skips the rotation. The size is checked only here, so a file may grow past
    // 4194304 bytes while it is open.
    auto size = std::filesystem::file_size(file, ec);
    if (!ec && size > kRotateBytes) {
        std::filesystem::path old = file;
        old += ".1";
        std::filesystem::rename(file, old, ec);
    }
    s.file = std::fopen(file.c_str(), "a");
    if (!s.file) std::fprintf(stderr, "log: cannot open %s\n", file.c_str());
}

}  // namespace engine
