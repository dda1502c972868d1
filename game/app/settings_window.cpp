// The settings window and the small other-functions panel; the window's redeem client, reward
// crediting, export and import, and backup list are in settings_*.cpp (settings_parts.hpp).
#include "game/app/settings_window.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/online_services.hpp"
#include "game/app/save_transfer.hpp"
#include "game/app/settings_parts.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/sound.hpp"

using engine::ui::Button;
using engine::ui::InputField;
using engine::ui::Text;
using settings_parts::Info;

namespace {
// Both panels' clear buttons end here, so they ask the same question. Nothing is cleared by this
// call itself: the clearing sits in the callback handed to the box.
void AskClearSave() {
    Mod_确定框::GetInstance().Fun_确定框_普通(
        kClearSaveQuestion, [] { Main::Fun_清除存档(true); }, true);
}
}  // namespace

void settings_parts::Info(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
}

bool Fun_作者工具可用() {
    return engine::DeveloperMode() && engine::PlatformName() == "desktop";
}

// The result says whether the system took the link. On false the player has already been told
// here, so a caller need not show a second message; Fun_一键加群 ignores the result for that reason.
bool Fun_打开链接(const std::string& url) {
    if (engine::OpenURL(url)) return true;
    Info(TextFormat(kLinkFailedText, url));
    return false;
}

// ---- 设置窗口 ---------------------------------------------------------------------------------
void 设置窗口::Start() {
    // Points into the singleton's live record, so a change made through it is a change to the
    // settings themselves. Handlers that may run with the pointer still null fetch it the same way
    // before using it.
    设置数据 = &Date_设置数据::GetInstance().设置数据;
    if (auto* t = Fun_Get控件<Text>("Text_音效大小")) t->SetText(TextFormat("音效：{0}", 设置数据->音效大小));
    if (auto* t = Fun_Get控件<Text>("Text_背景音乐"))
        t->SetText(TextFormat("背景音乐：{0}", 设置数据->背景音乐大小));
    Fun_滑块就位();
    Fun_写显示选项();
    Fun_倒计时();
}

void 设置窗口::OnEnable() {
    Mod_悬浮窗::OnEnable();
    // The pointer is null until Start or a handler has taken it. An enable before that draws
    // nothing and leaves the first fill to Start, which makes these three calls itself.
    if (设置数据) {
        Fun_滑块就位();
        Fun_写显示选项();
        Fun_倒计时();
    }
}

// Reads 设置数据 without a check, so a caller must have set it first. A label missing from the layout
// is skipped.
void 设置窗口::Fun_写显示选项() {
    if (auto* t = Fun_Get控件<Text>("Text_数字显示"))
        t->SetText(设置数据->数字显示 == k数字显示_科学 ? "数字：科学计数" : "数字：中文单位");
    if (auto* t = Fun_Get控件<Text>("Text_帧率显示"))
        t->SetText(设置数据->显示帧率 ? "帧率：开" : "帧率：关");
}

void 设置窗口::Fun_切换数字显示() {
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    // Scientific goes to units, and any other stored value goes to scientific.
    设置数据->数字显示 = 设置数据->数字显示 == k数字显示_科学 ? k数字显示_单位 : k数字显示_科学;
    // Applied before anything is redrawn, because the refresh at the end has to format the amounts
    // with the new choice.
    Date_设置数据::GetInstance().Fun_应用显示选项();
    Fun_写显示选项();
    // Every amount on screen is written again in the new notation.
    Hooks().发送所有资源UI刷新();
}

void 设置窗口::Fun_切换帧率显示() {
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    设置数据->显示帧率 = !设置数据->显示帧率;
    Date_设置数据::GetInstance().Fun_应用显示选项();
    Fun_写显示选项();
}

// The knobs stand at the stored volumes, so the first touch moves from where the label says.
void 设置窗口::Fun_滑块就位() {
    // Set without notifying: a notification would lead to OnValueChanged, which writes the volume
    // back and changes the sound although the player moved nothing.
    if (auto* s = Fun_Get控件<engine::ui::Slider>("Slider_音效"))
        s->SetValueWithoutNotify(static_cast<float>(设置数据->音效大小));
    if (auto* s = Fun_Get控件<engine::ui::Slider>("Slider_背景"))
        s->SetValueWithoutNotify(static_cast<float>(设置数据->背景音乐大小));
}

// The remaining time is read from the daily reset record at each call; the window keeps no count
// of its own that could drift from it.
void 设置窗口::Fun_写版本() {
    if (auto* t = Fun_Get控件<Text>("Text_版本"))
        t->SetText(TextFormat("版本：{0}\n距离下次广告重置时间:{1}", engine::AppVersion(),
                              Mod_方法::Fun_转换时间(Date_每日重置::GetInstance().每日重置.剩余时间)));
}

void 设置窗口::Fun_倒计时() {
    // Written at once, so a window just shown does not depend on the timer's first tick for a
    // current line.
    Fun_写版本();
    // One refresh timer at a time; it stops by itself while the window is hidden.
    倒计时_.Cancel();
    // The timer's callback holds a handle instead of this, and looks the window up at each tick;
    // once the window is gone the tick does nothing.
    engine::Handle<设置窗口> self(this);
    倒计时_ = engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0, [self] {
        if (auto* w = self.get()) w->Fun_写版本();
    });
}

