// The engine log: one plain line per event, to stderr and to the log file once one is set.
// The recent lines stay readable in memory so that tests and the automation mode can check them.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How much a line matters: most lines tell what happened (Info); a Warning is something that did
// not work and was worked around, an Error something the player may lose by.
enum class LogLevel { Info, Warning, Error };

void Log(std::string_view line);  // thread-safe; a line break inside is kept as " | "
void Log(LogLevel level, std::string_view line);
std::vector<std::string> LogHistory();               // the recent lines, oldest first
void ClearLogHistory();                              // forget the recent lines (the file keeps them)
void SetLogFile(const std::filesystem::path& file);  // append to this file from now on; empty path: none
// Where each line goes instead of stderr (the browser build: the console, at the line's level);
// empty: stderr again. Called with the log's lock held.
void SetLogSink(std::function<void(LogLevel, const std::string&)> sink);

}  // namespace engine
