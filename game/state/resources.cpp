// The facility formulas, the configuration overlay and the persistence of Date_资源数据.
#include "game/state/resources.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/state/colonization.hpp"
#include "game/state/int32_math.hpp"
#include "game/state/repair.hpp"
#include "game/state/warehouse.hpp"

namespace {
// Turns facility levels into per-second rates and upgrade prices, and keeps facilities, grinders
// and bonuses across runs. Configuration rows build the live records first, then a load lays the
// saved fields over them and finally clamps levels and recomputes rates. Live and stored maps are
// separate: saving refills the stored maps from the live ones and writes all three under their own
// keys in one file. Rates are derived values, so they follow a level only after the formulas run
// again.
constexpr const char* k资源配置 = "Res/Json/资源配置";
const char* const k类型[] = {"获取能源", "获取粮食", "获取仿生人", "挖取矿石", "合成矿石"};
const char* const k肝帝[][2] = {{"获取能源", "能源"}, {"获取粮食", "粮食"}, {"获取仿生人", "仿生人"}};

// Input needed for p units of output, by the warehouse's conversion between the two resources.
LNumber 转化(const Zdy_资源数据& 数据, std::int32_t p) {
    return Date_仓库数据::GetInstance().Fun_比列转化(数据.每秒生产物资名称, 数据.每秒消耗物资名称,
                                                     LNumber(static_cast<double>(p)));
}

LNumber 产量(const Zdy_资源数据& 数据, std::int32_t p, bool 翻倍) {
    LNumber v = LNumber(static_cast<double>(p)) * static_cast<double>(数据.广告加成);
    return 翻倍 ? v * 2.0 : v;
}
}  // namespace

Date_资源数据::Date_资源数据() : Date_数据基类("资源数据"), key2("肝帝数据"), key3("广告数据") {}

// p is level × base × ID × (ID / 2 + 1) × 3 with whole-number division: level 10, base 10, ID 3
// gives 10 × 10 × 3 × 2 × 3 = 1800. The three refined inputs are divided before rounding, so the
// stored consumption is still whole. Output is doubled except for energy.
void Date_资源数据::Fun_通用计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数) {
    std::int32_t p = Mul32(目标等级, 基数, 数据.ID, 数据.ID / 2 + 1, 3);
    LNumber 消耗 = 转化(数据, p);
    const std::string& in = 数据.每秒消耗物资名称;
    if (in == "铜精")
        消耗 = 消耗 / 2.0;
    else if (in == "耀银")
        消耗 = 消耗 / 3.0;
    else if (in == "魔金")
        消耗 = 消耗 / 6.0;
    数据.每秒消耗物资数量 = LNumber::Fun_返回整数(消耗);
    数据.每秒生产物资数量 = 产量(数据, p, 数据.每秒生产物资名称 != "能源");
}

// A higher ID yields less: with base 25 at level 10, ID 1 gives 25 × 10 × 4 = 1000 and ID 4 gives
// 250. ID 5 would give nothing, so IDs here must stay below 5.
void Date_资源数据::Fun_矿石计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数) {
    std::int32_t p = Mul32(基数, 目标等级, Sub32(5, 数据.ID));
    数据.每秒消耗物资数量 = 转化(数据, p);
    数据.每秒生产物资数量 = 产量(数据, p, true);
}

void Date_资源数据::Fun_合成计算公式(Zdy_资源数据& 数据, int 目标等级, int 基数) {
    std::int32_t p = Mul32(基数, 目标等级, Sub32(9, 数据.ID));
    // Rounded before the halving and again after it: 7 of 金矿 becomes 3.5, which the second
    // rounding makes whole again.
    LNumber c = LNumber::Fun_返回整数(转化(数据, p));
    if (数据.每秒消耗物资名称 == "金矿") c = c / 2.0;
    数据.每秒消耗物资数量 = LNumber::Fun_返回整数(c);
    数据.每秒生产物资数量 = 产量(数据, p, true);
}

// Writes the rates for the given level into the record without changing its level; 0 means the
// current level. After a call with another level, call again with 0 to bring the rates back. An
// unknown type returns false and leaves the old rates.
bool Date_资源数据::Fun_获取该设施数据(Zdy_资源数据& 数据, int 目标等级) {
    if (目标等级 == 0) 目标等级 = 数据.等级;
    const std::string& t = 数据.资源类型;
    if (t == "获取能源")
        Fun_通用计算公式(数据, 目标等级, 10);
    else if (t == "获取粮食")
        Fun_通用计算公式(数据, 目标等级, 4);
    else if (t == "获取仿生人")
        Fun_通用计算公式(数据, 目标等级, 3);
    else if (t == "挖取矿石")
        Fun_矿石计算公式(数据, 目标等级, 25);
    else if (t == "合成矿石")
        Fun_合成计算公式(数据, 目标等级, 8);
    else
        return false;
    return true;
}

