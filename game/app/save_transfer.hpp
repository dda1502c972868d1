// Moving the save to another device through the game's server. 上传存档 sends the export text and
// shows the transfer code it gets (in a box, with its expiry, and that it works once); 下载存档
// takes a code, fetches the text once and ends exactly as 导入存档 does: the same complete checks,
// the same confirmation (with the galaxy, the energy and when it was uploaded) and the same
// whole-save switch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/handle.hpp"
#include "engine/time/routine.hpp"

class 设置窗口;

inline constexpr const char* kPath上传存档 = "/v1/transfer";
inline constexpr const char* kPath下载存档 = "/v1/transfer/take";

inline constexpr const char* k转移码无效 = "转移码错误、已使用或已过期";
inline constexpr const char* k转移码格式 = "转移码是 12 位数字和字母（没有 I、L、O、U），请检查后再输入。";
inline constexpr const char* k无法连接 = "无法连接服务器，请检查网络后再试。";
inline constexpr const char* k转移码说明 =
    "在另一台设备上点「下载存档」，输入这个转移码即可继续这个进度。\n有效期至 {0}（7 天），只能使用一次。";

struct Zdy_转移码 {
    std::string 转移码;  // as shown: K7QM-3FXD-92WP
    std::int64_t 到期 = 0;
};
struct Zdy_下载存档 {
    std::int64_t 上传时间 = 0;
    std::string 文本;
};

// The server's answers, read strictly: nothing when an answer is not of its form.
std::optional<Zdy_转移码> Fun_解析上传应答(std::string_view body);
std::optional<Zdy_下载存档> Fun_解析下载应答(std::string_view body);
// "2027-01-11 12:30" in local time.
std::string Fun_转移时间文本(std::int64_t 时间戳);

// The two panels' actions; `window` may go while a request runs.
engine::Routine Fun_上传存档(engine::Handle<设置窗口> window);
void Fun_显示下载存档(设置窗口& window);
engine::Routine Fun_下载存档(engine::Handle<设置窗口> window, std::string 输入);
void Fun_复制转移码(设置窗口& window);
