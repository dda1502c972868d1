// Loading and saving the statistics, and the counters the rules call.
#include "game/state/statistics.hpp"

#include <exception>

#include "engine/save/save.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/repair.hpp"

Date_统计数据::Date_统计数据() : Date_数据基类("统计数据") {
    Path = "设置数据.qdat";  // a record of the settings' file, not a file of its own
}

void Date_统计数据::Fun_本地读取() {
    // Damage here only logs and keeps the damaged copy (no repair box): the statistics are the
    // player's record, nothing of the game depends on them. A file the settings cannot read either
    // has had its box from the settings' load.
    已存秒_ = -1;
    for (Zdy_产出和& u : 未并入_) u = Zdy_产出和{};
    try {
        if (engine::save::FileExists(Path) && engine::save::KeyExists(key, Path)) {
            Fun_读取报告(key, engine::save::LoadInto(key, Path, 统计数据), Path);
            for (int k = 0; k < 3; ++k) {
                Fun_检查数值(统计数据.*k累计生产[k], "累计生产");
                Fun_检查数值(统计数据.*k最大库存[k], "最大库存");
            }
            Fun_检查数值(统计数据.最大奖金, "最大奖金");
        }
    } catch (const std::exception& e) {
        统计数据 = Zdy_统计数据{};  // only the statistics start again
        Fun_记录读取错误(key, e);
    }
    if (统计数据.首次启动时间戳 == 0) 统计数据.首次启动时间戳 = Mod_方法::Fun_获取时间戳(true);
}

void Date_统计数据::Fun_本地保存() {
    // The record changes every second of play; an autosave (every ten seconds) writes it every
    // k统计存档间隔 seconds of play, which spares a file write and the record's conversion at the
    // other autosaves. Between two writes the file's cached form keeps the record last written, so
    // a save of the settings beside it keeps it too.
    const std::int64_t 秒 = 统计数据.前台时间 + 统计数据.后台时间;
    if (定时存档中 && 已存秒_ >= 0 && 秒 >= 已存秒_ && 秒 - 已存秒_ < k统计存档间隔) return;
    engine::save::Save(key, Fun_数据(), Path);  // an unchanged record writes nothing
    已存秒_ = 秒;
}

void Date_统计数据::Fun_记抽奖(int 次数, const LNumber& 奖金) {
    统计数据.抽奖次数 += 次数 > 0 ? 次数 : 0;
    if (奖金 > 统计数据.最大奖金) 统计数据.最大奖金 = 奖金;
}

void Zdy_产出和::加其余(const LNumber& v) {
    其余 += v;
}

LNumber Zdy_产出和::合计() const {
    if (!有) return 其余;
    return 其余.isZero() ? LNumber(系数, 量级) : LNumber(系数, 量级) + 其余;
}

void Date_统计数据::Fun_记基础资源(const Zdy_产出和 (&产出)[3], const LNumber* const (&库存)[3]) {
    for (int k = 0; k < 3; ++k) {
        if (const Zdy_产出和& p = 产出[k]; p.有) {
            Zdy_产出和& u = 未并入_[k];
            if (u.有 && u.量级 != p.量级) Fun_并入产出();  // the amounts moved to another magnitude
            if (!u.有) u = Zdy_产出和{0, p.量级, true, {}};
            u.系数 += p.系数;
            if (!p.其余.isZero()) u.加其余(p.其余);
        }
        if (库存[k]) Fun_记库存(k, *库存[k]);
    }
}

void Date_统计数据::Fun_并入产出() {
    for (int k = 0; k < 3; ++k) {
        if (!未并入_[k].有) continue;
        Fun_记生产(k, 未并入_[k].合计());
        未并入_[k] = Zdy_产出和{};
    }
}
