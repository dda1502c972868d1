// 设置窗口's backup list: a row per backup on an inner panel; a row restores its backup after a
// confirmation.
#include "game/app/settings_window.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/render/theme.hpp"
#include "engine/ui/widgets.hpp"
#include "game/app/main_behaviour.hpp"
#include "game/app/settings_parts.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/backups.hpp"
#include "game/ui/sound.hpp"

using engine::ui::Button;
using settings_parts::Info;

namespace {
// Reads the backup only now, after the confirmation, so one that vanished or broke since the list
// was drawn is noticed here and the current save stays untouched.
void RestoreBackup(const std::string& name) {
    std::string why;
    std::optional<Zdy_存档集> files = Fun_读取备份(name, &why);
    if (!files) {
        // The exact reason goes to the log; the player gets one general sentence.
        engine::Log("恢复备份 " + name + ": " + why);
        Info("这个备份已损坏或已不在，没有恢复任何内容。");
        return;
    }
    // The switch clears `why` before it does anything, so a text found here is its own refusal and
    // an empty one calls for the general message. Success shows no box, because the game scene is
    // loaded again.
    if (!Main::Fun_换入存档(*files, &why)) Info(why.empty() ? "恢复失败，当前存档没有改变。" : why);
}

// One row of the backup list: time and how long ago, galaxy and energy; a click asks before
// restoring. The version gate's folders say what they are. A row is a button: its two lines of
// text fit, and it is taller than a fingertip needs.
constexpr float kBackupRowHeight = 132;
// Stops the build if the theme's smallest touch size ever grows beyond the row.
static_assert(kBackupRowHeight >= engine::ui::theme::minTouchSize);
// The first line is the time, with "旧存档 " in front for a folder of that kind and the age in
// brackets when there is one. The second holds what is known: galaxy and energy with a wide space
// between them, either one alone, or nothing.
nlohmann::ordered_json BackupRow(const Zdy_备份信息& info, std::int64_t now) {
    std::string text = info.旧存档 ? "旧存档 " + info.时间 : info.时间;
    if (std::string ago = Fun_多久以前(info.时间戳, now); !ago.empty()) text += "（" + ago + "）";
    text += "\n";
    if (!info.星系.empty()) text += info.星系;
    if (!info.能源.empty()) text += (info.星系.empty() ? "能源 " : "\u3000能源 ") + info.能源;
    // In these nested braces a list of pairs that each start with a text becomes an object, and
    // other lists become arrays: {"size", {0, 132}} gives the key "size" an array of two numbers.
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
    // Also covers a missing panel, since `content` is then null; the list simply does not open.
    if (!content) return;
    // The rows of the last opening go first, or each opening would add the whole list again.
    for (engine::GameObject* row : content->children()) engine::Destroy(row);
    std::vector<Zdy_备份信息> list = Fun_列出备份();
    // Taken once, so the ages in all rows are measured from the same moment.
    const std::int64_t now = Mod_方法::Fun_获取时间戳(true);
    // A line of text takes the place of the rows, so the panel does not open blank.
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
        // Copied because `list` is gone by the time of a click; the listener keeps its own two
        // texts and needs neither the row nor the window.
        const std::string name = info.名称, time = info.时间;
        button->onClick.AddListener([name, time] {
            Mod_声音::GetInstance().Fun_播放音效("点击声音", false, nullptr);
            // The question names the time the player saw, while the restore goes by the backup's
            // name.
            Mod_确定框::GetInstance().Fun_确定框_普通(
                TextFormat(kRestoreQuestion, time), [name] { RestoreBackup(name); }, true);
        });
    }
    // Shown last, once the new rows are in place.
    panel->SetActive(true);
}
