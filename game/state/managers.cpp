// The managers' list and the load-all, save-all and clear that walk it.
#include "game/state/managers.hpp"

#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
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
#include "game/state/statistics.hpp"
#include "game/state/version_check.hpp"
#include "game/state/warehouse.hpp"

namespace {

template <class T>
DataManager Entry(std::string_view name, std::string_view file, std::vector<std::string_view> keys,
                  bool keptByClear = false, std::string_view since = {}) {
    return {name,
            file,
            std::move(keys),
            keptByClear,
            [] { T::GetInstance().Fun_本地读取(); },
            [] { T::GetInstance().Fun_本地保存(); },
            [] { T::GetInstance() = T(); },
            since};
}

// Shown when a save-all could not write some files: the game goes on, and those files keep what
// they last held.
constexpr std::string_view k存档失败提示 =
    "存档<color=red>{0}</color>保存失败，请检查存档位置是否还有空间、是否可以写入，其余存档已正常保存。";
constexpr int k存档失败提示时间 = 10;
constexpr std::string_view k存档缓慢提示 =
    "存档写入很慢：磁盘可能已满或出现了故障，{0} 之后的进度还没有保存到磁盘。请检查存档所在的磁盘，"
    "游戏会继续尝试保存。";

std::int64_t g_最后存档完成 = 0;  // see Fun_最后存档完成时间
bool g_已提示缓慢 = false;

}  // namespace

const std::vector<DataManager>& DataManagers() {
    static const std::vector<DataManager> list = {
        Entry<Date_版本校验>("版本校验", "版本校验.qdat", {"版本校验"}, true),
        Entry<Date_离线管理>("离线管理", "离线数据.qdat", {"离线数据"}),
        Entry<Date_广告数据>("广告数据", "广告数据.qdat", {"广告数据"}),
        Entry<Date_仓库数据>("仓库数据", "库存数据.qdat", {"库存数据"}),
        Entry<Date_资源数据>("资源数据", "资源数据.qdat", {"资源数据", "肝帝数据", "广告数据"}),
        Entry<Date_殖民数据>("殖民数据", "殖民数据.qdat", {"殖民数据"}),
        Entry<Date_掠夺数据>("掠夺数据", "星际掠夺.qdat", {"星际掠夺"}),
        Entry<Date_抽奖数据>("抽奖数据", "抽奖数据.qdat", {"抽奖数据"}),
        // The statistics are a record of the settings' file: one entry loads, saves and resets both.
        DataManager{"设置数据",
                    "设置数据.qdat",
                    {"设置数据", "统计数据"},
                    false,
                    [] {
                        Date_设置数据::GetInstance().Fun_本地读取();
                        Date_统计数据::GetInstance().Fun_本地读取();
                    },
                    [] {
                        Date_设置数据::GetInstance().Fun_本地保存();
                        Date_统计数据::GetInstance().Fun_本地保存();
                    },
                    [] {
                        Date_设置数据::GetInstance() = Date_设置数据();
                        Date_统计数据::GetInstance() = Date_统计数据();
                    }},
        Entry<Date_每日重置>("每日重置", "一日刷新.qdat", {"一日刷新"}),
    };
    return list;
}

void LoadAllData() {
    // A switch of the whole save (a restored backup, an import) cut short by a crash is finished,
    // or undone when it never got to its point of no return, before anything reads a file.
    try {
        if (engine::save::RecoverReplace()) engine::Log("存档切换：上次未完成的切换已处理");
    } catch (const std::exception& e) {
        engine::Log(std::string("存档切换失败: ") + e.what());
    }
    for (const DataManager& m : DataManagers()) m.load();
    g_最后存档完成 = Mod_方法::Fun_获取时间戳(true);
}

std::int64_t Fun_最后存档完成时间() {
    return g_最后存档完成;
}

std::string Fun_最后存档完成文本() {
    std::time_t t = static_cast<std::time_t>(g_最后存档完成);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

void Fun_检查存档写入(std::chrono::steady_clock::time_point now) {
    const auto since = engine::save::UnwrittenSince();
    if (!since) {
        g_已提示缓慢 = false;
        return;
    }
    if (g_已提示缓慢 || now - *since < std::chrono::seconds(k存档缓慢秒数)) return;
    g_已提示缓慢 = true;
    engine::Log("存档写入缓慢: " + std::to_string(k存档缓慢秒数) + " 秒内没有写完");
    Hooks().信息框_普通(TextFormat(k存档缓慢提示, Fun_最后存档完成文本()));
}

bool SaveAllData() {
    if (!Date_全局数据::GetInstance().G_保存存档) return false;
    // The box names the files as the save folder shows them ("库存数据.qdat"), not the managers:
    // those whose save threw here, and those the save library's writer thread could not put on
    // disk, which it reports when the batch is done.
    auto failed = std::make_shared<std::string>();  // "、"-separated
    const std::int64_t started = Mod_方法::Fun_获取时间戳(true);
    auto add = [failed](const std::string& file) {
        if (failed->find(file) == std::string::npos) *failed += failed->empty() ? file : "、" + file;
    };
    // One folder sync for the whole save-all; the report runs on the main thread once every file
    // is written (at once when the library does its own disk steps).
    engine::save::SaveBatch batch(
        [failed, add, started](const std::vector<engine::save::WriteFailure>& late) {
            for (const auto& f : late) {
                engine::Log("存档失败: " + f.file + ": " + f.error);
                add(f.file);
            }
            // The player hears of it once, not at every autosave; a save-all that fully succeeds again
            // re-arms the notice for the next failure.
            static bool told = false;
            if (failed->empty()) {
                // Everything this save-all held is on disk.
                if (started > g_最后存档完成) g_最后存档完成 = started;
                told = false;
            } else if (!told) {
                told = true;
                Hooks().信息框_自动销毁(TextFormat(k存档失败提示, *failed), k存档失败提示时间);
            }
        });
    // Each manager is saved on its own: one file that cannot be written (a full disk, a folder in
    // its place) is logged and keeps its previous contents, and the managers after it still save.
    for (const DataManager& m : DataManagers()) {
        try {
            m.save();
        } catch (const engine::save::SaveUnreadable& e) {
            // Its file could not be read at start and is kept as it is; the repair box said so.
            engine::Log("存档未覆盖: " + std::string(m.file) + ": " + e.what());
        } catch (const std::exception& e) {
            const std::string file(m.file);
            engine::Log("存档失败: " + file + ": " + e.what());
            add(file);
        }
    }
    // True when no manager failed here; what the writer thread fails at comes later, to the box.
    return failed->empty();
}

void ClearSaveFiles(bool 是否退出) {
    if (是否退出) Date_全局数据::GetInstance().G_保存存档 = false;
    // A clear-and-quit that stopped half way would leave the game running with saving switched off,
    // and the version gate at start-up would leave the load-all unfinished.
    for (const DataManager& m : DataManagers()) {
        if (m.keptByClear) continue;
        try {
            engine::save::DeleteFile(m.file);
        } catch (const std::exception& e) {
            engine::Log(std::string("清除存档失败: ") + e.what());
        }
    }
    if (是否退出) Hooks().退出程序();
}
