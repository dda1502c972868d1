// Seams between the data managers and the parts of the game that are not state: popups, sound,
// scene objects, the event bus and quitting. The defaults write a log line (or do nothing for
// events), so the managers run and are tested without a scene; the UI side installs the real
// calls at start-up by assigning these members.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct Event_仓库更新;

struct StateHooks {
    // Self-closing information box: text (rich text allowed) and its countdown in seconds.
    std::function<void(const std::string& text, int seconds)> 信息框_自动销毁;
    // Ordinary information box (first-line indent on, centring off).
    std::function<void(const std::string& text)> 信息框_普通;
    // Volumes of the sound service, passed unchanged.
    std::function<void(int volume)> 改变背景大小;
    std::function<void(int volume)> 改变音效大小;
    // True when the scene object at `path` exists and is active in the hierarchy.
    std::function<bool(std::string_view path)> 对象是否激活;
    // Activates or deactivates the scene object at `path` (a missing object is ignored).
    std::function<void(std::string_view path, bool active)> 设置对象激活;
    // Event bus deliveries of the state layer.
    std::function<void(const Event_仓库更新& event)> 发送仓库更新;
    std::function<void()> 发送所有资源UI刷新;
    // Locks (false) or unlocks (true) the registered close buttons of floating windows.
    std::function<void(bool interactable)> 关闭按钮激活失活;
    // Asks the application to quit.
    std::function<void()> 退出程序;
};

// The one set of hooks; starts with the defaults.
StateHooks& Hooks();
// Puts every hook back to its default (tests call this between cases).
void ResetHooks();
