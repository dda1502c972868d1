// Default behaviour of the state layer's seams: the engine's scene, event bus and quit request, and
// a log line for the popups and sound the UI side provides.
#include "game/state/state_hooks.hpp"

#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "game/state/state_events.hpp"
#include "game/state/warehouse.hpp"

namespace {

StateHooks DefaultHooks() {
    StateHooks h;
    h.信息框_自动销毁 = [](const std::string& text, int seconds) {
        engine::Log("信息框_自动销毁(" + std::to_string(seconds) + ") " + text);
    };
    h.信息框_普通 = [](const std::string& text) { engine::Log("信息框 " + text); };
    h.改变背景大小 = [](int v) { engine::Log("背景音乐大小 " + std::to_string(v)); };
    h.改变音效大小 = [](int v) { engine::Log("音效大小 " + std::to_string(v)); };
    h.显示帧率 = [](bool) {};  // no meter without the UI
    h.对象是否激活 = [](std::string_view path) { return engine::GameObject::FindInWorld(path) != nullptr; };
    h.设置对象激活 = [](std::string_view path, bool active) {
        if (auto* o = engine::GameObject::FindIncludingInactive(path))
            o->SetActive(active);
        else
            engine::Log(std::string(path) + " - 没有获取到这个控件");
    };
    h.发送仓库更新 = [](const Event_仓库更新& e) { engine::Events().Send(e); };
    h.发送所有资源UI刷新 = [] { engine::Events().Send(Event_所有资源UI刷新{}); };
    h.关闭按钮激活失活 = [](bool) {};
    h.退出程序 = [] { engine::RequestQuit(); };
    h.播放背景音乐 = [](const std::string& name) { engine::Log("背景音乐 " + name); };
    h.启动时请求 = [] {};
    h.版本校验请求 = [] {};
    return h;
}

}  // namespace

StateHooks& Hooks() {
    static StateHooks hooks = DefaultHooks();
    return hooks;
}

// Assigns into the existing set, so references obtained earlier stay valid and see the defaults.
void ResetHooks() {
    Hooks() = DefaultHooks();
}
