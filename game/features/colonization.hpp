// The colonisation clicker: the page with the big "点击殖民" button (manual clicks locked for
// 0.15 s, and what the economy's automatic clicks did each second) and its menu (the four clicker upgrades
// paid in energy, the automatic-colonisation switch and its floating-text switch). Everything they
// change lives in the shared record of Date_殖民数据.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/handle.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/colonization.hpp"
#include "game/ui/panel_base.hpp"
#include "game/ui/popups.hpp"

inline constexpr const char* kColonyPagePath = scene_path::殖民页面;
inline constexpr const char* kColonyMenuPath = scene_path::殖民功能;
inline constexpr const char* kUpgradeWindowPath = scene_path::一键升级窗口;

// The current planet's share as the page shows it beside the ring: "0.4%", tenths rounded down.
std::string Fun_殖民进度百分比(const LNumber& 已殖民, const LNumber& 总人口);

// The four clicker upgrades of the menu.
enum class 殖民升级 { 点击效率, 暴击几率, 额外殖民, 自动殖民 };
// Price in energy of the level after L for a kind's cost factor K, in 32-bit integer arithmetic:
// (L + 1) × ((L + 1) / 2 + 1) × K.
LNumber Fun_殖民升级价格(int 当前等级, int K);
// The level action of an upgrade request: buys up to n levels, stopping at the cap (information
// box) or when the energy runs out (shortage prompt); levels bought before a stop stay bought.
// Returns the energy spent.
LNumber Fun_殖民升级(殖民升级 kind, int n);

class 殖民页面 : public Mod_ui基类 {
  public:
    Zdy_殖民数据* 殖民数据 = nullptr;

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;

    // n automatic clicks as one batch, shown.
    void Fun_自动殖民(int 点击次数);
    void Fun_UI更新();

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void Fun_点击殖民();
    // A press the 0.15 s lock refused: a small answer rises from the planet, once per lock.
    void Fun_点击过快();
    void Float(const LNumber& gain, const LNumber& cost);
    // What an automatic batch did: the missing-stock label, the floating text, the redraw.
    void Fun_显示自动殖民(const 殖民批次结果& r);
    std::uint64_t 接受帧_ = 0;  // the frame of the last accepted press (its click reaches the trigger too)
    bool 已提示过快_ = false;   // the refusal was answered during the running lock
    // The short celebration of a completed planet or galaxy, while the page is shown.
    void Celebrate(const 殖民完成& done);
    engine::Handle<engine::GameObject> 庆祝;
};

// A floating window: its "Button_关闭" hides it.
class 殖民功能 : public Mod_悬浮窗 {
  public:
    Zdy_殖民数据* 殖民数据 = nullptr;
    engine::Handle<engine::GameObject> 一键升级窗口;

    void Start() override;
    void OnEnable() override;

    void Fun_点击效率升级();
    void Fun_暴击几率升级();
    void Fun_额外殖民升级();
    void Fun_自动殖民升级();
    void Fun_开始自动殖民();
    void Fun_一键殖民();  // not open yet: a toast says so

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void Fun_UI更新();
    void Fun_是否自动殖民();
    void OpenUpgrade(殖民升级 kind);
};

void RegisterColonizationComponents();
