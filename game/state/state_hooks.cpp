// Default behaviour of the state layer's seams: a log line for what a player would see, nothing for
// events and scene lookups (no scene exists until the UI side installs its calls).
#include "game/state/state_hooks.hpp"

#include "engine/platform/log.hpp"

namespace {

StateHooks DefaultHooks() {
    StateHooks h;
    h.信息框_自动销毁 = [](const std::string& text, int seconds) {
        engine::Log("信息框_自动销毁(" + std::to_string(seconds) + ") " + text);
    };
    h.信息框_普通 = [](const std::string& text) { engine::Log("信息框 " + text); };
    h.改变背景大小 = [](int v) { engine::Log("背景音乐大小 " + std::to_string(v)); };
    h.改变音效大小 = [](int v) { engine::Log("音效大小 " + std::to_string(v)); };
    h.对象是否激活 = [](std::string_view) { return false; };
    h.设置对象激活 = [](std::string_view path, bool active) {
        engine::Log(std::string(path) + (active ? " 激活" : " 失活"));
    };
    h.发送仓库更新 = [](const Event_仓库更新&) {};
    h.发送所有资源UI刷新 = [] {};
    h.关闭按钮激活失活 = [](bool) {};
    h.退出程序 = [] { engine::Log("退出程序"); };
    return h;
}

}  // namespace

StateHooks& Hooks() {
    static StateHooks hooks = DefaultHooks();
    return hooks;
}

void ResetHooks() {
    Hooks() = DefaultHooks();
}
