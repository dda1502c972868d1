// 离线资源: pays energy, food and androids for the time the game was closed (capped at twelve hours,
// nothing under five minutes), claimed once at the normal rate or doubled by a rewarded video, and
// the three offline efficiencies upgraded with energy through the shared one-key window.
#pragma once

#include <memory>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/core/handle.hpp"
#include "game/ads/ad_cooldown.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/offline.hpp"
#include "game/ui/panel_base.hpp"

class Mod_一键升级;

// The counted time away as hours, minutes and seconds, "（0小时5分0秒）"; empty for nothing counted.
std::string Fun_离线时长文本(std::int64_t 秒);

class 离线资源 : public Mod_ui基类 {
  public:
    Zdy_离线管理* 离线数据 = nullptr;
    std::int64_t 只计算的离线时间 = 0;
    tsl::ordered_map<std::string, LNumber> Dict_离线资源;
    engine::Handle<Mod_一键升级> 一键升级窗口;
    std::unique_ptr<Mod_广告冷却> 广告_离线资源;
    Zdy_广告信息* 广告数据 = nullptr;
    std::string 广告key = "离线资源提取";
    int 每天最多提取次数 = 3;

    void Start() override;  // the first show
    void OnEnable() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;
    void Fun_领取资源(bool 是否翻倍);
    void Fun_领取并保存();  // the normal claim, saved at once (pause and quit)
    // The amounts for the manager's 离线时间 as it is now (time away from the screen, set after
    // the window first showed); before the first show Start does it.
    void Fun_显示离线时间();

    // Energy for raising an efficiency to level b: b × (b / 2 + 1) × k, exact beyond 32 bits.
    static LNumber Fun_升级价格(int b, int k);

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void Fun_计算离线资源();
    void Fun_UI更新();
    void Fun_能源效率升级();
    void Fun_粮食效率升级();
    void Fun_人口效率升级();
    void Upgrade(int Zdy_离线管理::*level, int Zdy_离线管理::*maxLevel, int k,
                 void (Date_离线管理::*recompute)());
    // Hides the window; with amounts pending, a stand-in object claims them on pause or quit,
    // which reach only active objects.
    void Fun_隐藏();
    bool started_ = false;
    engine::Handle<engine::GameObject> 待领取_;
};

void RegisterOfflineComponents();
