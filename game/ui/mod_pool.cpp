// The object pool. Pools and the root are referred to by weak handles: a scene change that frees
// them leaves the pool working (the root and a pool's parent are made again when needed).
#include "game/ui/mod_pool.hpp"

#include <algorithm>
#include <utility>

#include "engine/core/rect_transform.hpp"
#include "game/ui/mod_resource_loader.hpp"

namespace {
// A handle can still yield an object that is already being destroyed, so both conditions count.
bool Usable(engine::GameObject* o) {
    return o && !o->IsDestroying();
}
}  // namespace

// The first object supplies the pool's name, which is kept as a string so that PushObj can make
// the parent again under it.
PoolData::PoolData(engine::GameObject* obj, engine::GameObject* poolObj) : fatherName_(obj->name()) {
    fatherObj = engine::GameObject::Create(fatherName_, poolObj);
    PushObj(obj, poolObj);
}

void PoolData::PushObj(engine::GameObject* obj, engine::GameObject* poolObj) {
    if (!Usable(obj)) return;
    if (!Usable(fatherObj.get())) fatherObj = engine::GameObject::Create(fatherName_, poolObj);
    // Giving the same object back twice must not hand it out twice later.
    if (std::find(poolList.begin(), poolList.end(), engine::Handle<engine::GameObject>(obj)) ==
        poolList.end())
        poolList.push_back(obj);
    obj->SetActive(false);
    obj->SetParent(fatherObj.get());
}

// Not a plain query: it first drops handles whose objects are gone, so after true the front entry
// is live. GetObj relies on that.
bool PoolData::HasIdle() {
    poolList.erase(
        std::remove_if(poolList.begin(), poolList.end(), [](const auto& h) { return !Usable(h.get()); }),
        poolList.end());
    return !poolList.empty();
}

engine::GameObject* PoolData::GetObj() {
    if (!HasIdle()) return nullptr;
    engine::GameObject* obj = poolList.front().get();
    poolList.erase(poolList.begin());
    obj->SetActive(true);
    // Leaves the pool's parent; the receiver gives it a new one, as the endless list does in
    // Place.
    obj->SetParent(nullptr);
    return obj;
}

// An idle object reaches callBack before this returns; otherwise the loader delivers one, possibly
// null. Callers have to be ready before asking, as the endless list is by entering its empty slot
// first.
void Mod_缓存池::GetObj(const std::string& name, std::function<void(engine::GameObject*)> callBack) {
    auto it = poolDic.find(name);
    if (it != poolDic.end() && it.value().HasIdle()) {
        engine::GameObject* obj = it.value().GetObj();
        if (callBack) callBack(obj);
        return;
    }
    Mod_资源加载::GetInstance().异步加载<engine::GameObject>(
        name, [name, callBack = std::move(callBack)](engine::GameObject* obj) {
            if (obj) {
                obj->SetName(name);
                if (auto* rect = engine::ui::RectOf(obj)) {
                    rect->SetLocalPosition({0, 0});
                    rect->localScale = {1, 1};
                    rect->SetOffsetMax({0, 0});
                    rect->SetOffsetMin({0, 0});
                }
            }
            if (callBack) callBack(obj);
        });
}

void Mod_缓存池::PushObj(const std::string& name, engine::GameObject* obj) {
    // The root must exist before either branch below, since a pool hangs its parent under it.
    if (!Usable(poolObj.get())) poolObj = engine::GameObject::Create("Pool");
    if (!Usable(obj)) return;
    auto it = poolDic.find(name);
    if (it != poolDic.end())
        it.value().PushObj(obj, poolObj.get());
    else
        poolDic.emplace(name, PoolData(obj, poolObj.get()));
}

// Drops the handles and destroys no object itself; the next push makes a new root and a new pool.
void Mod_缓存池::Clear() {
    poolDic.clear();
    poolObj.reset();
}
