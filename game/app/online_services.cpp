// Server requests of a run and the version notice panel.
#include "game/app/online_services.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/state/state_hooks.hpp"

namespace {
// One value for the whole program. LoadClientConfig overwrites its fields one at a time and
// ClientConfig hands it out by reference, so a caller that keeps the reference sees later changes.
Zdy_客户端配置 g_config;

// Writes `into` only for a non-empty text, so whatever the caller put there stays as the default.
// A missing name is normal and silent; a number, a null or "" under the name is logged.
void TakeText(const nlohmann::json& j, const char* name, std::string& into) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_string() || it->get<std::string>().empty()) {
        engine::Log(std::string("config.json: ") + name + " is not a text, keeping the default");
        return;
    }
    into = it->get<std::string>();
}

// Only moves the two ends of the view and copies nothing: the result points into the caller's text
// and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

Zdy_客户端配置& ClientConfig() {
    return g_config;
}
// Assigns over the same object, so references taken from ClientConfig stay valid and then show the
// defaults.
void ResetClientConfig() {
    g_config = Zdy_客户端配置{};
}

// Does not reset first: a field the file leaves out keeps the value it had before the call.
void LoadClientConfig(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "config.json";
    std::ifstream in(file, std::ios::binary);
    // Having no config.json is an ordinary case, so it is not logged.
    if (!in) return;
    std::stringstream text;
    text << in.rdbuf();
    // The last argument turns parse exceptions off; broken text comes back as a discarded value,
    // which the next test catches.
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        engine::Log("config.json: not a JSON object, keeping the defaults");
        return;
    }
    // Read into a local first, because an address that is already set wins over the one in the
    // file.
    std::string server;
    TakeText(j, "server", server);
    if (!server.empty() && engine::ServerBaseUrl().empty()) engine::SetServerBaseUrl(server);
    TakeText(j, "testCode", g_config.测试码);
    TakeText(j, "balanceCode", g_config.平衡码);
    // Held in a local until it passes the link test, so a refused link never replaces the default.
    std::string link;
    TakeText(j, "groupLink", link);
    if (!link.empty()) {
        if (engine::IsOpenableUrl(link))
            g_config.默认群链接 = link;
        else
            engine::Log("config.json: groupLink is not an http/https link, keeping the default");
    }
}

// Joins the two as they are; the slash between them comes from the path constants. An empty result
// means that no server is set, and callers test for it before sending.
std::string ServerUrl(std::string_view path) {
    const std::string& base = engine::ServerBaseUrl();
    if (base.empty()) return {};
    return base + std::string(path);
}

