// Galaxy set-up, derived clicker values and persistence of the colonisation state.
#include "game/state/colonization.hpp"

#include <algorithm>
#include <exception>

#include "engine/events/event_bus.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_events.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/statistics.hpp"
#include "game/state/warehouse.hpp"

Date_殖民数据::Date_殖民数据() : Date_数据基类("殖民数据") {
    // The position in this list is the 殖民ID, and its 26 entries must agree with k星系数量, which
    // bounds the stored ID.
    for (char c = 'A'; c <= 'Z'; ++c) List_所有星系.push_back(std::string(1, c) + "星系");
}

void Date_殖民数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            ENGINE_SAVE_COPY(GI_COLONY_FIELDS, 存储数据, 殖民数据);  // what a field the file lacks keeps
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, 存储数据);
            Fun_检查数值(存储数据.已殖民人口, "已殖民人口");
            ENGINE_SAVE_COPY(GI_COLONY_FIELDS, 殖民数据, 存储数据);
            // The levels are brought within their caps before the four calls below derive values
            // from them.
            Fun_最大等级更新();
            Fun_获取点击数据(0);
            Fun_获取暴击数据(0);
            Fun_获取额外数据(0);
            Fun_获取自动点击数据(0);
            // The facilities' caps grow with every galaxy completed: once this record has read
            // whole, they are held to what its galaxies give (a damaged count limits nothing).
            if (!Fun_读取报告(key, report)) {
                const long long done =
                    static_cast<long long>(殖民数据.已循环次数) * k星系数量 + 殖民数据.殖民ID;
                // An ID one past the end needs no special case: pass 0 with ID 26 gives 26, the
                // same as pass 1 with ID 0 after the wrap in Fun_星系配置初始化.
                Date_资源数据::GetInstance().Fun_限制设施等级(done);
            } else {
                Fun_数据异常处理();
            }
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    // Runs on every path, also without a file or after a failed read, because the derived fields
    // are not stored and would otherwise be unset.
    Fun_星系配置初始化(false);
}

void Date_殖民数据::Fun_本地保存() {
    ENGINE_SAVE_COPY(GI_COLONY_FIELDS, 存储数据, 殖民数据);
    engine::save::Save(key, 存储数据, Path);
}

void Date_殖民数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}

void Date_殖民数据::Fun_最大等级更新() {
    auto& d = 殖民数据;
    if (d.暴击等级 >= 100) d.暴击等级 = 100;
    // Overwrites the stored cap, so a save that still holds 200 goes up to 1000. The critical and
    // automatic caps stay as the record has them.
    d.点击最大等级 = k点击最大等级;
    d.额外最大等级 = k额外最大等级;
    // The caps first to what the game gives (the field ranges), then each level to its cap.
    d.点击等级 = std::clamp(d.点击等级, 1, d.点击最大等级);
    d.暴击等级 = std::clamp(d.暴击等级, 1, d.暴击最大等级);
    d.额外等级 = std::clamp(d.额外等级, 1, d.额外最大等级);
    d.自动殖民等级 = std::clamp(d.自动殖民等级, 1, d.自动殖民最大等级);
}

void Date_殖民数据::Fun_星系配置初始化(bool 是否重置) {
    auto& d = 殖民数据;
    if (是否重置) {
        d.殖民ID = Add32(d.殖民ID, 1);
        d.已殖民人口 = LNumber(0);
        d.已殖民次数 = 0;
    }
    const int count = static_cast<int>(List_所有星系.size());
    // Also reached at load with a stored ID of 26: the pass count rises by one and the list starts
    // again at 0.
    if (d.殖民ID >= count) {
        d.已循环次数 = Add32(d.已循环次数, 1);
        d.殖民ID = 0;
    }
    // A negative index can only come from a damaged save; it starts the list again instead of
    // reading outside it.
    if (d.殖民ID < 0) d.殖民ID = 0;
    d.殖民星系 = List_所有星系[d.殖民ID];
    const int i = d.殖民ID;
    const int c1 = Add32(d.已循环次数, 1);
    // The first galaxy of the first pass has 10 planets; index 2 in the second pass has 2 * 30 =
    // 60.
    d.总殖民次数 = Mul32(c1, Add32(Mul32(i, 10), 10));
    // i / 3 is an integer division, so the last factor steps up every three galaxies. Index 3 in
    // the first pass needs 26664 * 4 * 1 * 2 = 213312 per planet.
    d.单次需要殖民的总人口 = LNumber(static_cast<double>(Add32(Mul32(i, 6666), 6666))) *
                             static_cast<double>(i + 1) * static_cast<double>(c1) *
                             static_cast<double>(i / 3 + 1);
    d.提升的等级 = 5;
    d.奖励的能源 = LNumber(static_cast<double>(Mul32(c1, Add32(Mul32(i, 10000), 10000))));
    Fun_获取点击数据(0);
    Fun_获取暴击数据(0);
    Fun_获取额外数据(0);
    Fun_获取自动点击数据(0);
}

