// What every data manager does when its save file could not be read: the self-closing repair box
// naming the manager's key in red, the "key{0}" log line, and the error itself in the log. Also the
// check that rejects values a damaged file can smuggle past the JSON reader (huge or infinite
// numbers) before they reach the live state.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace engine::save {
struct LoadReport;
}
struct LNumber;

// Text of the repair box with the key filled in.
std::string Fun_存档异常文本(std::string_view key);

// Shows the repair box (countdown 10) and, when `写key日志` is true, logs "key{0}". For a file the
// save library holds after a failed read ("{key}.qdat"), the box says it could not be read and is
// kept as it is instead.
void Fun_存档异常提示(std::string_view key, bool 写key日志);

// Writes a caught load error to the log as one line naming the key.
void Fun_记录读取错误(std::string_view key, const std::exception& error);

// After a tolerant load (engine::save::LoadInto): logs each number held to its range, and each
// damaged field as "{key} 读取失败: <where>: <what>", and keeps the damaged copy of "{key}.qdat"
// (or of `文件`, for a record kept in another manager's file). True when a field was damaged: the
// caller then shows its repair box (the fields that read are in use).
bool Fun_读取报告(std::string_view key, const engine::save::LoadReport& report, std::string_view 文件 = {});

// True when `name` is not one of `known` but one flipped bit away from one of them: a damaged entry
// name, not one of the names outside the game's tables that a map may hold (a redeemed gift, a
// facility a later configuration dropped), which are kept as they are.
template <class Map>
bool Fun_是损坏的名称(const std::string& name, const Map& known) {
    if (known.count(name)) return false;
    for (const auto& entry : known) {
        const std::string& k = entry.first;
        if (k.size() != name.size()) continue;
        int bits = 0;
        for (size_t i = 0; i < k.size() && bits <= 1; ++i)
            bits += __builtin_popcount(static_cast<unsigned char>(k[i] ^ name[i]));
        if (bits == 1) return true;
    }
    return false;
}

// Throws std::runtime_error naming `what` when the number is not finite (a damaged save).
void Fun_检查数值(const LNumber& value, std::string_view what);