// " 1.10\n" is trimmed to "1.10" and gives 1.1; "1.2.3" stops at its second point and "-1" at its
// sign, and both give nothing.
std::optional<float> Fun_解析版本号(std::string_view text) {
    text = Trim(text);
    // Digits with at most one point, as a version text is written; no signs, exponents or names.
    bool digit = false, point = false;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    // An empty text or a lone "." gets through the loop without a digit.
    if (!digit) return std::nullopt;
    // strtof reads up to a terminating zero, which a string_view does not promise, hence the copy.
    std::string copy(text);
    float v = std::strtof(copy.c_str(), nullptr);
    // A very long run of digits overflows to infinity, which would count as newer than every real
    // version.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// Nothing is kept apart from false so that the caller can log an unreadable answer. The comparison
// is strict: equal versions need no update.
std::optional<bool> Fun_需要更新(std::string_view 当前版本, std::string_view 最新版本) {
    auto mine = Fun_解析版本号(当前版本);
    auto latest = Fun_解析版本号(最新版本);
    if (!mine || !latest) return std::nullopt;
    return *mine < *latest;
}

// Each turn takes one lead byte and then its UTF-8 continuation bytes (10xxxxxx), so a character
// is never cut in half: "AB12" gives "AB**", and "银河12" takes 3 + 3 bytes and gives "银河**".
std::string Fun_遮住兑换码(std::string_view 兑换码) {
    std::size_t end = 0;
    for (int chars = 0; chars < 2 && end < 兑换码.size(); ++chars) {
        ++end;
        while (end < 兑换码.size() && (static_cast<unsigned char>(兑换码[end]) & 0xC0) == 0x80) ++end;
    }
    return std::string(兑换码.substr(0, end)) + "**";
}

// The texts are taken by value because they must live across the waits; `res` and `status` are the
// caller's own and must outlive the routine.
engine::Routine Fun_请求文本(std::string url, std::string* res, engine::HttpHeaders headers, int* status,
                             std::string shown) {
    // Emptied before anything can fail, since callers read an empty *res as "no answer".
    res->clear();
    if (status) *status = 0;
    if (url.empty()) {
        engine::Log("no server address set, request skipped");
        co_return;
    }
    engine::HttpResult r = co_await engine::HttpGet(url, std::move(headers));
    // Stored before the success test, so that an error answer reports its status too.
    if (status) *status = r.status;
    if (shown.empty()) shown = url;
    if (!r.ok) {
        engine::Log(shown + ": " + r.error);
    } else {
        // Logged before the move below takes the body away.
        engine::Log(shown + ": " + r.body);  // the address first, as for a failure
        *res = std::move(r.body);
    }
    co_await engine::NextFrame();
}

// The server's text is appended outside TextFormat, so braces in it are not read as placeholders.
std::string Fun_更新日志文本(std::string_view 当前版本, std::string_view 日志) {
    return TextFormat("当前版本{0}→", 当前版本) + std::string(日志);
}

std::string Fun_版本提示文本(std::string_view 当前版本, std::string_view 最新版本) {
    return TextFormat(
        "当前的版本为：<color=red>【{0}】</color>→最新版本为：<color=red>【{1}】</color>\n"
        "为了杜绝BUG，请前往【Tap】或者【好游】更新到最新版本。",
        当前版本, 最新版本);
}

// ---- Main's requests ----------------------------------------------------------------------
engine::Routine Main::Fun_版本校验() {
    std::string res;
    co_await Fun_请求文本(ServerUrl(kPath版本校验), &res);
    // Covers a missing address, a failed request and an empty answer alike; the request has
    // already logged the reason.
    if (res.empty()) co_return;
    const std::string& mine = engine::AppVersion();
    std::optional<bool> newer = Fun_需要更新(mine, res);
    if (!newer) {
        engine::Log("version check: cannot compare '" + mine + "' with '" + res + "'");
        co_return;
    }
    if (!*newer) co_return;
    // The panel may still be hidden at this point, so the search has to include inactive objects.
    engine::GameObject* panel = engine::GameObject::FindIncludingInactive(Mod_版本校验::Path);
    Mod_版本校验* notice = panel ? panel->GetComponent<Mod_版本校验>() : nullptr;
    if (!notice) {
        engine::Log(std::string(Mod_版本校验::Path) + " - 没有找到版本提示");
        co_return;
    }
    // The text is set before the panel appears, so an earlier notice is not shown first.
    notice->Fun_修改内容(Fun_版本提示文本(mine, res));
    panel->SetActive(true);
}

engine::Routine Main::Fun_更新日志() {
    std::string res;
    co_await Fun_请求文本(ServerUrl(kPath更新日志), &res);
    if (res.empty()) co_return;
    Mod_确定框::GetInstance().Fun_确定框_普通(
        Fun_更新日志文本(engine::AppVersion(), res), [] {}, false);
}

engine::Routine Main::Fun_公告() {
    std::string res;
    co_await Fun_请求文本(ServerUrl(kPath公告), &res);
    if (res.empty()) co_return;
    Mod_确定框::GetInstance().Fun_确定框_普通(
        res, [] {}, false);
}

// ---- the notice panel -----------------------------------------------------------------------
engine::Routine Mod_版本校验::Fun_更新日志() {
    // Only passes on Main's routine and is no coroutine itself, so nothing of this panel is used
    // while the request runs.
    return Main::Fun_更新日志();
}

void Mod_版本校验::Fun_修改内容(const std::string& text) {
    // Fun_版本校验 calls this before it activates the panel, so the set-up is asked for here, ahead of
    // the control lookup.
    Init();
    if (auto* t = Fun_Get控件<engine::ui::Text>("Text_版本检测")) t->SetText(text);
}

void Mod_版本校验::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_查看更新") Mod_协程::GetInstance().StartCoroutine(Fun_更新日志());
}

void RegisterOnlineServices() {
    engine::RegisterComponentType<Mod_版本校验>("Mod_版本校验");
    // Main runs this once, 请求延迟 seconds after its start. The three requests are started
    // separately: none waits for another, and a failed one does not hold back the rest.
    Hooks().启动时请求 = [] {
        Mod_协程::GetInstance().StartCoroutine(Main::Fun_版本校验());
        Mod_协程::GetInstance().StartCoroutine(Main::Fun_更新日志());
        Mod_协程::GetInstance().StartCoroutine(Main::Fun_公告());
    };
    Hooks().版本校验请求 = [] { Mod_协程::GetInstance().StartCoroutine(Main::Fun_版本校验()); };
}