// The price belongs to the level being reached, so callers pass the current level + 1. Food with
// ID 2 going to level 3 costs 200 × 3 × 2 × (3 / 2 + 1) × 5 = 12000. A type not listed is priced
// like energy, at base 100.
LNumber Date_资源数据::Fun_获取升级消耗(const Zdy_资源数据& 数据, int 目标等级) const {
    if (目标等级 == 0) 目标等级 = 数据.等级;
    double base = 100;
    const std::string& t = 数据.资源类型;
    if (t == "获取粮食")
        base = 200;
    else if (t == "获取仿生人")
        base = 300;
    else if (t == "挖取矿石")
        base = 400;
    else if (t == "合成矿石")
        base = 500;
    LNumber price = LNumber(base) * static_cast<double>(目标等级) * static_cast<double>(数据.ID) *
                    static_cast<double>(目标等级 / 2 + 1) * 5.0;
    return LNumber(price.Fun_返回双精度小数());
}

// Level 3 with a bonus of 2 needs 30000 clicks and adds 3 × 2 × 5 = 30 per click. The level cap
// and daily limit are set here on every call, so values read from a save do not outlast it.
void Date_资源数据::Fun_获取肝帝数据(Zdy_肝帝数据& 数据, int 目标等级) {
    if (目标等级 == 0) 目标等级 = 数据.等级;
    数据.最大等级 = 100;
    数据.今日最大点击数 = LNumber(3000000);
    数据.升级需要点击的次数 = LNumber(static_cast<double>(Mul32(目标等级, 10000)));
    数据.单次点击增加数量 = Mul32(目标等级, 数据.额外加成, 5);
}

void Date_资源数据::Fun_数据初始化() {
    tsl::ordered_map<std::string, Zdy_资源数据> config;
    try {
        auto json = engine::assets::LoadJson(k资源配置);
        if (!json || !json->is_object()) throw std::runtime_error("缺少或无法解析");
        for (const auto& [name, row] : json->items()) config[name] = row.get<Zdy_资源数据>();
    } catch (const std::exception& e) {
        engine::Log(std::string(k资源配置) + " 读取失败: " + e.what());
        // One bad row discards the whole table, so the live map never receives half a
        // configuration.
        config.clear();
    }
    for (auto& [name, record] : config) {
        // Kept apart from the live cap, which play raises, because Fun_限制设施等级 needs the configured
        // value as its floor.
        Dict_配置最大等级[name] = record.最大等级;
        auto& live = Dict_资源数据[name];
        live = record;
        Fun_获取该设施数据(live, 0);
    }
    for (const auto& pair : k肝帝) {
        auto& g = Dict_肝帝数据[pair[0]];
        g.肝帝名称 = pair[0];
        g.可以获取得资源 = pair[1];
        Fun_获取肝帝数据(g, 0);
    }
    for (const char* type : k类型) Dict_广告数据[type].名称 = type;
}

void Date_资源数据::Fun_本地读取() {
    Fun_数据初始化();
    // An existing file must hold the facilities (the main key); a file without it is damaged.
    if (!engine::save::FileExists(Path)) return;
    // The three keys are read one by one into stored forms that start as the live state, so a
    // field or entry that does not read keeps what the configuration gives, and one damaged key
    // leaves the other two as they read.
    Fun_复制到存储();
    engine::save::LoadReport report;
    bool damaged = false;
    // Reads one key into its stored map and prefixes each finding with that key, since all three
    // share one report.
    auto read = [&](const std::string& k, auto& stored, bool mustExist) {
        try {
            if (!mustExist && !engine::save::KeyExists(k, Path)) return;  // a file cut short
            engine::save::LoadReport r = engine::save::LoadInto(k, Path, stored);
            for (auto& d : r.damaged) report.damaged.push_back(k + "/" + d);
            for (auto& h : r.held) report.held.push_back(k + "/" + h);
        } catch (const std::exception& e) {
            damaged = true;
            Fun_记录读取错误(key, e);
            // The failed read may have left entries half filled; with the map empty, the loops
            // below change nothing live.
            stored.clear();
        }
    };
    read(key, Dict_存储数据_资源, true);
    read(key2, Dict_存储数据_肝帝, false);
    read(key3, Dict_存储数据_广告, false);
    // Entries under a damaged name are dropped once read past (the damaged copy keeps them).
    std::vector<std::pair<void*, std::string>> gone;
    try {
        for (const auto& [name, s] : Dict_存储数据_资源) {
            auto it = Dict_资源数据.find(name);
            if (it == Dict_资源数据.end()) {
                // A facility the configuration no longer has stays in the stored map, saved again.
                if (Fun_是损坏的名称(name, Dict_资源数据)) {
                    report.damaged.push_back(key + "/" + name + ": a damaged facility name");
                    // Erasing here would invalidate the running loop, so the name is noted and
                    // removed after all three loops.
                    gone.emplace_back(&Dict_存储数据_资源, name);
                }
                continue;
            }
            auto& live = it.value();
            ENGINE_SAVE_COPY(GI_FACILITY_FIELDS, live, s);
        }
        for (const auto& [name, s] : Dict_存储数据_肝帝) {
            auto it = Dict_肝帝数据.find(name);
            if (it == Dict_肝帝数据.end()) {
                if (Fun_是损坏的名称(name, Dict_肝帝数据)) {
                    report.damaged.push_back(key2 + "/" + name + ": a damaged grinder name");
                    gone.emplace_back(&Dict_存储数据_肝帝, name);
                }
                continue;
            }
            // Checked before the copy, so a number that is not finite never reaches the live
            // record. The throw ends the overlay: later grinders and all bonuses keep their
            // initial values.
            Fun_检查数值(s.总点击次数, name);
            Fun_检查数值(s.今日点击次数, name);
            auto& live = it.value();
            ENGINE_SAVE_COPY(GI_GRINDER_FIELDS, live, s);
            // The per-click gain and click target depend on the level just copied.
            Fun_获取肝帝数据(live, 0);
        }
        for (const auto& [name, s] : Dict_存储数据_广告) {
            auto it = Dict_广告数据.find(name);
            if (it == Dict_广告数据.end()) {
                if (Fun_是损坏的名称(name, Dict_广告数据)) {
                    report.damaged.push_back(key3 + "/" + name + ": a damaged bonus name");
                    gone.emplace_back(&Dict_存储数据_广告, name);
                }
                continue;
            }
            ENGINE_SAVE_COPY(GI_FACILITY_AD_FIELDS, it.value(), s);
        }
    } catch (const std::exception& e) {
        damaged = true;
        Fun_记录读取错误(key, e);
    }
    for (const auto& [map, name] : gone) {
        if (map == &Dict_存储数据_资源) Dict_存储数据_资源.erase(name);
        if (map == &Dict_存储数据_肝帝) Dict_存储数据_肝帝.erase(name);
        if (map == &Dict_存储数据_广告) Dict_存储数据_广告.erase(name);
    }
    // No galaxy count is applied at this point, hence -1. The call also recomputes every
    // facility's rates from the loaded levels.
    Fun_限制设施等级(-1);
    // Fun_读取报告 stands first so that it runs even when damaged is already true; otherwise its log
    // lines and the damaged copy would be skipped.
    if (Fun_读取报告(key, report) || damaged) Fun_数据异常处理();
}

