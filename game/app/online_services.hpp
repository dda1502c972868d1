// The game's questions to its server: the latest version, the update log, the announcement (plain
// text answers, shown in popups, nothing stored), plus the client settings they share with the
// settings window: the server address, the two built-in redeem codes and the default group link.
// The version notice panel Mod_版本校验 lives here too.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/time/routine.hpp"
#include "game/app/client_config.hpp"
#include "game/services/scene_paths.hpp"
#include "game/ui/popups.hpp"

inline constexpr const char* kPath版本校验 = "/qita/yinhekenhuang/BanBenJiaoYan";
inline constexpr const char* kPath更新日志 = "/qita/yinhekenhuang/GenXinRiZhi";
inline constexpr const char* kPath公告 = "/qita/yinhekenhuang/gonG";
inline constexpr const char* kPath兑换码 = "/duihuanma/yinhekenhuang/";
inline constexpr const char* kPath加群 = "/qita/yinhekenhuang/Qqun";

// A version text read as one decimal number ("1.10" is 1.1, so it is smaller than "1.9"; "1.2"
// equals "1.20"). Surrounding spaces are allowed; anything else that is not a plain number gives
// nothing.
std::optional<float> Fun_解析版本号(std::string_view text);
// True when the server's version is newer than the app's; nothing when either does not parse.
std::optional<bool> Fun_需要更新(std::string_view 当前版本, std::string_view 最新版本);

// The common request pattern: GET url, log the error or the body, wait one more frame. *res is
// the body, or stays empty on any error. `headers` go with the request; `status` (when given)
// receives the HTTP status, 0 when no answer arrived; the log names the request by `shown` when
// given (an address that carries a secret is logged without it), else by the url.
engine::Routine Fun_请求文本(std::string url, std::string* res, engine::HttpHeaders headers = {},
                             int* status = nullptr, std::string shown = {});

// A redeem code as the game's log shows it: its first two characters and "**", as the server's log
// does, so that a log passed on to someone holds no code that still works.
std::string Fun_遮住兑换码(std::string_view 兑换码);

// What the player is told when the server answers that it is too busy (429 or 503).
inline constexpr const char* kServerBusyText = "服务器繁忙，请稍后再试！";
inline bool Fun_服务器繁忙(int status) {
    return status == 429 || status == 503;
}

// The update-log box text: "当前版本<version>→" followed directly by the answer.
std::string Fun_更新日志文本(std::string_view 当前版本, std::string_view 日志);
// The version notice text.
std::string Fun_版本提示文本(std::string_view 当前版本, std::string_view 最新版本);

// The version notice panel at "Canvas/Bot/游戏首页/窗口大全/版本校验".
class Mod_版本校验 : public Mod_悬浮窗 {
  public:
    static constexpr const char* Path = scene_path::版本校验;
    engine::Routine Fun_更新日志();
    void Fun_修改内容(const std::string& text);

  protected:
    void OnClick(const std::string& btnName) override;
};

// Registers Mod_版本校验 and installs the start-up and repeated requests of Main.
void RegisterOnlineServices();
