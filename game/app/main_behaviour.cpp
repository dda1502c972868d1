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
#include "game/services/mod_method.hpp"
#include "game/state/global_data.hpp"
#include "game/state/managers.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/statistics.hpp"

void Main::Register() {
    engine::RegisterComponentType<Main>("Main");
}

namespace {
bool g_换入后重置 = false;  // the next Awake starts from reset managers (set by Fun_换入存档)
}

void Main::Awake() {
    engine::KeepAwake(true);
    if (g_换入后重置) {
        g_换入后重置 = false;
        Fun_重置所有管理器();
    }
    Fun_加载数据();
    Fun_启动备份(Mod_方法::Fun_获取时间戳(true));  // a start keeps what it began from, when new
    Fun_自动存档();
}

bool Main::Fun_换入存档(const Zdy_存档集& 存档, std::string* 错误) {
    auto& global = Date_全局数据::GetInstance();
    if (错误) 错误->clear();
    if (!global.G_保存存档) {
        engine::Log("存档切换: saving is off");
        return false;
    }
    Fun_存储数据();
    global.G_保存存档 = false;  // nothing may write the old progress over the new files
    try {
        Fun_替换存档(存档, Mod_方法::Fun_获取时间戳(true));
    } catch (const Zdy_切换被拒& e) {
        global.G_保存存档 = true;
        if (错误) *错误 = e.what();
        return false;
    } catch (const std::exception& e) {
        global.G_保存存档 = true;
        engine::Log(e.what());
        return false;
    }
    g_换入后重置 = true;
    engine::LoadScene("Game");
    return true;
}

void Main::OnApplicationPause(bool pauseStatus) {
    // The seconds the economy runs from here until the resume count as produced in the background.
    Date_统计数据::GetInstance().在后台 = pauseStatus;
    if (!pauseStatus) return;
    Fun_存储数据();
    Fun_等待存档写完();  // a paused app may be ended without warning
}

void Main::Fun_等待存档写完() {
    if (!engine::save::WaitForWrites(std::chrono::seconds(5)))
        engine::Log("存档写入未完成: 磁盘 5 秒内没有应答, 不再等待 (磁盘上每个存档仍是完整的旧版或新版)");
}

void Main::Fun_自动存档() {
    engine::Owner owner = engine::OwnerWhileAlive(gameObject());
    engine::timers::RepeatForever(owner, 自动存档间隔, [] {
        // The statistics change every second; the autosave writes them every
        // k统计存档间隔 seconds of play, every other save-all as they are.
        auto& 统计 = Date_统计数据::GetInstance();
        统计.定时存档中 = true;
        const bool saved = Fun_存储数据();
        统计.定时存档中 = false;
        // A backup reads every file from the disk: while the writer is still behind (a slow or
        // failing disk) it waits for a later autosave instead of holding up the frame.
        if (saved && engine::save::WaitForWrites(std::chrono::milliseconds(0)))
            Fun_定时备份(Mod_方法::Fun_获取时间戳(true));
    });
    engine::timers::RepeatForever(owner, 1, [] { Fun_检查存档写入(); });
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

bool Main::Fun_存储数据() {
    const bool ok = SaveAllData();
    Fcm::Fun_补写标识();  // the installation identifier never changes, also when its file went
    return ok;
}

void Main::Fun_清除存档(bool 是否退出) {
    ClearSaveFiles(是否退出);
}
