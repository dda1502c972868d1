// Offline time, red dot and efficiencies of the offline state.
#include "game/state/offline.hpp"

#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/state_hooks.hpp"
#include "game/ui/mod_method.hpp"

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
            存储数据 = engine::save::Load<Zdy_离线管理_存储>(key, Path);
            auto& d = 离线数据;
            ENGINE_SAVE_COPY(GI_OFFLINE_FIELDS, d, 存储数据);
            // Sub64 keeps a damaged time stamp from overflowing. A clock set back gives a negative
            // time, which stays below 300 and leaves the red dot alone.
            d.离线时间 = Sub64(Mod_方法::Fun_获取时间戳(true), d.下线时间戳);
            if (d.离线时间 >= 300) Hooks().设置对象激活(红点路径, true);
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    // Runs with or without a file and after a failed read too, because the efficiencies are not
    // stored.
    Fun_数据初始化();
    Fun_上线后修改数据();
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
