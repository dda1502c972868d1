// The save transfer through the game's server: upload, the code box, download and the import.
#include "game/app/save_transfer.hpp"

#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/text_transfer.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/client_config.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/online_services.hpp"
#include "game/app/settings_window.hpp"
#include "game/numbers/text_format.hpp"
#include "game/save_text/transfer_code.hpp"
#include "game/state/backups.hpp"
#include "game/state/save_export.hpp"
#include "game/state/save_files.hpp"
#include "game/ui/popups.hpp"

using engine::ui::Button;
using engine::ui::InputField;
using engine::ui::Text;

namespace {

// Relative to the settings window's own object, like the other paths handed to Find here.
constexpr const char* kPanel = "悬浮窗口模板/内容/存档转移";

void Info(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
}

// What the player is told when a request did not bring the answer it wanted; the status alone
// decides, so a wrong, used and expired code read the same.
void TellFailure(const engine::HttpResult& r, const char* what) {
    // Busy is tested first, or 429 and 503 would get the general text with the number. Status 0
    // means that no answer arrived; a 500 on an upload reads "上传失败（HTTP 500），请稍后再试。".
    if (Fun_服务器繁忙(r.status))
        Info(kServerBusyText);
    else if (r.status == 0)
        Info(k无法连接);
    else
        Info(TextFormat("{0}失败（HTTP {1}），请稍后再试。", what, r.status));
}

// Null when the window has no such child; callers test for it.
engine::GameObject* Panel(设置窗口& w) {
    return w.gameObject().Find(kPanel);
}

// Shows the panel in one of its two modes.
void ShowPanel(设置窗口& w, bool upload) {
    engine::GameObject* panel = Panel(w);
    if (!panel) return;
    if (auto* t = panel->Find("Text_转移标题"))
        if (auto* text = t->GetComponent<Text>()) text->SetText(upload ? "上传存档" : "下载存档");
    // Both parts are set on every call, because the panel keeps the state of its last showing.
    if (auto* part = panel->Find("上传结果")) part->SetActive(upload);
    if (auto* part = panel->Find("下载输入")) part->SetActive(!upload);
    panel->SetActive(true);
}

// Takes a handle instead of a reference because it is also called after a wait, when the window
// may be gone; then it does nothing.
void SetInteractable(engine::Handle<设置窗口> window, const char* path, bool on) {
    设置窗口* w = window.get();
    engine::GameObject* o = w ? w->gameObject().Find(path) : nullptr;
    if (auto* b = o ? o->GetComponent<Button>() : nullptr) b->interactable = on;
}

// A text downloaded but not yet switched in: the code is spent, so the text stays here until it
// is imported, and 下载存档 offers it again (a cancelled confirmation loses nothing).
struct Held {
    std::string text;
    // The server's upload time, shown in the confirmation.
    std::int64_t uploaded = 0;
};
// At most one text for the whole program, kept in memory only. It outlives the settings window,
// and a later download replaces it.
std::unique_ptr<Held>& HeldDownload() {
    static std::unique_ptr<Held> held;
    return held;
}

// Must only be called while a text is held: the pointer is followed without a test.
void OfferHeld() {
    const Held& h = *HeldDownload();
    // Parsed here only to learn whether it passes; Fun_检查并导入 parses it again and shows the box.
    if (!Fun_解析存档文本(h.text, nullptr)) {
        // Refused by the game's own checks: the box says why, and nothing is held on to.
        const std::string text = h.text;
        // `h` refers into the held object, so the text had to be copied before this line destroys
        // it.
        HeldDownload().reset();
        设置窗口::Fun_检查并导入(text);
        return;
    }
    // The last callback runs only after a successful switch. A cancelled question or a failed
    // switch therefore leaves the text held for the next try.
    设置窗口::Fun_检查并导入(h.text, TextFormat("这个存档上传于 {0}。", Fun_转移时间文本(h.uploaded)),
                             [] { HeldDownload().reset(); });
}

// {"code": "K7QM3FXD92WP"}: the code goes in the body, never in the address.
std::string TakeBody(const std::string& plain) {
    nlohmann::json body = nlohmann::json::object();
    body["code"] = plain;
    return body.dump();
}

}  // namespace