// 0 stands for the current level. Another value derives the figures for that level without
// changing the level itself, and a later call with 0 brings the current ones back. The three
// methods below work alike.
void Date_殖民数据::Fun_获取点击数据(int 目标等级) {
    int l = 目标等级 == 0 ? 殖民数据.点击等级 : 目标等级;
    殖民数据.点击效率 = LNumber(static_cast<double>(Mul32(l, 10)));
}

void Date_殖民数据::Fun_获取暴击数据(int 目标等级) {
    殖民数据.暴击几率 = 目标等级 == 0 ? 殖民数据.暴击等级 : 目标等级;
}

void Date_殖民数据::Fun_获取额外数据(int 目标等级) {
    int l = 目标等级 == 0 ? 殖民数据.额外等级 : 目标等级;
    殖民数据.额外殖民 = LNumber(static_cast<double>(Mul32(l, 5)));
}

void Date_殖民数据::Fun_获取自动点击数据(int 目标等级) {
    int l = 目标等级 == 0 ? 殖民数据.自动殖民等级 : 目标等级;
    殖民数据.每秒自动点击次数 = Mul32(l, 5);
}

void Date_殖民数据::Fun_提升所有设施最大等级() {
    Date_资源数据::GetInstance().Fun_提升设施最大等级(殖民数据.提升的等级);
    Hooks().发送所有资源UI刷新();
}

// ---- the clicker's rules ----------------------------------------------------------------------
LNumber Fun_殖民单次收益(const Zdy_殖民数据& 数据) {
    LNumber base = 数据.点击效率;
    // Only the click efficiency is doubled, not the extra: with both levels at 1 a critical click
    // gives 10 * 2 + 5 = 25, a plain one 15.
    if (Mod_方法::Fun_随机概率_单_整(数据.暴击几率)) base = base * 2;
    return base + 数据.额外殖民;
}

殖民完成 Fun_殖民完成检查(Zdy_殖民数据& 数据) {
    殖民完成 done;
    if (!(数据.已殖民人口 >= 数据.单次需要殖民的总人口)) return done;
    done.kind = 殖民完成::星球;
    done.星系名 = 数据.殖民星系;
    数据.已殖民次数 += 1;
    Zdy_统计数据& 统计 = Date_统计数据::GetInstance().统计数据;
    ++统计.殖民星球数;
    if (数据.已殖民次数 >= 数据.总殖民次数) {
        done.kind = 殖民完成::星系;
        ++统计.殖民星系数;
        // Name and reward are copied first, because Fun_星系配置初始化(true) overwrites both with those
        // of the next galaxy when 数据 is the manager's own record.
        std::string galaxy = 数据.殖民星系;
        LNumber reward = 数据.奖励的能源;
        // A success that asks nothing: it closes itself (the celebration plays under it).
        Hooks().信息框_自动销毁(
            TextFormat("恭喜你完成{0}的殖民，各项设施的最大等级已提升，另外获取额外的{1}能源，虽然不是很多……",
                       galaxy, reward),
            6);
        Date_殖民数据::GetInstance().Fun_星系配置初始化(true);
        Date_殖民数据::GetInstance().Fun_提升所有设施最大等级();
        Date_仓库数据::GetInstance().Fun_资源增加("能源", reward);
        engine::Events().Send(Event_UI更新_x{});
    }
    数据.已殖民人口 = LNumber(0);
    return done;
}

殖民批次结果 Fun_殖民批次(int 点击次数) {
    Zdy_殖民数据& 数据 = Date_殖民数据::GetInstance().殖民数据;
    Date_仓库数据& 仓库 = Date_仓库数据::GetInstance();
    殖民批次结果 r;
    r.总殖民 = LNumber(0);
    // Reading the cost once holds for the whole batch: it depends on the click level alone, which
    // finishing a galaxy does not change.
    const LNumber cost = 数据.点击效率;
    for (int i = 0; i < 点击次数; ++i) {
        LNumber gain = Fun_殖民单次收益(数据);
        if (!仓库.Fun_是否拥有这么多资源("仿生人", cost, false)) return r;
        r.总殖民 += gain;
        数据.已殖民人口 += gain;
        // Join keeps the greater result, so a galaxy finished early in the batch is still reported
        // when a later click finishes only a planet.
        r.完成.Join(Fun_殖民完成检查(数据));
    }
    r.完整 = true;
    // Five clicks at a cost of 10 are charged 50. A count of zero or less skips the loop and costs
    // nothing, yet the batch counts as complete.
    r.总消耗 = cost * static_cast<double>(点击次数 > 0 ? 点击次数 : 0);
    仓库.Fun_资源减少("仿生人", r.总消耗);
    return r;
}
