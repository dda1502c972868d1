// Loading, normalisation, loot value and transfer space of the plunder state.
#include "game/state/plunder.hpp"

#include <algorithm>
#include <exception>

#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/repair.hpp"
#include "game/state/warehouse.hpp"

Date_掠夺数据::Date_掠夺数据() : Date_数据基类("星际掠夺") {}

void Date_掠夺数据::Fun_本地读取() {
    try {
        if (engine::save::FileExists(Path)) {
            ENGINE_SAVE_COPY(GI_PLUNDER_FIELDS, 存储数据, 掠夺数据);  // what a field the file lacks keeps
            engine::save::LoadReport report = engine::save::LoadInto(key, Path, 存储数据);
            // The transfer space holds resources of the price table (loaded before); an entry
            // whose name is one flipped bit from one of them is damage and stays out.
            const auto& table = Date_仓库数据::GetInstance().Dict_仓库配置;
            for (auto it = 存储数据.Dict_中转空间.begin(); it != 存储数据.Dict_中转空间.end();) {
                Fun_检查数值(it->second, it->first);
                if (Fun_是损坏的名称(it->first, table)) {
                    report.damaged.push_back("Dict_中转空间/" + it->first + ": a damaged resource name");
                    it = 存储数据.Dict_中转空间.erase(it);
                } else {
                    ++it;
                }
            }
            // Whole numbers were held to their fields' ranges, so no counter runs past int's range.
            ENGINE_SAVE_COPY(GI_PLUNDER_FIELDS, 掠夺数据, 存储数据);
            if (Fun_读取报告(key, report)) Fun_数据异常处理();
        }
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
    Fun_数据初始化();
    Fun_获得每次掠夺资源(0);
    掠夺数据.资源获取最大等级 = 200;
}

void Date_掠夺数据::Fun_数据初始化() {
    auto& d = 掠夺数据;
    d.临时记录时间 = d.多少秒获得资源;
    d.本轮时长 = d.临时记录时间;
    d.每次掠夺消耗的能源数量 = 200;
    d.每次掠夺消耗的粮食数量 = 100;
    if (d.多少秒获得资源 >= 10) d.多少秒获得资源 = 20;
}

void Date_掠夺数据::Fun_本地保存() {
    ENGINE_SAVE_COPY(GI_PLUNDER_FIELDS, 存储数据, 掠夺数据);
    engine::save::Save(key, 存储数据, Path);
}

void Date_掠夺数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}

void Date_掠夺数据::Fun_获得每次掠夺资源(int 目标等级) {
    int n = 目标等级 == 0 ? 掠夺数据.资源获取等级 : 目标等级;
    // The product is formed exactly (in a double: below 2^53 up to the cap) rather than in wrapping
    // 32-bit arithmetic, so that a level past the cap's range gives the cap instead of a wrapped,
    // possibly negative loot value.
    double v = static_cast<double>(n) * static_cast<double>(n / 5 + 1) * 3000.0;
    if (v >= 2147483647.0) v = 2147483647.0;
    掠夺数据.每次掠夺资源 = LNumber(v);
}

void Date_掠夺数据::Fun_添加资源到中转中心(const std::string& key, const LNumber& val) {
    auto& amount = 掠夺数据.Dict_中转空间[key];
    amount = amount + val;
}

void Date_掠夺数据::Fun_减少资源到中转中心(const std::string& key, const LNumber& val) {
    auto& amount = 掠夺数据.Dict_中转空间[key];
    amount = amount - val;
}