std::optional<Zdy_转移码> Fun_解析上传应答(std::string_view body) {
    // Parsed without exceptions; broken text becomes a discarded value, which is no object, so the
    // next line refuses both cases.
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto code = doc.find("code");
    const auto expires = doc.find("expires");
    // The order matters: each end test must come before the iterator is followed.
    if (code == doc.end() || !code->is_string() || expires == doc.end() || !expires->is_number_integer())
        return std::nullopt;
    // Parsed and then formatted again, so the player sees one spelling however the server wrote
    // it: K7QM3FXD92WP becomes K7QM-3FXD-92WP. A code that does not parse refuses the whole
    // answer.
    const auto plain = save_text::ParseTransferCode(code->get<std::string>());
    if (!plain) return std::nullopt;
    return Zdy_转移码{save_text::FormatTransferCode(*plain), expires->get<std::int64_t>()};
}

// Checks only the form of the answer; whether the text is a usable save is decided later, in
// OfferHeld.
std::optional<Zdy_下载存档> Fun_解析下载应答(std::string_view body) {
    const auto doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    const auto uploaded = doc.find("uploaded");
    const auto text = doc.find("text");
    if (uploaded == doc.end() || !uploaded->is_number_integer() || text == doc.end() || !text->is_string())
        return std::nullopt;
    return Zdy_下载存档{uploaded->get<std::int64_t>(), text->get<std::string>()};
}

std::string Fun_转移时间文本(std::int64_t 时间戳) {
    std::string t = Fun_时间文本(时间戳);  // 2027-01-11_12-30-05
    // The minute ends at character 16, so a shorter text is returned as it is. For the sample
    // above, characters 0-9 are the date, 11-12 the hour and 14-15 the minute.
    if (t.size() < 16) return t;
    return t.substr(0, 10) + " " + t.substr(11, 2) + ":" + t.substr(14, 2);
}

engine::Routine Fun_上传存档(engine::Handle<设置窗口> window) {
    const std::string url = ServerUrl(kPath上传存档);
    if (url.empty()) {
        Info(k无法连接);
        co_return;
    }
    Main::Fun_存储数据();  // the text holds the progress of this very moment
    Zdy_存档集 files = Fun_读取当前存档();
    if (files.empty()) {
        Info("还没有可以上传的存档。");
        co_return;
    }
    std::string text = Fun_导出存档文本(files, engine::AppVersion());
    // Measured in bytes, not characters, and before sending, so an oversized save costs no
    // request.
    if (text.size() > save_text::kTransferMaxTextBytes) {
        Info("存档太大，无法通过服务器转移，请用「导出存档」。");
        co_return;
    }
    // Switched off only after the early exits above, so none of them can leave the button dead; it
    // also stops a second upload while this one runs.
    SetInteractable(window, "悬浮窗口模板/内容/Button_上传存档", false);
    engine::Log("transfer: uploading " + std::to_string(text.size()) + " bytes");
    engine::HttpResult r = co_await engine::HttpPost(url, std::move(text), "text/plain; charset=utf-8");
    // Comes before any look at the answer, so every outcome gives the button back.
    SetInteractable(window, "悬浮窗口模板/内容/Button_上传存档", true);
    // Only 201 counts as success; any other status, 0 included, ends here.
    if (r.status != 201) {
        engine::Log("transfer: upload failed: " + r.error);
        TellFailure(r, "上传");
        co_return;
    }
    std::optional<Zdy_转移码> got = Fun_解析上传应答(r.body);
    if (!got) {
        engine::Log("transfer: the server's answer to an upload is not of its form");
        Info("上传失败：服务器的应答无法识别，请稍后再试。");
        co_return;
    }
    engine::Log("transfer: uploaded");  // the code itself is never logged
    设置窗口* w = window.get();
    // The message boxes do not need the window, but the code box is part of it, and the window may
    // have gone during the request.
    if (!w) co_return;
    // No wait lies between showing the panel and filling it, so the code of an earlier upload is
    // not drawn in between.
    ShowPanel(*w, true);
    if (engine::GameObject* panel = Panel(*w)) {
        if (auto* t = panel->Find("上传结果/转移码框/Text_转移码"))
            if (auto* text = t->GetComponent<Text>()) text->SetText(got->转移码);
        if (auto* t = panel->Find("上传结果/Text_转移码说明"))
            if (auto* text = t->GetComponent<Text>())
                text->SetText(TextFormat(k转移码说明, Fun_转移时间文本(got->到期)));
    }
}

