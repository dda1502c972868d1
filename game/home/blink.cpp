// The endless fade of an attention marker.
#include "game/home/blink.hpp"

#include <cmath>
#include <memory>

#include "engine/core/game_object.hpp"
#include "engine/time/timers.hpp"

void Mod_一直闪烁::Start() {
    auto* group = gameObject().GetComponent<engine::ui::CanvasGroup>();
    if (!group) group = gameObject().AddComponent<engine::ui::CanvasGroup>();
    画布组 = engine::Handle<engine::ui::CanvasGroup>(group);
    Fun_闪烁();
}

void Mod_一直闪烁::OnEnable() {
    if (画布组) Fun_闪烁();
}

void Mod_一直闪烁::OnDisable() {
    fade.Cancel();
}

void Mod_一直闪烁::Fun_闪烁() {
    engine::ui::CanvasGroup* group = 画布组.get();
    if (!group) return;
    fade.Cancel();  // one fade at a time
    engine::Handle<Mod_一直闪烁> self(this);
    engine::Handle<engine::ui::CanvasGroup> g = 画布组;
    // The fade (easing out, from the alpha it has now) in 渐隐阶数 steps of a timer: the screen
    // changes ten times a second and not at all in between, so the page showing the marker keeps
    // its calm frame rate (a running tween would ask for every frame) and redraws only when the
    // marker changes.
    const float from = group->alpha;
    const double step = 渐隐时间 / 渐隐阶数;
    auto k = std::make_shared<int>(0);
    fade = engine::timers::Repeat(engine::OwnerWhileActive(gameObject()), step, static_cast<int>(渐隐阶数),
                                  [g, from, k] {
                                      const double x = static_cast<double>(++*k) / 渐隐阶数;
                                      const double eased = 1 - (1 - x) * (1 - x);
                                      const float v = static_cast<float>(from * (1 - eased));
                                      if (auto* p = g.get()) p->alpha = std::round(v * 渐隐阶数) / 渐隐阶数;
                                  });
    fade.OnComplete([self, g] {
        if (auto* p = g.get()) p->alpha = 1;
        auto* me = self.get();
        if (!me) return;
        me->fade = engine::timers::Delay(engine::OwnerWhileActive(me->gameObject()), 停留时间, [self] {
            if (auto* again = self.get()) again->Fun_闪烁();
        });
    });
}
