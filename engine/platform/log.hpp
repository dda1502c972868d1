// The engine log: one plain line per event, to stderr and to the log file once one is set.
// The recent lines stay readable in memory so that tests and the automation mode can check them.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

void Log(std::string_view line);                     // thread-safe; a line break inside is kept as " | "
std::vector<std::string> LogHistory();               // the recent lines, oldest first
void ClearLogHistory();                              // forget the recent lines (the file keeps them)
void SetLogFile(const std::filesystem::path& file);  // append to this file from now on; empty path: none

}  // namespace engine
