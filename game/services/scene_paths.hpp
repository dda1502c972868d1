// The scene paths the code addresses, named once. Pages and the tab bar sit under 游戏首页, every
// floating window under 窗口大全 (both in assets/Scenes/Game.json); popups go to the System layer.
#pragma once

namespace scene_path {

inline constexpr const char* 游戏首页 = "Canvas/Bot/游戏首页";  // the container of every page
inline constexpr const char* 窗口大全 = "Canvas/Bot/游戏首页/窗口大全";
inline constexpr const char* 系统层 = "Canvas/System";

inline constexpr const char* 殖民页面 = "Canvas/Bot/游戏首页/殖民页面";

inline constexpr const char* 一键升级窗口 = "Canvas/Bot/游戏首页/窗口大全/一键升级窗口";
inline constexpr const char* 我是肝帝 = "Canvas/Bot/游戏首页/窗口大全/我是肝帝";
inline constexpr const char* 双倍效率 = "Canvas/Bot/游戏首页/窗口大全/双倍效率";
inline constexpr const char* 殖民功能 = "Canvas/Bot/游戏首页/窗口大全/殖民功能";
inline constexpr const char* 设置窗口 = "Canvas/Bot/游戏首页/窗口大全/设置窗口";
inline constexpr const char* 版本校验 = "Canvas/Bot/游戏首页/窗口大全/版本校验";
inline constexpr const char* 离线资源 = "Canvas/Bot/游戏首页/窗口大全/离线资源";
inline constexpr const char* 购买窗口 = "Canvas/Bot/游戏首页/窗口大全/星际商店/悬浮窗口模板/内容/购买窗口";
inline constexpr const char* 出售窗口 = "Canvas/Bot/游戏首页/窗口大全/星际商店/悬浮窗口模板/内容/出售窗口";

// The red dots of the home tab's feature buttons.
inline constexpr const char* 掠夺红点 = "Canvas/Bot/游戏首页/窗口页面/范围/Button_星际掠夺/Image_红点";
inline constexpr const char* 离线红点 = "Canvas/Bot/游戏首页/窗口页面/范围/Button_离线资源/Image_红点";

}  // namespace scene_path
