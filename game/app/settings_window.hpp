// 设置窗口: the settings window behind the home screen's settings button — the two volumes, the
// version line with the countdown to the next advert reset, redeem codes (two built in, the rest
// checked by the server), the player group link, the save location, clearing the save, restoring a
// backup, exporting and importing the save, and moving it to another device through the server
// (game/app/save_transfer.hpp).
// 其他功能: a small panel with clear-save and a resource grant for the authors (developer option).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/time/routine.hpp"
#include "engine/time/timers.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/settings.hpp"
#include "game/ui/popups.hpp"

// One line of a redeem answer.
struct Zdy_兑换码 {
    std::string 资源;
    long long 数量 = 0;
};

// Reads a redeem answer: a JSON array of {"资源": text, "数量": whole number} objects. Nothing when
// the text is not such an array (an element of another shape, an empty name or a negative amount
// spoils the whole answer, so a damaged answer never credits part of itself).
std::optional<std::vector<Zdy_兑换码>> Fun_解析兑换码(std::string_view text);

// The author's own tools (the empty-code grant, 其他功能's test button) open only with the
// developer option on the desktop build; players on every platform get the ordinary answers.
bool Fun_作者工具可用();

// Opens a web link with the system; when no browser could be started the player is told in a box
// that names the link, so it can be typed in by hand.
inline constexpr const char* kLinkFailedText = "无法打开浏览器，请手动访问：{0}";
bool Fun_打开链接(const std::string& url);

inline constexpr const char* kRestoreQuestion =
    "确定恢复{0}的备份吗？恢复前，当前存档会先备份，恢复后游戏会重新载入。";
inline constexpr const char* kImportQuestion = "确定导入这个存档吗？当前存档会先备份，导入后游戏会重新载入。";
inline constexpr const char* kClearSaveQuestion =
    "该操作不可恢复，会清空所有数据，如果点击确定以后，需要手动重启生效";

class 设置窗口 : public Mod_悬浮窗 {
  public:
    static constexpr const char* Path = scene_path::设置窗口;
    Zdy_设置数据* 设置数据 = nullptr;  // the live settings record, taken at the first showing

    void Start() override;     // first showing
    void OnEnable() override;  // later showings

    void Fun_清除存档();
    void Fun_作者自用();
    void Fun_一键兑换();
    // The backups as a list on an inner panel; a row restores its backup after a confirmation.
    void Fun_显示备份列表();
    // The current save as one text on the clipboard and in a file the player can keep.
    static void Fun_导出存档();
    // An exported text from the clipboard (when it holds one) or the exported file: checked
    // completely, then after a confirmation it replaces the save. A bad text changes nothing and
    // the box says what is wrong.
    static void Fun_导入存档();
    // With `说明` (a download says when it was uploaded) the confirmation names the galaxy and the
    // energy of the save too; `换入后` runs once the switch succeeded.
    static void Fun_检查并导入(const std::string& 文本, const std::string& 说明 = {},
                               std::function<void()> 换入后 = {});
    void Fun_资源获得兑换码解析(const std::string& xx);
    // The display options: large numbers in myriad units or scientific notation, and the
    // frame-rate meter; both are settings fields, saved with the rest.
    void Fun_切换数字显示();
    void Fun_切换帧率显示();
    // Both lock the redeem and close buttons until they end.
    static engine::Routine Fun_联网校验兑换码(engine::Handle<设置窗口> self, std::string 兑换码);
    static engine::Routine Fun_一键加群(engine::Handle<设置窗口> self);

  protected:
    void OnClick(const std::string& btnName) override;
    void OnValueChanged(const std::string& slideName, float value) override;
    using Mod_悬浮窗::OnValueChanged;

  private:
    void Fun_滑块就位();
    void Fun_写显示选项();
    void Fun_倒计时();
    void Fun_写版本();
    void Fun_锁定按钮(bool interactable);
    engine::Timer 倒计时_;
};

class 其他功能 : public Mod_ui基类 {
  public:
    void Fun_清除存档();
    void Fun_作者自用();

  protected:
    void OnClick(const std::string& btnName) override;
};

// Registers both panels with the scene loader.
void RegisterSettingsComponents();
