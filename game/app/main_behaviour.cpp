// Start-up, autosave, pause and quit of a run; load-all, save-all and clearing the save.
#include "game/app/main_behaviour.hpp"

#include <exception>
#include <string>

#include "engine/core/game_object.hpp"
#include "engine/core/scene.hpp"
#include "engine/platform/app_info.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "engine/time/timers.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/global_data.hpp"
#include "game/state/lottery.hpp"
#include "game/state/offline.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/settings.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/version_check.hpp"
#include "game/state/warehouse.hpp"

void Main::Register() {
    engine::RegisterComponentType<Main>("Main");
}

void Main::Awake() {
    engine::KeepAwake(true);
    Fun_加载数据();
    Fun_自动存档();
}

void Main::OnApplicationPause(bool pauseStatus) {
    if (pauseStatus) Fun_存储数据();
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
    Date_版本校验::GetInstance().Fun_本地读取();
    Date_离线管理::GetInstance().Fun_本地读取();
    Date_广告数据::GetInstance().Fun_本地读取();
    Date_仓库数据::GetInstance().Fun_本地读取();
    Date_资源数据::GetInstance().Fun_本地读取();
    Date_殖民数据::GetInstance().Fun_本地读取();
    Date_掠夺数据::GetInstance().Fun_本地读取();
    Date_抽奖数据::GetInstance().Fun_本地读取();
    Date_设置数据::GetInstance().Fun_本地读取();
    Date_每日重置::GetInstance().Fun_本地读取();
}

namespace {
// Shown when a save-all could not write some files: the game goes on, and those files keep what
// they last held.
constexpr std::string_view k存档失败提示 =
    "存档<color=red>{0}</color>保存失败，请检查存档位置是否还有空间、是否可以写入，其余存档已正常保存。";
constexpr int k存档失败提示时间 = 10;
}  // namespace

void Main::Fun_存储数据() {
    if (!Date_全局数据::GetInstance().G_保存存档) return;
    engine::save::SaveBatch batch;  // one folder sync for the whole save-all
    // Each manager is saved on its own: one file that cannot be written (a full disk, a folder in
    // its place) is logged and keeps its previous contents, and the managers after it still save.
    // The box names the files as the save folder shows them ("库存数据.qdat"), not the managers.
    std::string failed;  // the files that could not be written, "、"-separated
    auto save = [&failed](auto& manager) {
        try {
            manager.Fun_本地保存();
        } catch (const std::exception& e) {
            engine::Log("存档失败: " + manager.Path + ": " + e.what());
            failed += failed.empty() ? manager.Path : "、" + manager.Path;
        }
    };
    save(Date_版本校验::GetInstance());
    save(Date_离线管理::GetInstance());
    save(Date_广告数据::GetInstance());
    save(Date_仓库数据::GetInstance());
    save(Date_资源数据::GetInstance());
    save(Date_殖民数据::GetInstance());
    save(Date_掠夺数据::GetInstance());
    save(Date_抽奖数据::GetInstance());
    save(Date_设置数据::GetInstance());
    save(Date_每日重置::GetInstance());
    // The player hears of it once, not at every autosave; a save-all that fully succeeds again
    // re-arms the notice for the next failure.
    static bool told = false;
    if (failed.empty()) {
        told = false;
    } else if (!told) {
        told = true;
        Hooks().信息框_自动销毁(TextFormat(k存档失败提示, failed), k存档失败提示时间);
    }
}

void Main::Fun_清除存档(bool 是否退出) {
    if (是否退出) Date_全局数据::GetInstance().G_保存存档 = false;
    // A file that cannot be deleted is logged and the others still go: a clear-and-quit that
    // stopped half way would leave the game running with saving switched off, and the version gate
    // at start-up would leave the load-all unfinished.
    for (const std::string* path : {&Date_离线管理::GetInstance().Path, &Date_广告数据::GetInstance().Path,
                                    &Date_仓库数据::GetInstance().Path, &Date_资源数据::GetInstance().Path,
                                    &Date_殖民数据::GetInstance().Path, &Date_掠夺数据::GetInstance().Path,
                                    &Date_抽奖数据::GetInstance().Path, &Date_设置数据::GetInstance().Path,
                                    &Date_每日重置::GetInstance().Path}) {
        try {
            engine::save::DeleteFile(*path);
        } catch (const std::exception& e) {
            engine::Log(std::string("清除存档失败: ") + e.what());
        }
    }
    if (是否退出) Hooks().退出程序();
}
