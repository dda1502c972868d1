// What every data manager does when its save file could not be read: the self-closing repair box
// naming the manager's key in red, the "key{0}" log line, and the error itself in the log. Also the
// check that rejects values a damaged file can smuggle past the JSON reader (huge or infinite
// numbers) before they reach the live state.
#pragma once

#include <exception>
#include <string>
#include <string_view>

struct LNumber;

// Text of the repair box with the key filled in.
std::string Fun_存档异常文本(std::string_view key);

// Shows the repair box (countdown 10) and, when `写key日志` is true, logs "key{0}". For a file the
// save library holds after a failed read ("{key}.qdat"), the box says it could not be read and is
// kept as it is instead.
void Fun_存档异常提示(std::string_view key, bool 写key日志);

// Writes a caught load error to the log as one line naming the key.
void Fun_记录读取错误(std::string_view key, const std::exception& error);

// Throws std::runtime_error naming `what` when the number is not finite (a damaged save).
void Fun_检查数值(const LNumber& value, std::string_view what);
