// The home page's feature buttons and its red dots.
#include "game/home/window_page.hpp"

#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/offline.hpp"
#include "game/state/plunder.hpp"
#include "game/ui/popups.hpp"

bool Fun_激活对象(const std::string& path) {
    engine::GameObject* go = engine::GameObject::FindIncludingInactive(path);
    if (!go) {
        engine::Log(
            path +
            " - 没有找到这个对象（场景里没有这条路径；检查 game/services/scene_paths.hpp 和场景文件）");
        return false;
    }
    go->SetActive(true);
    return true;
}

void 窗口页面::Start() {
    if (Date_掠夺数据::GetInstance().掠夺数据.是否在掠夺) Fun_激活对象(掠夺红点);
    // Welcome back: after the offline threshold the earnings window opens by itself, so the time
    // away is always shown and can never be lost by not opening the window before quitting.
    // A reward pending (counted at load, or left unclaimed by the run before) opens the window.
    if (Date_离线管理::GetInstance().离线数据.待领取时间 > 0) Fun_激活对象(scene_path::离线资源);
}

void 窗口页面::OnClick(const std::string& btnName) {
    Mod_ui基类::OnClick(btnName);
    const std::string windows = std::string(scene_path::窗口大全) + "/";
    if (btnName == "Button_星际掠夺") {
        Fun_激活对象(windows + "星际掠夺");
    } else if (btnName == "Button_星际商店") {
        Fun_激活对象(windows + "星际商店");
    } else if (btnName == "Button_抽奖轮盘") {
        Fun_激活对象(windows + "轮盘抽奖");
    } else if (btnName == "Button_离线资源") {
        Fun_激活对象(windows + "离线资源");
    } else if (btnName == "Button_统计") {
        Fun_激活对象(windows + "统计");
    } else if (btnName == "Button_攻城掠地") {
        Mod_信息框::GetInstance().Fun_信息框_普通(攻城掠地提示, true, false);
    }
}