// Overwrites or adds live names only; stored entries with no live counterpart survive and are
// written back.
void Date_资源数据::Fun_复制到存储() {
    for (const auto& [name, live] : Dict_资源数据) {
        ENGINE_SAVE_COPY(GI_FACILITY_FIELDS, Dict_存储数据_资源[name], live);
    }
    for (const auto& [name, live] : Dict_肝帝数据)
        ENGINE_SAVE_COPY(GI_GRINDER_FIELDS, Dict_存储数据_肝帝[name], live);
    for (const auto& [name, live] : Dict_广告数据)
        ENGINE_SAVE_COPY(GI_FACILITY_AD_FIELDS, Dict_存储数据_广告[name], live);
}

// Holds each cap between its configured floor and the allowed maximum, then the level between 1
// and that cap. With a floor of 100, a saved cap of 60 becomes 100 and a level of 150 drops to
// 100. A negative 已完成星系 skips the bound by galaxies.
void Date_资源数据::Fun_限制设施等级(long long 已完成星系) {
    for (auto it = Dict_资源数据.begin(); it != Dict_资源数据.end(); ++it) {
        Zdy_资源数据& d = it.value();
        const auto configured = Dict_配置最大等级.find(it->first);
        const long long floor = configured == Dict_配置最大等级.end() ? 1 : configured->second;
        long long cap = std::max<long long>(d.最大等级, floor);
        if (已完成星系 >= 0) {
            // The balance code may have set every cap to 200; each galaxy completed adds its raise.
            const long long most =
                std::max<long long>(floor, k平衡码最大等级) + k每个星系提升等级 * 已完成星系;
            cap = std::min(cap, most);
        }
        // Applied last, so the absolute limit wins even over the configured floor.
        cap = std::min<long long>(cap, k设施最高等级);
        d.最大等级 = static_cast<int>(cap);
        d.等级 = std::clamp(d.等级, 1, d.最大等级);
        Fun_获取该设施数据(d, 0);
    }
}

void Date_资源数据::Fun_本地保存() {
    Fun_复制到存储();
    engine::save::Save(key, Dict_存储数据_资源, Path);
    engine::save::Save(key2, Dict_存储数据_肝帝, Path);
    engine::save::Save(key3, Dict_存储数据_广告, Path);
}

void Date_资源数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, true);
}

// Moves only the caps; rates depend on the level and need no recalculation.
void Date_资源数据::Fun_提升设施最大等级(int 提升等级) {
    for (auto it = Dict_资源数据.begin(); it != Dict_资源数据.end(); ++it)
        it.value().最大等级 = Add32(it->second.最大等级, 提升等级);
}

void Date_资源数据::Fun_所有设施最大等级() {
    for (auto it = Dict_资源数据.begin(); it != Dict_资源数据.end(); ++it) {
        it.value().等级 = 200;
        it.value().最大等级 = 200;
        it.value().是否解锁 = true;
    }
}

// Clears the daily count alone; levels and total clicks carry on.
void Date_资源数据::Fun_每隔24小时重置数据() {
    for (auto it = Dict_肝帝数据.begin(); it != Dict_肝帝数据.end(); ++it)
        it.value().今日点击次数 = LNumber(0);
}
