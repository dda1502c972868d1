// The game UI's registrations and the hooks it installs into the state layer.
#include "game/app/game_ui_setup.hpp"

#include "engine/core/scene.hpp"
#include "engine/platform/log.hpp"
#include "engine/ui/widgets.hpp"
#include "game/state/state_hooks.hpp"
#include "game/ui/fps.hpp"
#include "game/ui/popups.hpp"
#include "game/ui/sound.hpp"

// The toolkit's own widgets are registered first, then the game's panel scripts, each under the
// name that scene files use.
void RegisterGameUiComponents() {
    engine::ui::RegisterUiComponents();
    engine::RegisterComponentType<Mod_ui基类>("Mod_ui基类");
    engine::RegisterComponentType<信息框>("信息框");
    engine::RegisterComponentType<信息框_自动销毁>("信息框_自动销毁");
    engine::RegisterComponentType<确定框>("确定框");
    engine::RegisterComponentType<Mod_悬浮窗>("Mod_悬浮窗");
    engine::RegisterComponentType<Mod_悬浮窗_关闭>("Mod_悬浮窗_关闭");
    engine::RegisterComponentType<Mod_Fps计算>("Mod_Fps计算");
}

void InstallUiHooks() {
    // A reference to the shared hooks, so the assignments below take effect for the state layer
    // directly; running this again just replaces each hook with an equal one.
    StateHooks& h = Hooks();
    h.信息框_自动销毁 = [](const std::string& text, int seconds) {
        Mod_信息框::GetInstance().Fun_信息框_自动销毁(text, seconds);
    };
    h.信息框_普通 = [](const std::string& text) {
        Mod_信息框::GetInstance().Fun_信息框_普通(text, true, false);
    };
    // The setting is an integer, so Fun_音量增益 converts it to a gain before the sound module
    // receives it; the effects volume works the same way.
    h.改变背景大小 = [](int v) { Mod_声音::GetInstance().Fun_改变背景大小(Fun_音量增益(v)); };
    h.改变音效大小 = [](int v) { Mod_声音::GetInstance().Fun_改变音效大小(Fun_音量增益(v)); };
    // Writes a static flag, so the choice holds even when no Mod_Fps计算 object exists yet.
    h.显示帧率 = [](bool on) { Mod_Fps计算::玩家开启 = on; };
    h.播放背景音乐 = [](const std::string& name) {
        engine::Log("背景音乐 " + name);  // the log's mark that the game scene has started
        Mod_声音::GetInstance().Fun_播放背景音乐(name);
    };
    h.关闭按钮激活失活 = [](bool on) { Fun_关闭按钮激活失活(on); };
}
