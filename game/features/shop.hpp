// The warehouse page (every resource held, with its amount and its rate) and the shop: goods rows,
// the buy and sell windows, and the two sell-everything actions paid by a rewarded video.
#pragma once

#include <memory>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/core/handle.hpp"
#include "engine/events/event_bus.hpp"
#include "game/ads/ad_cooldown.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/panel_base.hpp"
#include "game/ui/panel_text.hpp"

// The sell price of a resource: half its buy price, at least 1 when that half is not positive, cut to
// its whole-number part (buy 0 -> 1, 1 -> 0, 3 -> 1, 30 -> 15).
LNumber Fun_出售价格(const std::string& 资源名称);
LNumber Fun_购买价格(const std::string& 资源名称);

class 仓库模板 : public Mod_ui基类 {
  public:
    std::string 资源名称;
    void Fun_初始化(const std::string& name);
    bool Fun_刷新(const std::string& 反馈效率);  // true: the row is shown (something in stock)
    // While the page is hidden: what the next showing redraws (the last rate that came, if any).
    void Fun_记下(const std::string& 反馈效率) {
        if (!反馈效率.empty()) 待显示效率 = 反馈效率;
        待刷新 = true;
    }
    std::string 待显示效率;
    bool 待刷新 = false;

  private:
    // Refreshed with every warehouse event: the controls and texts are kept between them.
    Slot<engine::ui::Text> 数量控件_, 速度控件_;
    ShownText 数量_, 速度_;
};

class 仓库页面 : public Mod_ui基类 {
  public:
    tsl::ordered_map<std::string, engine::Handle<仓库模板>> Dict_仓库模板;
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Fun_初始化();
    // A row's event: redrawn at once while the page is shown, else kept for its next showing.
    void Fun_仓库更新(const Event_仓库更新& e);

  private:
    engine::ListenerId listener_ = 0;
};

class 购买商品 : public Mod_ui基类 {
  public:
    std::string 资源名称;
    LNumber 价格;
    void Fun_初始化(const std::string& name);
    void Fun_购买();
    // "Text_合计": what the typed quantity costs against the energy held, as it is typed.
    void Fun_合计();
    void Start() override;

  protected:
    void OnClick(const std::string& btnName) override;
};

// The sell window. Its stock line follows the warehouse while the window is shown: it listens to
// Event_仓库更新 from OnEnable to OnDisable (and OnDestroy), so a hidden or destroyed window leaves
// no listener behind.
class 出售商品 : public Mod_ui基类 {
  public:
    std::string 资源名称;
    LNumber 价格;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Fun_初始化(const std::string& name);
    void Fun_出售资源(bool 是否全部);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void ShowStock();
    void StopListening();
    engine::ListenerId listener_ = 0;
};

class 商品模板 : public Mod_ui基类 {
  public:
    std::string 资源名称;
    engine::Handle<engine::GameObject> 购买窗口;
    engine::Handle<engine::GameObject> 出售窗口;
    void Start() override;
    void Fun_初始化(const std::string& name);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void FindWindows();
};

class 星际商店 : public Mod_ui基类 {
  public:
    tsl::ordered_map<std::string, engine::Handle<engine::GameObject>> Dict_所有模板;
    std::unique_ptr<Mod_广告冷却> 广告_全部出售;
    Zdy_广告信息* 广告数据 = nullptr;
    std::string 广告key = "全部出售";
    int 每天最多提取次数 = 3;

    void Start() override;
    void OnEnable() override;
    void Fun_初始化();
    void Fun_刷新();
    void Fun_全部出售(bool 是否全部出售);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    bool started_ = false;
};

// The sale run as the sell-everything reward: every held resource but energy with at least 2 in
// stock, all or half of it, at its sell price. Returns the total energy gained.
LNumber Fun_出售全部资源(bool 是否全部出售);

void RegisterShopComponents();
