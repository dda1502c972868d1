// Every message the game shows: the information box, the self-closing box, the confirmation box,
// floating texts and toasts (the caller-side modules), and the panel scripts on their templates
// under "常用/". Boxes are new each time and destroyed when closed; floating texts and toasts are
// recycled through the object pool.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "engine/render/theme.hpp"
#include "engine/ui/widgets.hpp"
#include "game/services/singleton.hpp"
#include "game/ui/panel_base.hpp"

// The indent put before the first line of a box's text: two ideographic spaces.
inline constexpr const char* kFirstLineIndent = "\u3000\u3000";

// ---- modules ------------------------------------------------------------------------------
class Mod_信息框 : public Mod_单例模式<Mod_信息框> {
  public:
    void Fun_信息框_普通(const std::string& str, bool 是否首行, bool 是否居中对齐);
    void Fun_信息框_自动销毁(const std::string& str, int 销毁倒计时);
};

class Mod_确定框 : public Mod_单例模式<Mod_确定框> {
  public:
    void Fun_确定框_普通(const std::string& str, std::function<void()> Fun, bool 是否首行);
};

class Mod_飘字 : public Mod_单例模式<Mod_飘字> {
  public:
    std::string TextPrefabPath = "常用/飘字";
    void 飘字_普通(const std::string& str, engine::GameObject* 飘字位置, bool 是否随机位置,
                   const std::string& 颜色, int 偏移距离, int 大小, bool 是否加粗);
};

// Floating texts: how long one rises, the smallest font it uses, and its offset from the anchor
// when it comes soon after another from the same anchor (a lane; the first is (0, 0)).
inline constexpr double kFloatSeconds = 0.7;
inline constexpr int kFloatMinSize = engine::ui::theme::floatingTextSize;
engine::ui::Vec2 Fun_飘字错位(const engine::GameObject* anchor, double now);

class Mod_toast : public Mod_单例模式<Mod_toast> {
  public:
    Mod_toast();
    std::string path = "常用/toast";
    engine::Handle<engine::GameObject> toast;
    void SetText(const std::string& str);
};

// The tallest a box's card grows; a longer text scrolls inside it. Cards are at most the theme's
// popup width (900) wide.
inline constexpr float kBoxMaxHeight = 1100;

// ---- panel scripts on the templates -------------------------------------------------------
class 信息框 : public Mod_ui基类 {
  public:
    void Awake() override;
    void Fun_setText(std::string txt, bool 是否首行, bool 是否居中对齐);

  protected:
    void OnClick(const std::string& btnName) override;
};

class 信息框_自动销毁 : public Mod_ui基类 {
  public:
    void Awake() override;
    void Fun_setText(const std::string& txt, int 销毁时间);
};

class 确定框 : public Mod_ui基类 {
  public:
    std::function<void()> _Fun;
    void Awake() override;
    void Fun_setText(std::string txt, std::function<void()> Fun, bool 是否首行);

  protected:
    void OnClick(const std::string& btnName) override;
};

// A floating window placed in the scene; "Button_关闭" deactivates it (it can be shown again).
class Mod_悬浮窗 : public Mod_ui基类 {
  protected:
    void OnClick(const std::string& btnName) override;
};

// On a close button of a floating window: registers the button in the global close-button list,
// each time it is enabled and once more when it starts, so adverts can lock it.
class Mod_悬浮窗_关闭 : public Mod_ui基类 {
  public:
    void OnEnable() override;
    void Start() override;

  private:
    void Register();
};

// The close buttons of floating windows, in registration order (a button may be listed more than
// once). The global data's close-button lock walks this list through Fun_关闭按钮激活失活.
std::vector<engine::Handle<engine::ui::Button>>& List_关闭按钮();
void Fun_关闭按钮激活失活(bool bol);  // logs each live button's name and sets its interactable state

// The topmost open box under the System layer that the player may close (Esc), or null.
Mod_ui基类* TopmostClosablePopup();
// Closes it as its close (or cancel) button would; false when none is open.
bool CloseTopmostPopup();
// Esc: the topmost box closes first; with none open, the topmost window of the home screen's window
// layer is closed through its own close button (an open inner panel's "Button_关闭1" before the
// window's "Button_关闭"), so a locked or disabled close button keeps the window open. False when
// nothing was closed.
bool CloseTopmostOnEscape();

// At every scene switch (the engine's switch hook, set by SetUpGame): the canvas layers, the shown
// panels, the pools, the toast's layer, the registered close buttons, the floating-text lanes and
// the input's pointer and focus state start over for the new scene, as at the first one. Boxes,
// Esc and the keyboard then find the new scene's layers.
void ForgetSceneLookups();

// Replaces ordinary spaces with no-break spaces, so the box's wrapping never breaks at them.
std::string NoBreakSpaces(std::string text);
