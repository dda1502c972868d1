// The plunder window (value of one plunder, cost of a cycle, level, progress, start/stop and the
// level upgrade), its acceleration panel (a rewarded video that halves the running cycle and
// blocks a second purchase for three hours) and the transfer space, from which finished plunders
// are extracted into the warehouse at a fifth's loss. The cycle itself is run by the ticker; these
// panels only read and change the live record of Date_掠夺数据.
#pragma once

#include <memory>
#include <string>

#include <tsl/ordered_map.h>

#include "engine/core/handle.hpp"
#include "game/ads/ad_cooldown.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/plunder.hpp"
#include "game/ui/popups.hpp"

class Mod_一键升级;

// Energy for raising the plunder level from L to L + 1: (L + 1) × ((L + 1) / 2 + 1) × 6666, with the
// division truncated (level 1 -> 26664, 199 -> 134653200).
int Fun_掠夺升级价格(int L);

// The level action of an upgrade request: buys up to k levels on the live record, stopping with the
// level-cap box at the cap or with the energy shortage prompt; levels bought before a stop stay.
// Returns the energy spent.
LNumber Fun_掠夺升级(int k);

// Extracts every transfer-space entry of 10 or more into the warehouse at 80 % (whole units) and
// leaves those entries at 0; smaller entries stay where they are.
void Fun_掠夺提取();

// The acceleration reward: three hours during which it cannot be bought again, the cycle length set
// to half the base length, the running countdown halved, the bonus displays told to redraw.
void Fun_掠夺加速奖励();

class 星际掠夺 : public Mod_悬浮窗 {
  public:
    Zdy_掠夺数据* 掠夺数据 = nullptr;
    engine::Handle<Mod_一键升级> 一键升级窗口;

    void Start() override;     // the first show
    void OnEnable() override;  // later shows

    void Fun_UI刷新();
    void Fun_反馈更新();
    void Fun_是否缺少资源();
    void Fun_是否在掠夺();
    void Fun_每秒更新();
    void Fun_开始掠夺();
    void Fun_升级();

  protected:
    void OnClick(const std::string& btnName) override;
};

class 掠夺加速 : public Mod_ui基类 {
  public:
    Zdy_掠夺数据* 掠夺数据 = nullptr;
    bool 是否已每秒更新 = false;
    std::unique_ptr<Mod_广告冷却> 广告_离线资源;
    Zdy_广告信息* 广告数据 = nullptr;
    std::string 广告key = "掠夺加速";
    int 每天最多提取次数 = 3;

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void Fun_倒计时更新();
    void Fun_一键加速();

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void WriteCountdown();
};

class 中转空间 : public Mod_ui基类 {
  public:
    tsl::ordered_map<std::string, engine::Handle<engine::GameObject>> Dict_内容模板;

    void Start() override;
    void OnEnable() override;

    void Fun_初始化();
    void Fun_中转空间刷新();  // rewrites the rows, then again every second while shown
    void Fun_一键提取();

  protected:
    void OnClick(const std::string& btnName) override;

  private:
    void WriteRows();
    bool started_ = false;
};

void RegisterPlunderComponents();
