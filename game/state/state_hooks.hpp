// Seams between the data managers and the parts of the game that are not state: popups, sound,
// scene objects, the event bus, quitting and the server requests. The defaults use the engine
// directly where it has the service (scene lookups, the event bus, the quit request) and write a
// log line for what the UI side provides (popups, sound); the UI and online-services code installs
// the real calls at start-up by assigning these members.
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
    // The settings' frame-rate option, passed to the frame-rate meter when the settings load or change.
    std::function<void(bool shown)> 显示帧率;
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
    // Starts the looping background music of that name.
    std::function<void(const std::string& name)> 播放背景音乐;
    // The server requests of a run: version, update log and announcement together (two seconds
    // after the first frame), and the version request alone (every 300 seconds).
    std::function<void()> 启动时请求;
    std::function<void()> 版本校验请求;
};

// The one set of hooks; starts with the defaults.
StateHooks& Hooks();
// Puts every hook back to its default (tests call this between cases).
void ResetHooks();
