// 领土战争: the territory-war panel. The war itself is not in the game yet; at its first frame the
// panel lays out the battlefield, 30 × 30 territory tiles under "战斗场景/范围", each one loaded
// asynchronously from "UI/领土战争/领土" and placed when it arrives. Its buttons only click.
#pragma once

#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "game/ui/panel_base.hpp"

class 领土战争 : public Mod_ui基类 {
  public:
    // Kept for the rules of the war to come; nothing fills or reads it yet.
    tsl::ordered_map<std::string, std::vector<engine::Handle<engine::GameObject>>> Dict_所有领土;

    inline static constexpr int 列数 = 30;
    inline static constexpr int 行数 = 30;
    inline static constexpr float 领土宽 = 35;
    inline static constexpr float 领土高 = 35;
    inline static constexpr const char* 领土路径 = "UI/领土战争/领土";

    void Start() override;

  private:
    void Fun_领土初始化();
};

// Registers 领土战争 and the list toolkit's log view (Mod_日志) with the scene loader.
void RegisterTerritoryComponents();
