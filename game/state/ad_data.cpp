// Persistence and daily reset of the advert counters.
#include "game/state/ad_data.hpp"

#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/repair.hpp"

Date_广告数据::Date_广告数据() : Date_数据基类("广告数据") {}

void Date_广告数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            // The advert keys are the features' own and not listed here: any name is taken.
            auto read = Dict_广告信息;
            const engine::save::LoadReport report = engine::save::LoadInto(key, Path, read);
            Dict_广告信息 = std::move(read);
            Fun_读取报告(key, report);  // damage is only logged for this manager
        }
    } catch (const std::exception& e) {
        Fun_记录读取错误(key, e);  // damage is only logged for this manager
        // A file that could not be read at all is kept as it is; the player should know why.
        if (engine::save::IsHeld(Path)) Fun_存档异常提示(key, false);
    }
}

void Date_广告数据::Fun_本地保存() {
    engine::save::Save(key, Dict_广告信息, Path);
}

Zdy_广告信息& Date_广告数据::Fun_获取广告信息(const std::string& key) {
    return Dict_广告信息[key];
}

void Date_广告数据::Fun_每隔24小时重置数据() {
    for (auto it = Dict_广告信息.begin(); it != Dict_广告信息.end(); ++it) it.value().当前观看次数 = 0;
}
