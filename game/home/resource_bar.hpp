// 资源栏: the strip under the top bar, on every page: energy, food and androids with their stock
// and per-second change, rewritten from the warehouse events (the per-second ticker sends one for
// every resource that changed) and at each showing. Long amounts shrink to stay in their cells.
#pragma once

#include <map>
#include <string>

#include "engine/core/behaviour.hpp"

struct Event_仓库更新;

class 资源栏 : public engine::Behaviour {
  public:
    static constexpr const char* 资源[3] = {"能源", "粮食", "仿生人"};

    void Start() override;
    void OnDestroy() override;
    void Fun_刷新();

  private:
    void Fun_仓库更新(const Event_仓库更新& e);
    std::map<std::string, std::string> 速度_;  // the last per-second change text of each resource
};
