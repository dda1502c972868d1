// The settings window and the small other-functions panel.
#include "game/app/settings_window.hpp"

#include <algorithm>
#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/online_limits.hpp"
#include "engine/render/theme.hpp"
#include "engine/save/text_transfer.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/fcm.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/online_services.hpp"
#include "game/app/save_transfer.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_coroutine.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/backups.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/resources.hpp"
#include "game/state/save_export.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/sound.hpp"

using engine::ui::Button;
using engine::ui::InputField;
using engine::ui::Text;

namespace {
void Info(const std::string& text) {
    Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
}

void CreditRedeemAnswer(const std::string& xx);

// The identifier as the server takes it: 1 to 64 of A-Z a-z 0-9 - _ (ours are 32 hex digits). A
// damaged one is not sent; the redeem then works as for a client that sends none.
bool Fun_可发送的标识(const std::string& id) {
    if (id.empty() || id.size() > engine::online::kMaxInstallationBytes) return false;
    for (char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_'))
            return false;
    return true;
}

void AskClearSave() {
    Mod_确定框::GetInstance().Fun_确定框_普通(
        kClearSaveQuestion, [] { Main::Fun_清除存档(true); }, true);
}
}  // namespace

std::optional<std::vector<Zdy_兑换码>> Fun_解析兑换码(std::string_view text) {
    // The JSON reader takes a NUL byte for the end of its input and would accept a list followed
    // by anything after one; a JSON text never holds a raw NUL, so such an answer is refused whole.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_array()) return std::nullopt;
    std::vector<Zdy_兑换码> out;
    for (const auto& e : j) {
        if (!e.is_object()) return std::nullopt;
        auto name = e.find("资源");
        auto amount = e.find("数量");
        if (name == e.end() || amount == e.end()) return std::nullopt;
        if (!name->is_string() || name->get<std::string>().empty()) return std::nullopt;
        if (!amount->is_number_integer()) return std::nullopt;
        if (amount->is_number_unsigned() &&
            amount->get<unsigned long long>() >
                static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        long long n = amount->get<long long>();
        if (n < 0) return std::nullopt;
        out.push_back({name->get<std::string>(), n});
    }
    return out;
}

bool Fun_作者工具可用() {
    return engine::DeveloperMode() && engine::PlatformName() == "desktop";
}

bool Fun_打开链接(const std::string& url) {
    if (engine::OpenURL(url)) return true;
    Info(TextFormat(kLinkFailedText, url));
    return false;
}

// ---- 设置窗口 ---------------------------------------------------------------------------------
void 设置窗口::Start() {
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
    if (设置数据) {
        Fun_滑块就位();
        Fun_写显示选项();
        Fun_倒计时();
    }
}

void 设置窗口::Fun_写显示选项() {
    if (auto* t = Fun_Get控件<Text>("Text_数字显示"))
        t->SetText(设置数据->数字显示 == k数字显示_科学 ? "数字：科学计数" : "数字：中文单位");
    if (auto* t = Fun_Get控件<Text>("Text_帧率显示"))
        t->SetText(设置数据->显示帧率 ? "帧率：开" : "帧率：关");
}

void 设置窗口::Fun_切换数字显示() {
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    设置数据->数字显示 = 设置数据->数字显示 == k数字显示_科学 ? k数字显示_单位 : k数字显示_科学;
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
    if (auto* s = Fun_Get控件<engine::ui::Slider>("Slider_音效"))
        s->SetValueWithoutNotify(static_cast<float>(设置数据->音效大小));
    if (auto* s = Fun_Get控件<engine::ui::Slider>("Slider_背景"))
        s->SetValueWithoutNotify(static_cast<float>(设置数据->背景音乐大小));
}

void 设置窗口::Fun_写版本() {
    if (auto* t = Fun_Get控件<Text>("Text_版本"))
        t->SetText(TextFormat("版本：{0}\n距离下次广告重置时间:{1}", engine::AppVersion(),
                              Mod_方法::Fun_转换时间(Date_每日重置::GetInstance().每日重置.剩余时间)));
}

void 设置窗口::Fun_倒计时() {
    Fun_写版本();
    // One refresh timer at a time; it stops by itself while the window is hidden.
    倒计时_.Cancel();
    engine::Handle<设置窗口> self(this);
    倒计时_ = engine::timers::RepeatForever(engine::OwnerWhileActive(gameObject()), 1.0, [self] {
        if (auto* w = self.get()) w->Fun_写版本();
    });
}

void 设置窗口::OnValueChanged(const std::string& slideName, float value) {
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    // Sliders report whole numbers in the layout; a value out of int's range is clamped.
    auto whole = [](float v) {
        if (!(v == v)) return 0;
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

namespace {
void RestoreBackup(const std::string& name) {
    std::string why;
    std::optional<Zdy_存档集> files = Fun_读取备份(name, &why);
    if (!files) {
        engine::Log("恢复备份 " + name + ": " + why);
        Info("这个备份已损坏或已不在，没有恢复任何内容。");
        return;
    }
    if (!Main::Fun_换入存档(*files, &why)) Info(why.empty() ? "恢复失败，当前存档没有改变。" : why);
}

// One row of the backup list: time and how long ago, galaxy and energy; a click asks before
// restoring. The version gate's folders say what they are. A row is a button: its two lines of
// text fit, and it is taller than a fingertip needs.
constexpr float kBackupRowHeight = 132;
static_assert(kBackupRowHeight >= engine::ui::theme::minTouchSize);
nlohmann::ordered_json BackupRow(const Zdy_备份信息& info, std::int64_t now) {
    std::string text = info.旧存档 ? "旧存档 " + info.时间 : info.时间;
    if (std::string ago = Fun_多久以前(info.时间戳, now); !ago.empty()) text += "（" + ago + "）";
    text += "\n";
    if (!info.星系.empty()) text += info.星系;
    if (!info.能源.empty()) text += (info.星系.empty() ? "能源 " : "\u3000能源 ") + info.能源;
    return {{"name", "备份_" + info.名称},
            {"rect", {{"anchors", "top-stretch"}, {"size", {0, kBackupRowHeight}}}},
            {"components",
             {{{"type", "LayoutElement"}, {"preferredHeight", kBackupRowHeight}},
              {{"type", "Image"}, {"color", "secondary"}, {"radius", 12}},
              {{"type", "Button"}}}},
            {"children",
             {{{"name", "Text"},
               {"rect", {{"anchors", "stretch"}, {"offsetMin", {24, 0}}, {"offsetMax", {-24, 0}}}},
               {"components",
                {{{"type", "Text"},
                  {"text", text},
                  {"fontSize", engine::ui::theme::secondarySize},
                  {"color", "text"},
                  {"alignment", "MiddleLeft"}}}}}}}};
}
}  // namespace

void 设置窗口::Fun_显示备份列表() {
    engine::GameObject* panel = gameObject().Find("悬浮窗口模板/内容/备份列表");
    engine::GameObject* content = panel ? panel->Find("Scroll View/Viewport/Content") : nullptr;
    if (!content) return;
    for (engine::GameObject* row : content->children()) engine::Destroy(row);
    std::vector<Zdy_备份信息> list = Fun_列出备份();
    const std::int64_t now = Mod_方法::Fun_获取时间戳(true);
    if (list.empty()) {
        engine::InstantiateJson({{"name", "Text_无备份"},
                                 {"rect", {{"anchors", "top-stretch"}, {"size", {0, 96}}}},
                                 {"components",
                                  {{{"type", "LayoutElement"}, {"preferredHeight", 96}},
                                   {{"type", "Text"},
                                    {"text", "还没有备份：游戏每次启动和每十分钟会自动备份。"},
                                    {"fontSize", engine::ui::theme::secondarySize},
                                    {"color", "textSecondary"},
                                    {"alignment", "MiddleCenter"}}}}},
                                content);
    }
    for (const Zdy_备份信息& info : list) {
        engine::GameObject* row = engine::InstantiateJson(BackupRow(info, now), content);
        auto* button = row ? row->GetComponent<Button>() : nullptr;
        if (!button) continue;
        const std::string name = info.名称, time = info.时间;
        button->onClick.AddListener([name, time] {
            Mod_声音::GetInstance().Fun_播放音效("点击声音", false, nullptr);
            Mod_确定框::GetInstance().Fun_确定框_普通(
                TextFormat(kRestoreQuestion, time), [name] { RestoreBackup(name); }, true);
        });
    }
    panel->SetActive(true);
}

void 设置窗口::Fun_导出存档() {
    Main::Fun_存储数据();  // the text holds the progress of this very moment
    // Every file or none: a text without one would start that part afresh where it is imported.
    std::string why;
    std::optional<Zdy_存档集> files = Fun_读取导出存档(&why);
    if (!files) {
        Info(why);
        return;
    }
    const std::string text = Fun_导出存档文本(*files, engine::AppVersion());
    const bool copied = engine::Transfer().SetClipboardText(text);
    const std::string where = engine::Transfer().OfferFile(k导出文件名, text);
    if (!copied && where.empty()) {
        Info("存档导出失败：剪贴板和存档位置都无法写入。");
        return;
    }
    std::string message = "存档已导出";
    if (copied) message += "并复制到剪贴板";
    if (!where.empty()) message += TextFormat("，也保存成了文件：{0}", where);
    Info(message + "。在另一台设备上点「导入存档」即可继续这个进度。");
}

void 设置窗口::Fun_导入存档() {
    engine::Transfer().GetClipboardText([](std::string clip) {
        if (clip.find(k导出格式) != std::string::npos) return Fun_检查并导入(clip);
        engine::Transfer().PickFile(k导出文件名, k导出最大字节, [clip](std::optional<std::string> text) {
            if (text) return Fun_检查并导入(*text);
            if (!clip.empty()) return Fun_检查并导入(clip);
            Info("没有找到存档文本：请先复制导出的存档文本，或把导出的存档文件放到存档位置。");
        });
    });
}

void 设置窗口::Fun_检查并导入(const std::string& 文本, const std::string& 说明,
                              std::function<void()> 换入后) {
    std::string why;
    std::optional<Zdy_存档集> files = Fun_解析存档文本(文本, &why);
    if (!files) {
        Info(why);
        return;
    }
    std::string question = kImportQuestion;
    if (!说明.empty()) {
        Zdy_备份信息 summary;
        Fun_概要(*files, summary);
        std::string line = 说明;
        if (!summary.星系.empty()) line += "\n" + summary.星系;
        if (!summary.能源.empty())
            line += (summary.星系.empty() ? "\n" : "\u3000") + std::string("能源 ") + summary.能源;
        question = line + "\n" + question;
    }
    auto shared = std::make_shared<Zdy_存档集>(std::move(*files));
    Mod_确定框::GetInstance().Fun_确定框_普通(
        question,
        [shared, 换入后] {
            std::string error;
            if (!Main::Fun_换入存档(*shared, &error)) {
                Info(error.empty() ? "存档导入失败，当前存档没有改变。" : error);
                return;
            }
            if (换入后) 换入后();
        },
        true);
}

void 设置窗口::Fun_清除存档() {
    AskClearSave();
}

void 设置窗口::Fun_作者自用() {
    Date_仓库数据::GetInstance().Fun_增加十万();
}

void 设置窗口::Fun_锁定按钮(bool interactable) {
    if (auto* b = Fun_Get控件<Button>("Button_一键兑换")) b->interactable = interactable;
    if (auto* b = Fun_Get控件<Button>("Button_关闭")) b->interactable = interactable;
}

void 设置窗口::Fun_一键兑换() {
    std::string code;
    if (auto* f = Fun_Get控件<InputField>("InputField_兑换码")) code = f->text();
    if (!code.empty()) engine::Log("兑换码 " + Fun_遮住兑换码(code));
    if (code.empty()) {
        if (Fun_作者工具可用())
            Fun_作者自用();
        else
            Info("兑换码不可以为空哦!");
        return;
    }
    const Zdy_客户端配置& config = ClientConfig();
    if (code == config.测试码) Fun_作者自用();
    if (code == config.平衡码) {
        Date_资源数据::GetInstance().Fun_所有设施最大等级();
        Info("所有设施最大等级");
        return;
    }
    if (!设置数据) 设置数据 = &Date_设置数据::GetInstance().设置数据;
    const auto& used = 设置数据->List_已用注册码;
    if (std::find(used.begin(), used.end(), code) != used.end()) {
        Info("抱歉，这个兑换码已经使用过了！");
        return;
    }
    Fun_锁定按钮(false);
    Mod_协程::GetInstance().StartCoroutine(Fun_联网校验兑换码(engine::Handle<设置窗口>(this), code));
}

engine::Routine 设置窗口::Fun_联网校验兑换码(engine::Handle<设置窗口> self, std::string 兑换码) {
    std::string url = ServerUrl(kPath兑换码);
    // The code is in the address: the log shows the address with the code masked.
    std::string shown = url.empty() ? url : url + Fun_遮住兑换码(兑换码);
    if (!url.empty()) url += engine::UrlEncodeSegment(兑换码);
    engine::Log(shown);
    std::string response;
    int status = 0;
    // The installation goes with the request: when an answer is lost on the way, asking again
    // brings the same reward instead of a used-up code.
    engine::HttpHeaders headers;
    if (std::string id = Fcm::Fun_读取或创建标识(); Fun_可发送的标识(id))
        headers.emplace_back(engine::online::kInstallationHeader, std::move(id));
    co_await Fun_请求文本(url, &response, std::move(headers), &status, shown);
    if (Fun_服务器繁忙(status)) {
        engine::Log(std::string(kServerBusyText) + " (HTTP " + std::to_string(status) + ")");
        Info(kServerBusyText);
    } else if (response.empty()) {
        const char* failed = "领取失败，检测兑换码是否正确或者是否打开网络链接！";
        engine::Log(failed);
        Info(failed);
    } else {
        Info(response);
        Date_设置数据::GetInstance().设置数据.List_已用注册码.push_back(兑换码);
        CreditRedeemAnswer(response);  // also when the window went meanwhile
    }
    if (auto* w = self.get()) w->Fun_锁定按钮(true);
}

void 设置窗口::Fun_资源获得兑换码解析(const std::string& xx) {
    CreditRedeemAnswer(xx);
}

namespace {
void CreditRedeemAnswer(const std::string& xx) {
    std::optional<std::vector<Zdy_兑换码>> list = Fun_解析兑换码(xx);
    if (!list) {
        Info("兑换码有问题");
        return;
    }
    for (const Zdy_兑换码& e : *list)
        Date_仓库数据::GetInstance().Fun_资源增加(e.资源, LNumber(static_cast<double>(e.数量)));
}
}  // namespace

engine::Routine 设置窗口::Fun_一键加群(engine::Handle<设置窗口> self) {
    if (auto* w = self.get()) w->Fun_锁定按钮(false);
    std::string response;
    co_await Fun_请求文本(ServerUrl(kPath加群), &response);
    // Only a web address is opened; any other answer (a text, a broken page) gives the default.
    if (!engine::IsOpenableUrl(response)) {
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
