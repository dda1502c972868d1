// The per-second ticker: a timer over the economy's second.
#include "game/features/ticker.hpp"

#include "engine/core/game_object.hpp"
#include "engine/time/timers.hpp"
#include "game/state/economy.hpp"

void 每秒重复执行::Start() {
    engine::Handle<每秒重复执行> self(this);
    // Bound to the object's life, not its activity: the economy runs whatever page is shown.
    engine::timers::RepeatForever(engine::OwnerWhileAlive(*this), 1.0, [self] {
        if (auto* t = self.get()) t->Fun_执行一次();
    });
}

void 每秒重复执行::Fun_执行一次() {
    Fun_经济一秒();
}