// Stores the volume first, then derives the gain from the stored number, then writes the label. A
// slider with another name changes nothing.
void 设置窗口::OnValueChanged(const std::string& slideName, float value) {
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    // Sliders report whole numbers in the layout; a value out of int's range is clamped.
    auto whole = [](float v) {
        // Only NaN differs from itself. It would pass through the clamp unchanged, and converting
        // it to int is undefined, so it becomes 0.
        if (!(v == v)) return 0;
        // The cast drops the fraction: 49.7 is stored as 49. The limits lie inside the range of a
        // 32-bit int, so 3.0e9 is stored as 2000000000.
        return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
    };
    if (slideName == "Slider_音效") {
        设置数据->音效大小 = whole(value);
        Mod_声音::GetInstance().Fun_改变音效大小(Fun_音量增益(设置数据->音效大小));
        if (auto* t = Fun_Get控件<Text>("Text_音效大小")) t->SetText(TextFormat("音效：{0}", value));
    } else if (slideName == "Slider_背景") {
        设置数据->背景音乐大小 = whole(value);
        Mod_声音::GetInstance().Fun_改变背景大小(Fun_音量增益(设置数据->背景音乐大小));
        if (auto* t = Fun_Get控件<Text>("Text_背景音乐")) t->SetText(TextFormat("背景音乐：{0}", value));
    }
}

// The base class handles the click first. The routines started here get a handle to the window,
// since it may be gone by the time a request is answered.
void 设置窗口::OnClick(const std::string& btnName) {
    Mod_悬浮窗::OnClick(btnName);
    if (btnName == "Button_一键兑换") {
        Fun_一键兑换();
    } else if (btnName == "Button_一键加群") {
        Mod_协程::GetInstance().StartCoroutine(Fun_一键加群(engine::Handle<设置窗口>(this)));
    } else if (btnName == "Button_清空存档") {
        Fun_清除存档();
    } else if (btnName == "Button_数字显示") {
        Fun_切换数字显示();
    } else if (btnName == "Button_帧率显示") {
        Fun_切换帧率显示();
    } else if (btnName == "Button_存档位置") {
        Info(engine::DataFolder().string());
    } else if (btnName == "Button_恢复备份") {
        Fun_显示备份列表();
    } else if (btnName == "Button_关闭1") {
        // Hides only the inner list; the settings window stays open.
        if (engine::GameObject* panel = gameObject().Find("悬浮窗口模板/内容/备份列表"))
            panel->SetActive(false);
    } else if (btnName == "Button_导出存档") {
        Fun_导出存档();
    } else if (btnName == "Button_导入存档") {
        Fun_导入存档();
    } else if (btnName == "Button_上传存档") {
        Mod_协程::GetInstance().StartCoroutine(Fun_上传存档(engine::Handle<设置窗口>(this)));
    } else if (btnName == "Button_下载存档") {
        Fun_显示下载存档(*this);
    } else if (btnName == "Button_开始下载") {
        // The typed text is read before the routine starts, which takes its own argument from it.
        // A missing field passes on an empty text.
        std::string typed;
        if (auto* f = Fun_Get控件<InputField>("InputField_转移码")) typed = f->text();
        Mod_协程::GetInstance().StartCoroutine(Fun_下载存档(engine::Handle<设置窗口>(this), typed));
    } else if (btnName == "Button_复制转移码") {
        Fun_复制转移码(*this);
    } else if (btnName == "Button_关闭2") {
        if (engine::GameObject* panel = gameObject().Find("悬浮窗口模板/内容/存档转移"))
            panel->SetActive(false);
    }
}

void 设置窗口::Fun_清除存档() {
    AskClearSave();
}

// Tests no condition of its own: whoever calls it decides whether the grant is due.
void 设置窗口::Fun_作者自用() {
    Date_仓库数据::GetInstance().Fun_增加十万();
}

// The argument is the new state of the buttons, so false locks and true unlocks. A routine that
// locks must unlock on every way out, or the redeem and close buttons stay dead.
void 设置窗口::Fun_锁定按钮(bool interactable) {
    if (auto* b = Fun_Get控件<Button>("Button_一键兑换")) b->interactable = interactable;
    if (auto* b = Fun_Get控件<Button>("Button_关闭")) b->interactable = interactable;
}

// The window is looked up again after the wait, because it may have been destroyed meanwhile. The
// link is opened in that case too; only the unlocking is skipped.
engine::Routine 设置窗口::Fun_一键加群(engine::Handle<设置窗口> self) {
    if (auto* w = self.get()) w->Fun_锁定按钮(false);
    std::string response;
    co_await Fun_请求文本(ServerUrl(kPath加群), &response);
    // Only a web address is opened; any other answer (a text, a broken page) gives the default.
    if (!engine::IsOpenableUrl(response)) {
        // An empty reply is replaced by the default link without a log line; only an answer that
        // held something else is logged.
        if (!response.empty()) engine::Log("加群: not a web address, opening the default link");
        response = ClientConfig().默认群链接;
    }
    Fun_打开链接(response);
    if (auto* w = self.get()) w->Fun_锁定按钮(true);
}

// ---- 其他功能 ---------------------------------------------------------------------------------
void 其他功能::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    if (btnName == "Button_清除存档")
        Fun_清除存档();
    else if (btnName == "Button_作者自用")
        Fun_作者自用();
}

void 其他功能::Fun_清除存档() {
    AskClearSave();
}

// Checks for the developer tools itself, unlike the method of the same name in 设置窗口, and answers
// ordinary players with a message.
void 其他功能::Fun_作者自用() {
    if (Fun_作者工具可用())
        Date_仓库数据::GetInstance().Fun_增加十万();
    else
        Info("抱歉，作者做测试用的功能。");
}

void RegisterSettingsComponents() {
    engine::RegisterComponentType<设置窗口>("设置窗口");
    engine::RegisterComponentType<其他功能>("其他功能");
}
