// 资源栏: the strip under the top bar, on every page: energy, food and androids with their stock
// and per-second change, rewritten from the warehouse events (the per-second ticker sends one for
// every resource that changed) and at each showing. One row a resource, across the strip; an amount
// too long for its row shrinks to stay in it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/behaviour.hpp"
#include "engine/core/handle.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/panel_text.hpp"

struct Event_仓库更新;

// Frames nobody watches (a scripted wait: a fast-forward) skip the "下一步" line, which is then
// worked out once when they are watched again. The entry point calls this around such frames.
void Fun_下一步观看(bool 有人看);

class 资源栏 : public engine::Behaviour {
  public:
    static constexpr const char* 资源[3] = {"能源", "粮食", "仿生人"};

    void Start() override;
    void OnDestroy() override;
    void Fun_刷新();  // every cell
    // The "下一步" line under the strip: the next useful action (game/state/next_step.hpp), each
    // second while the strip is shown and watched.
    void Fun_下一步刷新();

  private:
    engine::Handle<engine::ui::Text> 下一步_;
    void Fun_刷新(std::size_t i);  // the cell of 资源[i]
    // A resource's event redraws its own cell: each cell's text is its resource's stock and rate.
    void Fun_仓库更新(const Event_仓库更新& e);
    std::string key_;  // the text key being built, kept for its capacity
    // Each resource's cell: its text, found again when the tree has changed (a copy finds its own),
    // and the last per-second change text of that resource ("+" added when shown), if any came.
    struct Cell {
        engine::Handle<engine::ui::Text> text;
        std::uint64_t tree = 0;
        ShownText shown;
        std::string rate;
        bool hasRate = false;
        Cell() = default;
        Cell(const Cell& other) : rate(other.rate), hasRate(other.hasRate) {}
        Cell& operator=(const Cell& other) {
            text = {};
            shown = {};
            rate = other.rate;
            hasRate = other.hasRate;
            return *this;
        }
    };
    Cell cells_[3];
};
