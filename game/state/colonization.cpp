// Galaxy set-up, derived clicker values and persistence of the colonisation state.
#include "game/state/colonization.hpp"

#include <algorithm>
#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_hooks.hpp"

// The names are built here, before any load, because the set-up indexes this list by 殖民ID and the
// backup list reads it too; both need it non-empty.
Date_殖民数据::Date_殖民数据() : Date_数据基类("殖民数据") {
    for (char c = 'A'; c <= 'Z'; ++c) List_所有星系.push_back(std::string(1, c) + "星系");
}

void Date_殖民数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            存储数据 = engine::save::Load<Zdy_殖民数据_存储>(key, Path);
            Fun_检查数值(存储数据.已殖民人口, "已殖民人口");
            // Only the stored fields are copied; the derived ones are computed again from them
            // below.
            ENGINE_SAVE_COPY(GI_COLONY_FIELDS, 殖民数据, 存储数据);
            // Counted against small totals; a damaged count is held far from int's ends.
            殖民数据.已殖民次数 = std::clamp(殖民数据.已殖民次数, 0, 1000000000);
            Fun_最大等级更新();
            Fun_获取点击数据(0);
            Fun_获取暴击数据(0);
            Fun_获取额外数据(0);
            Fun_获取自动点击数据(0);
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    // Runs after a load, after a failed load and when there is no file, so the derived fields are
    // filled in each case. False keeps the current galaxy.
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
    // The level is used directly as a percentage, so it stops at 100.
    if (殖民数据.暴击等级 >= 100) 殖民数据.暴击等级 = 100;
    殖民数据.点击最大等级 = 1000;
    殖民数据.额外最大等级 = 1000;
}

void Date_殖民数据::Fun_星系配置初始化(bool 是否重置) {
    auto& d = 殖民数据;
    if (是否重置) {
        // Advancing comes before the range check so that the last galaxy wraps: 25 becomes 26,
        // which adds a completed pass and returns to 0.
        d.殖民ID = Add32(d.殖民ID, 1);
        d.已殖民人口 = LNumber(0);
        d.已殖民次数 = 0;
    }
    const int count = static_cast<int>(List_所有星系.size());
    if (d.殖民ID >= count) {
        d.已循环次数 = Add32(d.已循环次数, 1);
        d.殖民ID = 0;
    }
    // A negative index can only come from a damaged save; it starts the list again instead of
    // reading outside it.
    if (d.殖民ID < 0) d.殖民ID = 0;
    d.殖民星系 = List_所有星系[d.殖民ID];
    const int i = d.殖民ID;
    // Passes count from 1 here. For index 4 after one completed pass, c1 is 2: 2 × 50 = 100
    // planets, 33330 × 5 × 2 × 2 = 666600 people per planet and 2 × 50000 = 100000 energy. The
    // last population factor uses integer division, so it rises every third galaxy.
    const int c1 = Add32(d.已循环次数, 1);
    d.总殖民次数 = Mul32(c1, Add32(Mul32(i, 10), 10));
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

// 0 stands for the current level; another value computes the result for that level, 70 for level
// 7. Both write the same field, so a call with 0 is needed to return to the current level's value.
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

// Like the other three, 0 means the current level; level 3 gives 15 clicks a second.
void Date_殖民数据::Fun_获取自动点击数据(int 目标等级) {
    int l = 目标等级 == 0 ? 殖民数据.自动殖民等级 : 目标等级;
    殖民数据.每秒自动点击次数 = Mul32(l, 5);
}

void Date_殖民数据::Fun_提升所有设施最大等级() {
    // The amount is set by Fun_星系配置初始化, which must have run before. The refresh follows so that
    // the pages are asked to redraw after the caps have changed.
    Date_资源数据::GetInstance().Fun_提升设施最大等级(殖民数据.提升的等级);
    Hooks().发送所有资源UI刷新();
}
