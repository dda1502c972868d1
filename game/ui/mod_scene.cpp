// Scene switching over the scene loader; the asynchronous form waits frame by frame on the hub.
#include "game/ui/mod_scene.hpp"

#include <utility>

#include "engine/core/scene.hpp"
#include "engine/time/routine.hpp"
#include "game/services/mod_coroutine.hpp"

namespace {

engine::Routine SwitchScene(std::string name, std::function<void()> fun,
                            std::function<void(float)> progress) {
    if (!engine::LoadScene(name)) co_return;  // the loader logged why
    while (engine::IsSceneLoadPending()) {
        if (progress) progress(0.0f);
        co_await engine::NextFrame();
    }
    if (progress) progress(1.0f);
    if (fun) fun();
}

}  // namespace

void Mod_场景::LoadScene(const std::string& name, std::function<void()> fun) {
    if (engine::LoadScene(name) && fun) fun();  // a failure is logged by the loader
}

void Mod_场景::LoadSceneAsyn(const std::string& name, std::function<void()> fun,
                             std::function<void(float)> progress) {
    Mod_协程::GetInstance().StartCoroutine(SwitchScene(name, std::move(fun), std::move(progress)));
}
