// The guide pointer: taken from the pool, moved between two points four times, given back.
#include "game/home/guide.hpp"

#include "engine/core/rect_transform.hpp"
#include "game/ui/mod_pool.hpp"

using engine::GameObject;

namespace {

// Moves the pointer's x and y together to (x, y) in one step.
engine::Sequence& Step(engine::Sequence& s, GameObject* pointer, float x, float y, double seconds) {
    engine::Handle<GameObject> h = pointer->handle();
    auto axis = [h](int which) {
        return [h, which] {
            auto* rt = engine::ui::RectOf(h.get());
            return rt ? (which == 0 ? rt->anchoredPosition.x : rt->anchoredPosition.y) : 0.0f;
        };
    };
    auto set = [h](int which) {
        return [h, which](float v) {
            if (auto* rt = engine::ui::RectOf(h.get()))
                (which == 0 ? rt->anchoredPosition.x : rt->anchoredPosition.y) = v;
        };
    };
    engine::Owner owner = engine::OwnerWhileAlive(*pointer);
    s.Append(engine::tweens::To(owner, axis(0), set(0), x, seconds));
    s.Join(engine::tweens::To(owner, axis(1), set(1), y, seconds));
    return s;
}

}  // namespace

void Mod_新手引导::Fun_引导(GameObject* 父节点) {
    if (!父节点) return;
    engine::Handle<GameObject> target = 父节点->handle();
    Mod_缓存池::GetInstance().GetObj(Path, [this, target](GameObject* pointer) {
        if (!pointer) return;
        GameObject* parent = target.get();
        if (!parent || parent->IsDestroying()) {  // the target went while the pointer was made
            Mod_缓存池::GetInstance().PushObj(Path, pointer);
            return;
        }
        zz = pointer->handle();
        pointer->SetParent(parent);
        if (auto* rt = engine::ui::RectOf(pointer)) {
            rt->sizeDelta = {大小, 大小};
            rt->anchoredPosition = {起点X, 起点Y};
        }
        twe = engine::tweens::Sequence(engine::OwnerWhileAlive(*pointer));
        Step(twe, pointer, 摆动X, 摆动Y, 单步时间);
        Step(twe, pointer, 起点X, 起点Y, 单步时间);
        Step(twe, pointer, 摆动X, 摆动Y, 单步时间);
        Step(twe, pointer, 起点X, 起点Y, 单步时间);
        engine::Handle<GameObject> h = pointer->handle();
        twe.OnComplete([this, h] {
            if (zz.get() == h.get()) zz = {};
            Mod_缓存池::GetInstance().PushObj(Path, h.get());
        });
    });
}

void Mod_新手引导::Fun_关闭引导() {
    twe.Kill();
    // A pointer goes back once: after the sequence completed it is no longer remembered here.
    if (GameObject* pointer = zz.get()) Mod_缓存池::GetInstance().PushObj(Path, pointer);
    zz = {};
}
