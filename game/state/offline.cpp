// Offline time, red dot and efficiencies of the offline state.
#include "game/state/offline.hpp"

#include <algorithm>
#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/state_hooks.hpp"

namespace {
// L × (L / 2 + 1) × factor in 32-bit arithmetic.
LNumber 效率(int l, int factor) {
    // l / 2 is an integer division, so the efficiency steps up unevenly: level 5 with factor 6
    // gives 5 × (2 + 1) × 6 = 90.
    return LNumber(static_cast<double>(Mul32(l, l / 2 + 1, factor)));
}
}  // namespace

Date_离线管理::Date_离线管理() : Date_数据基类("离线数据") {}

void Date_离线管理::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            auto& d = 离线数据;
            ENGINE_SAVE_COPY(GI_OFFLINE_FIELDS, 存储数据, d);  // what a field the file lacks keeps
            // A stamp the file cannot give counts no time away (not the whole time since 1970).
            存储数据.下线时间戳 = Mod_方法::Fun_获取时间戳(true);
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, 存储数据);
            for (const LNumber* v : {&存储数据.待领取能源, &存储数据.待领取粮食, &存储数据.待领取仿生人})
                Fun_检查数值(*v, "待领取");
            ENGINE_SAVE_COPY(GI_OFFLINE_FIELDS, d, 存储数据);
            d.离线时间 = Sub64(Mod_方法::Fun_获取时间戳(true), d.下线时间戳);
            if (Fun_读取报告(key, report)) Fun_数据异常处理();
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    Fun_数据初始化();
    Fun_上线后修改数据();
    Fun_计算待领取();
    if (离线数据.待领取时间 > 0) Hooks().设置对象激活(红点路径, true);
}

void Date_离线管理::Fun_计算待领取() {
    auto& d = 离线数据;
    if (d.待领取时间 <= 0) {  // nothing carried: no amounts either
        d.待领取时间 = 0;
        d.待领取能源 = d.待领取粮食 = d.待领取仿生人 = LNumber(0);
    }
    // The time away now counts as it always did (nothing under five minutes), added to a reward
    // still unclaimed from the run before, twelve hours at most in all.
    const std::int64_t away = d.离线时间 >= k离线最短时间 ? d.离线时间 : 0;
    const std::int64_t extra = std::min(away, k离线最长时间 - d.待领取时间);
    if (extra <= 0) return;
    const double t = static_cast<double>(extra);
    d.待领取时间 += extra;
    d.待领取能源 = d.待领取能源 + d.能源效率 * t;
    d.待领取粮食 = d.待领取粮食 + LNumber::Fun_返回整数(d.粮食效率 * t / 2);
    d.待领取仿生人 = d.待领取仿生人 + LNumber::Fun_返回整数(d.人口效率 * t / 4);
}

void Date_离线管理::Fun_领取完成() {
    auto& d = 离线数据;
    d.待领取时间 = 0;
    d.待领取能源 = d.待领取粮食 = d.待领取仿生人 = LNumber(0);
}

void Date_离线管理::Fun_数据初始化() {
    Fun_获取能源效率();
    Fun_获取粮食效率();
    Fun_获取人口效率();
}

// Replaces whatever caps were loaded, so this must follow the copy from the file.
void Date_离线管理::Fun_上线后修改数据() {
    离线数据.能源最大等级 = 1000;
    离线数据.粮食最大等级 = 1000;
    离线数据.人口最大等级 = 1000;
}

void Date_离线管理::Fun_获取能源效率() {
    离线数据.能源效率 = 效率(离线数据.能源等级, 6);
}
void Date_离线管理::Fun_获取粮食效率() {
    离线数据.粮食效率 = 效率(离线数据.粮食等级, 4);
}
void Date_离线管理::Fun_获取人口效率() {
    离线数据.人口效率 = 效率(离线数据.人口等级, 2);
}

void Date_离线管理::Fun_本地保存() {
    ENGINE_SAVE_COPY(GI_OFFLINE_FIELDS, 存储数据, 离线数据);
    // Stamped after the copy, which would otherwise put back the old time. Only the stored record
    // changes; the live one keeps the time that was loaded.
    存储数据.下线时间戳 = Mod_方法::Fun_获取时间戳(true);
    engine::save::Save(key, 存储数据, Path);
}

void Date_离线管理::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
