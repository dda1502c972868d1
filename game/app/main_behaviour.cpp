// Start-up, autosave, pause and quit of a run; load-all, save-all and clearing the save.
#include "game/app/main_behaviour.hpp"

#include <chrono>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "engine/time/timers.hpp"
#include "game/app/fcm.hpp"
#include "game/state/managers.hpp"
#include "game/state/state_hooks.hpp"

void Main::Register() {
    engine::RegisterComponentType<Main>("Main");
}

void Main::Awake() {
    engine::KeepAwake(true);
    Fun_加载数据();
    Fun_自动存档();
}

void Main::OnApplicationPause(bool pauseStatus) {
    if (!pauseStatus) return;
    Fun_存储数据();
    Fun_等待存档写完();  // a paused app may be ended without warning
}

void Main::Fun_等待存档写完() {
    if (!engine::save::WaitForWrites(std::chrono::seconds(5)))
        engine::Log("存档写入未完成: 磁盘 5 秒内没有应答, 不再等待 (磁盘上每个存档仍是完整的旧版或新版)");
}

void Main::Fun_自动存档() {
    engine::timers::RepeatForever(engine::OwnerWhileAlive(gameObject()), 自动存档间隔,
                                  [] { Fun_存储数据(); });
}

void Main::Fun_初始界面加载() {
    Hooks().播放背景音乐("休闲游戏背景音乐");
    engine::Owner owner = engine::OwnerWhileAlive(gameObject());
    engine::timers::Delay(owner, 请求延迟, [] { Hooks().启动时请求(); });
    engine::timers::RepeatForever(owner, 版本校验间隔, [] { Hooks().版本校验请求(); });
}

void Main::Fun_加载数据() {
    LoadAllData();
}

void Main::Fun_存储数据() {
    SaveAllData();
    Fcm::Fun_补写标识();  // the installation identifier never changes, also when its file went
}

void Main::Fun_清除存档(bool 是否退出) {
    ClearSaveFiles(是否退出);
}
