// The two boosts of the resource pages: double efficiency (one advert doubles a page's facilities
// for three hours) and the grinder clicker (a few units of the page's resource per tap, levelling
// up with taps, capped per day, doubled for good by one advert). The pages bind them to their
// records by page name; the records themselves are looked up by that name on every use, so a
// reload of the resource tables never leaves a panel on a freed record.
#pragma once

#include <memory>
#include <string>

#include "game/ads/ad_cooldown.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/resources.hpp"
#include "game/ui/popups.hpp"

// The reward of double efficiency for one page: 10800 s of doubling, every facility of the page at
// multiplier 2, and the pages told to redraw their bonus title.
void Fun_双倍效率奖励(const std::string& 页面);

class 双倍效率 : public Mod_悬浮窗 {
  public:
    bool 是否已每秒更新 = false;
    std::unique_ptr<Mod_广告冷却> 广告_双倍资源;
    Zdy_广告信息* 广告数据 = nullptr;
    std::string 广告key;
    int 每天最多提取次数 = 3;

    void Fun_初始化(const Zdy_资源广告数据& 数据);
    Zdy_资源广告数据* 资源广告数据();  // the bound page's record, or null before binding

    void OnEnable() override;
    void OnDisable() override;
    void Fun_UI更新();
    void Fun_倒计时更新();
    void Fun_一键加速();

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    std::string 名称_;
    void WriteCountdown();
};

class 我是肝帝 : public Mod_悬浮窗 {
  public:
    std::string title;
    std::unique_ptr<Mod_广告冷却> 广告_双倍资源;
    Zdy_广告信息* 广告数据 = nullptr;
    std::string 广告key;
    int 每天最多提取次数 = 3;

    void Fun_初始化(const Zdy_肝帝数据& 数据, const std::string& name);
    Zdy_肝帝数据* 肝帝数据();  // the bound page's record, or null before binding

    void OnEnable() override;
    void Fun_UI更新();
    void Fun_肝帝点击();

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void Fun_是否升级();
};

void RegisterBoostComponents();
