// The endless fade of an attention marker.
#include "game/home/blink.hpp"

#include <cmath>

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
    twe.Kill();
}

void Mod_一直闪烁::Fun_闪烁() {
    engine::ui::CanvasGroup* group = 画布组.get();
    if (!group) return;
    twe.Kill();  // one fade at a time
    engine::Handle<Mod_一直闪烁> self(this);
    engine::Handle<engine::ui::CanvasGroup> g = 画布组;
    twe = engine::tweens::To(
        engine::OwnerWhileAlive(*group), [g] { return g ? g->alpha : 1.0f; },
        [g](float v) {
            // In steps of 1/20: the marker looks as smooth, and the screen changes ten times a
            // second instead of every frame, so an idle home screen is not redrawn at full rate.
            if (auto* p = g.get()) p->alpha = std::round(v * 渐隐阶数) / 渐隐阶数;
        },
        0.0f, 渐隐时间);
    twe.OnComplete([self, g] {
        if (auto* p = g.get()) p->alpha = 1;
        auto* me = self.get();
        if (!me) return;
        engine::timers::Delay(engine::OwnerWhileActive(me->gameObject()), 停留时间, [self] {
            if (auto* again = self.get()) again->Fun_闪烁();
        });
    });
}
