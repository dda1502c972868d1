// The rolling daily reset.
#include "game/state/daily_reset.hpp"

#include <exception>

#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/ad_data.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/resources.hpp"

// Keeps one start stamp; loading and each economy second compare it with the clock, and a reset
// clears two other managers, then restamps.
Date_每日重置::Date_每日重置() : Date_数据基类("一日刷新") {}

void Date_每日重置::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            // Loading into a copy leaves the live record untouched if LoadInto throws.
            Zdy_每日重置 read = 每日重置;
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, read);
            每日重置 = read;
            if (Fun_读取报告(key, report)) Fun_数据异常处理();
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    // Needs the advert and resource managers loaded already, hence this manager's last place in
    // DataManagers().
    Fun_查看是否可以重置();
}

void Date_每日重置::Fun_查看是否可以重置() {
    if (每日重置.今日第一次启动时间戳 > 0) {
        std::int64_t now = Mod_方法::Fun_获取时间戳(true);
        std::int64_t elapsed = Sub64(now, 每日重置.今日第一次启动时间戳);
        每日重置.剩余时间 = Wrap32(Sub64(86400, elapsed));
        // At 86400 elapsed the countdown is 0 but the day still holds; 86401 resets.
        if (elapsed < 86401) return;
    }
    Fun_凌晨重置();
    // Counts from now, not old start plus 86400, so several missed days give one reset.
    每日重置.今日第一次启动时间戳 = Mod_方法::Fun_获取时间戳(true);
}

void Date_每日重置::Fun_凌晨重置() {
    engine::Log("凌晨重置数据");
    Date_广告数据::GetInstance().Fun_每隔24小时重置数据();
    Date_资源数据::GetInstance().Fun_每隔24小时重置数据();
}

void Date_每日重置::Fun_本地保存() {
    engine::save::Save(key, 每日重置, Path);
}

void Date_每日重置::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}