void Fun_显示下载存档(设置窗口& window) {
    // A held text goes first: its code is already spent, so the player is asked to confirm it
    // instead of entering a code.
    if (HeldDownload()) return OfferHeld();
    ShowPanel(window, false);
}

engine::Routine Fun_下载存档(engine::Handle<设置窗口> window, std::string 输入) {
    // A mistyped code is caught here, before any request is sent.
    const std::optional<std::string> plain = save_text::ParseTransferCode(输入);
    if (!plain) {
        Info(k转移码格式);
        co_return;
    }
    const std::string url = ServerUrl(kPath下载存档);
    if (url.empty()) {
        Info(k无法连接);
        co_return;
    }
    // A code works once, so a second press during the request must not send it again.
    SetInteractable(window, "悬浮窗口模板/内容/存档转移/下载输入/Button_开始下载", false);
    std::string body = TakeBody(*plain);
    engine::HttpResult r =
        co_await engine::HttpPost(url, std::move(body), std::string("application/json"),
                                  engine::HttpHeaders{}, save_text::kTransferMaxAnswerBytes);
    SetInteractable(window, "悬浮窗口模板/内容/存档转移/下载输入/Button_开始下载", true);
    // Tested ahead of the general failure, because a 404 gets its own text for wrong, used and
    // expired codes.
    if (r.status == 404) {
        engine::Log("transfer: no such code");
        Info(k转移码无效);
        co_return;
    }
    if (r.status != 200) {
        engine::Log("transfer: download failed: " + r.error);
        TellFailure(r, "下载");
        co_return;
    }
    std::optional<Zdy_下载存档> got = Fun_解析下载应答(r.body);
    if (!got) {
        engine::Log("transfer: the server's answer to a download is not of its form");
        Info("下载失败：服务器的应答无法识别，请稍后再试。");
        co_return;
    }
    engine::Log("transfer: downloaded " + std::to_string(got->文本.size()) + " bytes");
    // Stored before the window is touched: the server will not give this text a second time, so it
    // must survive a closed window or a cancelled question.
    HeldDownload() = std::make_unique<Held>(Held{std::move(got->文本), got->上传时间});
    // Clears the spent code and closes the panel if the window is still there; the question below
    // is asked either way.
    if (设置窗口* w = window.get()) {
        if (auto* f = w->gameObject().Find("悬浮窗口模板/内容/存档转移/下载输入/InputField_转移码"))
            if (auto* field = f->GetComponent<InputField>()) field->SetText("");
        if (engine::GameObject* panel = Panel(*w)) panel->SetActive(false);
    }
    OfferHeld();
}

void Fun_复制转移码(设置窗口& window) {
    engine::GameObject* panel = Panel(window);
    engine::GameObject* o = panel ? panel->Find("上传结果/转移码框/Text_转移码") : nullptr;
    auto* text = o ? o->GetComponent<Text>() : nullptr;
    // Before the first upload the label may be missing or empty; then there is nothing to copy and
    // no box appears.
    if (!text || text->text().empty()) return;
    // Copies exactly what the label shows, dashes included.
    Info(engine::Transfer().SetClipboardText(text->text()) ? "转移码已复制。"
                                                           : "无法写入剪贴板，请手动抄下转移码。");
}
