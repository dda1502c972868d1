// The resource facility screens: 资源页面 (one page per facility type, named after the type),
// 资源模板 (one card per facility, built from "UI/资源页面/资源模板") and Mod_一键升级 (the shared
// window that buys one, five or ten levels and serves whoever installed its actions last).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/core/handle.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/time/timers.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_events.hpp"
#include "game/ui/panel_base.hpp"
#include "game/ui/popups.hpp"

class Mod_一键升级;

// How a page binds the grinder ("我是肝帝") and double-efficiency ("双倍效率") windows to its type.
// Their owner installs these; until then a page only opens the windows.
struct 资源页面窗口绑定 {
    std::function<void(engine::GameObject* 窗口, Zdy_肝帝数据& 数据, const std::string& 页面)> 肝帝;
    std::function<void(engine::GameObject* 窗口, Zdy_资源广告数据& 数据)> 双倍效率;
};
资源页面窗口绑定& Hooks_资源页面();

// ---- facility card --------------------------------------------------------------------------
class 资源模板 : public Mod_ui基类 {
  public:
    // The cards by facility key, added by the resource pages as they build them and never
    // removed; an entry reads as empty once its card is destroyed.
    inline static tsl::ordered_map<std::string, engine::Handle<资源模板>> Dict_资源模板;
    // The live card registered under that facility key, or nullptr.
    static 资源模板* Fun_已注册(const std::string& key);

    // The facility shown, looked up by its key in Date_资源数据 on every use so that a reload of
    // the facilities never leaves the card on a freed record; a placeholder until bound.
    Zdy_资源数据& 资源数据();
    const std::string& 设施键() const { return 键_; }
    engine::Handle<Mod_一键升级> 一键升级窗口;

    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;

    void Fun_初始化(const std::string& 设施键);  // binds the facility under that key
    void Fun_UI更新();                           // skipped while the card is hidden
    bool Fun_是否等级已最大();
    bool Fun_是否正在工作中();
    void Fun_是否已解锁();
    void Fun_是否资源充足();
    void Fun_升级();
    void Fun_开始暂停();               // the card's own button: flips the flag, locked or not
    void Fun_开始暂停(bool 是否工作);  // start/pause all: unlocked facilities only
    void Fun_是否解锁下一个();
    std::string Fun_解锁提示();  // what unlocks it, with the way there so far
    void Fun_锁定提示();         // a tap on the lock: the hint as a toast

    // The level action of an upgrade request: buys up to 提升等级 levels, stopping at the cap or
    // when the energy runs out; levels bought before a stop stay bought. Returns the energy spent.
    LNumber Fun_提升等级(int 提升等级);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    std::string 键_;
    Zdy_资源数据 占位_;
    engine::ListenerId 事件_ = 0;
};

// ---- resource page --------------------------------------------------------------------------
class 资源页面 : public Mod_ui基类 {
  public:
    tsl::ordered_map<std::string, engine::Handle<资源模板>> Dict_仓库模板;

    void Awake() override;
    void Start() override;  // builds the cards
    void OnEnable() override;
    void OnDestroy() override;

    void Fun_开始暂停(bool 是否全部开始);
    void Fun_是否可肝帝点击();
    void Fun_广告商城刷新();
    void Fun_加成刷新(const Event_资源加成刷新&);
    void Fun_所有资源UI更新(const Event_所有资源UI刷新&);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    bool 已构建_ = false;
};

// ---- shared upgrade window ------------------------------------------------------------------
// A floating window: its "Button_关闭" hides it; it stays open after an upgrade.
// The price of the k-th next level of whatever opened the upgrade window (k from 1), nothing
// past the level cap.
using Fun_升级价格表 = std::function<std::optional<LNumber>(int k)>;

// A request for n levels: how many the cap leaves of them and their summed price.
struct Zdy_升级报价 {
    int 级数 = 0;
    LNumber 总价;
};
Zdy_升级报价 Fun_升级报价(const Fun_升级价格表& 价格, int n);
// How many levels the stock pays for, one after the other, up to the cap or `limit`: what
// repeated single upgrades would buy.
int Fun_最多可升级(const Fun_升级价格表& 价格, const LNumber& 库存, int limit = 100000);

// "现在Lv{0}：生产… +…/s，消耗… -…/s" for k = 0, "Lv{0}后：…" for the rates k levels up: the
// facility's formula on a copy, so the facility itself does not change.
std::string Fun_设施速率文本(const Zdy_资源数据& 设施, int k);

class Mod_一键升级 : public Mod_悬浮窗 {
  public:
    std::function<void(int)> Fun = [](int) {};
    std::function<void(engine::GameObject*)> Fun_升级完后执行 = [](engine::GameObject*) {};
    // With a price table the buttons show what their levels cost and what the stock leaves,
    // those the stock pays for are marked, and "Button_最大" buys as many as it pays for
    // (through Fun, one level and one charge at a time). Every Fun_初始化 clears it.
    Fun_升级价格表 Fun_价格;
    std::string 价格资源 = "能源";
    // With a description the window names what it upgrades ("Text_标题") and what changes: the
    // rates now ("Text_说明", k = 0) and after each button's levels (k = the levels it buys).
    // Every Fun_初始化 clears it too.
    std::string 说明标题;
    std::function<std::string(int k)> Fun_说明;

    void Fun_初始化(std::function<void(int)> fun, std::function<void(engine::GameObject*)> fun2);
    void Fun_设置价格(Fun_升级价格表 价格, std::string 资源 = "能源");
    void Fun_设置说明(std::string 标题, std::function<std::string(int k)> 说明);
    void Fun_一键升级(int 提升等级, engine::GameObject* btn);
    void Fun_刷新价格();
    void OnEnable() override;

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    engine::Timer 刷新_;
};
