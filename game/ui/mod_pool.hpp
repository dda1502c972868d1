// The object pool: one pool of idle objects per template path, parked inactive under a root "Pool",
// so that floating texts, toasts, list cells and guide markers are reused instead of being built
// from their template each time.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/core/game_object.hpp"
#include "engine/core/handle.hpp"
#include "game/services/singleton.hpp"

// One pool: its idle objects, oldest first, hanging under a parent object named after the first
// object given back to it.
class PoolData {
  public:
    PoolData(engine::GameObject* obj, engine::GameObject* poolObj);
    engine::Handle<engine::GameObject> fatherObj;
    std::vector<engine::Handle<engine::GameObject>> poolList;

    void PushObj(engine::GameObject* obj, engine::GameObject* poolObj);  // parks it (inactive)
    engine::GameObject* GetObj();  // the oldest idle object, active and detached; null when none left
    bool HasIdle();                // forgets idle objects that were destroyed meanwhile

  private:
    std::string fatherName_;
};

class Mod_缓存池 : public Mod_单例模式<Mod_缓存池> {
  public:
    tsl::ordered_map<std::string, PoolData> poolDic;
    engine::Handle<engine::GameObject> poolObj;

    // An idle object of the pool at once, or (none idle) a new instance of the template at name on a
    // later frame, named name with its rectangle reset; null when the template does not exist.
    void GetObj(const std::string& name, std::function<void(engine::GameObject*)> callBack);
    void PushObj(const std::string& name, engine::GameObject* obj);  // null is ignored
    void Clear();  // forgets every pool and the root; the parked objects stay in the scene
};
