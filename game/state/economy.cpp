// The economy's second over the managers.
#include "game/state/economy.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <tsl/ordered_map.h>

#include "engine/events/event_bus.hpp"
#include "game/numbers/lnumber.hpp"
#include "game/services/mod_method.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_events.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/statistics.hpp"
#include "game/state/warehouse.hpp"

namespace {

constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// A facility's rates follow from its level, rank, bonus, type and its two resources with their
// conversion ratios alone; a second in which all of these are as in the one before takes the rates
// computed then. One record per facility, in the facilities' order. The two resource names are
// kept with their hashes (for the price rows) and their places in the accumulator and the
// warehouse (checked by name before each use), whether or not the rates are valid.
struct 产率记录 {
    bool valid = false;  // the rates below belong to the inputs below
    int 等级 = 0, ID = 0, 广告加成 = 0;
    std::string 类型, 消耗, 生产;
    std::size_t 消耗散列 = 0, 生产散列 = 0;
    bool 有名称 = false;  // 消耗, 生产 and their hashes are set
    bool 有消耗比列 = false, 有生产比列 = false;
    int 消耗比列 = 0, 生产比列 = 0;
    LNumber 消耗数量, 生产数量;
    std::size_t 消耗位 = kNowhere, 生产位 = kNowhere;
    signed char 基础 = -1;  // 生产 as an index into k统计资源 (the statistics), -1 for another
};

// What the production step keeps from one second to the next: nothing of the game's state, only
// places and results it would otherwise compute again (each checked against the managers first).
struct 生产记忆 {
    // The net change of every resource in the last second: the warehouse's resources in its
    // order, then any a facility names that the warehouse does not hold yet.
    tsl::ordered_map<std::string, LNumber> 累计;
    std::vector<产率记录> 产率;
    Event_仓库更新 事件;  // reused for the rate events
    // The rate text of each accumulator place, with the value and notation it was written for
    // (most rates stay the same from one second to the next).
    struct 速率文本 {
        double coefficient = 0;
        int magnitude = 0;
        LNumber::Notation notation = LNumber::Notation::Myriad;
        bool valid = false;
        std::string text;
    };
    std::vector<速率文本> 文本;
    // For the statistics: what facilities made of each basic resource this second (production
    // only, before consumption), and the places of the three in the warehouse.
    Zdy_产出和 基础产出[3];
    std::size_t 基础库存位[3] = {kNowhere, kNowhere, kNowhere};
};

// value.ToString(), written again only when the value or the notation changed.
const std::string& RateText(生产记忆::速率文本& t, const LNumber& value) {
    const LNumber::Notation notation = LNumber::GetNotation();
    if (!t.valid || t.coefficient != value.coefficient || t.magnitude != value.magnitude ||
        t.notation != notation) {
        t.text = value.ToString();
        t.coefficient = value.coefficient;
        t.magnitude = value.magnitude;
        t.notation = notation;
        t.valid = true;
    }
    return t.text;
}

生产记忆& Memory() {
    static 生产记忆 m;
    return m;
}

// The entry for `name` in an ordered map, at the remembered place when it still holds that name,
// else found by name (and the place remembered); end() when the map has none.
template <class Map>
typename Map::iterator Place(Map& map, const std::string& name, std::size_t& 位) {
    if (位 < map.size())
        if (auto it = map.begin() + static_cast<std::ptrdiff_t>(位); it->first == name) return it;
    auto it = map.find(name);
    if (it != map.end()) 位 = static_cast<std::size_t>(it - map.begin());
    return it;
}

LNumber& 累计(const std::string& name, std::size_t& 位) {
    auto& map = Memory().累计;
    auto it = Place(map, name, 位);
    if (it == map.end()) {
        it = map.insert({name, LNumber()}).first;
        位 = static_cast<std::size_t>(it - map.begin());
    }
    return it.value();
}

void Fun_当前产率(Zdy_资源数据& 设施, 产率记录& r) {
    const auto& 配置 = Date_仓库数据::GetInstance().Dict_仓库配置;
    if (!r.有名称 || r.消耗 != 设施.每秒消耗物资名称 || r.生产 != 设施.每秒生产物资名称) {
        r.valid = false;
        r.消耗 = 设施.每秒消耗物资名称;
        r.生产 = 设施.每秒生产物资名称;
        r.消耗散列 = 配置.hash_function()(r.消耗);
        r.生产散列 = 配置.hash_function()(r.生产);
        r.有名称 = true;
        r.基础 = -1;
        for (int k = 0; k < 3; ++k)
            if (r.生产 == k统计资源[k]) r.基础 = static_cast<signed char>(k);
    }
    const auto 消耗 = 配置.find(r.消耗, r.消耗散列);
    const auto 生产 = 配置.find(r.生产, r.生产散列);
    const bool 有消耗 = 消耗 != 配置.end(), 有生产 = 生产 != 配置.end();
    const int 消耗比列 = 有消耗 ? 消耗->second.转化比列 : 0;
    const int 生产比列 = 有生产 ? 生产->second.转化比列 : 0;
    if (r.valid && r.等级 == 设施.等级 && r.ID == 设施.ID && r.广告加成 == 设施.广告加成 &&
        r.有消耗比列 == 有消耗 && r.有生产比列 == 有生产 && r.消耗比列 == 消耗比列 &&
        r.生产比列 == 生产比列 && r.类型 == 设施.资源类型) {
        设施.每秒消耗物资数量 = r.消耗数量;
        设施.每秒生产物资数量 = r.生产数量;
        return;
    }
    r.valid = Date_资源数据::GetInstance().Fun_获取该设施数据(设施, 0);
    if (!r.valid) return;  // no formula: nothing to remember
    r.等级 = 设施.等级;
    r.ID = 设施.ID;
    r.广告加成 = 设施.广告加成;
    r.类型 = 设施.资源类型;
    r.有消耗比列 = 有消耗;
    r.有生产比列 = 有生产;
    r.消耗比列 = 消耗比列;
    r.生产比列 = 生产比列;
    r.消耗数量 = 设施.每秒消耗物资数量;
    r.生产数量 = 设施.每秒生产物资数量;
}

// The statistics of the second: what the basic resources produced and their stocks after it.
void Fun_记基础资源(生产记忆& m) {
    static const std::string names[3] = {k统计资源[0], k统计资源[1], k统计资源[2]};
    auto& 仓库 = Date_仓库数据::GetInstance().Dict_仓库数据;
    const LNumber* 库存[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < 3; ++k)
        if (auto row = Place(仓库, names[k], m.基础库存位[k]); row != 仓库.end())
            库存[k] = &row->second.当前库存;
    Date_统计数据::GetInstance().Fun_记基础资源(m.基础产出, 库存);
}

// The loot value as a whole 32-bit number; values beyond the range saturate instead of wrapping.
int WholeInt32(const LNumber& value) {
    const double v = LNumber::Fun_返回整数(value).Fun_返回双精度小数();
    if (!(v > 0)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(v);
}

}  // namespace

void Fun_经济运行(int 秒数, 经济通知 通知) {
    for (int i = 0; i < 秒数; ++i) Fun_经济一秒(通知 == 经济通知::每秒 || i == 秒数 - 1);
}

void Fun_经济一秒(bool 通知) {
    Date_统计数据::GetInstance().Fun_记一秒();
    Fun_经济_基础资源(通知);
    Fun_经济_加成倒计时();
    Fun_经济_星际掠夺();
    Fun_经济_每日重置();
    Fun_经济_自动殖民(通知);
}

void Fun_经济_基础资源(bool 通知) {
    auto& 仓库 = Date_仓库数据::GetInstance().Dict_仓库数据;
    auto& 资源 = Date_资源数据::GetInstance().Dict_资源数据;
    生产记忆& m = Memory();

    // Zero for every resource, in warehouse order; the names are kept while they stay the same.
    bool sameNames = m.累计.size() == 仓库.size();
    auto b = 仓库.cbegin();
    for (auto a = m.累计.cbegin(); sameNames && a != m.累计.cend(); ++a, ++b)
        sameNames = a->first == b->first;
    if (sameNames) {
        for (auto a = m.累计.begin(); a != m.累计.end(); ++a) a.value() = LNumber::zero;
    } else {
        m.累计.clear();
        for (const auto& [name, row] : 仓库) m.累计[name] = LNumber::zero;
    }
    for (Zdy_产出和& made : m.基础产出) made = Zdy_产出和{};

    // Every check reads the stock as it stood at the start of the second; changes apply below.
    // The accumulator holds the warehouse's names in the warehouse's order, so a resource's place
    // in one is its place in the other.
    bool 有设施工作 = false;
    std::size_t index = 0;
    for (auto it = 资源.begin(); it != 资源.end(); ++it, ++index) {
        Zdy_资源数据& 设施 = it.value();
        if (!设施.是否解锁 || !设施.是否工作) continue;
        有设施工作 = true;
        if (m.产率.size() <= index) m.产率.resize(index + 1);
        产率记录& r = m.产率[index];
        Fun_当前产率(设施, r);
        const bool 有输入 = 设施.每秒消耗物资名称 != "无";
        if (有输入) {
            const auto row = Place(仓库, 设施.每秒消耗物资名称, r.消耗位);
            if (row == 仓库.end() || !(row->second.当前库存 >= 设施.每秒消耗物资数量)) {
                if (通知) engine::Events().Send(Event_仓库更新{设施.每秒生产物资名称, "0"});
                设施.是否资源不足 = true;
                continue;
            }
        }
        设施.是否资源不足 = false;
        累计(设施.每秒生产物资名称, r.生产位) += 设施.每秒生产物资数量;
        if (r.基础 >= 0) m.基础产出[r.基础].加(设施.每秒生产物资数量);
        if (有输入) 累计(设施.每秒消耗物资名称, r.消耗位) -= 设施.每秒消耗物资数量;
    }

    // One addition per resource (a negative stock is lifted to zero first), then its rate while the
    // pages' container is shown: the row's redraw shows the new amount with it.
    const bool 发送速率 = 通知 && Hooks().对象是否激活(scene_path::游戏首页);
    std::size_t at = 0;
    for (auto a = m.累计.cbegin(); a != m.累计.cend(); ++a, ++at) {
        std::size_t place = at;
        auto row = Place(仓库, a->first, place);
        Zdy_仓库数据& held = row != 仓库.end() ? row.value() : 仓库[a->first];
        if (held.当前库存.Fun_返回双精度小数() < 0.0) held.当前库存 = LNumber(0);
        held.当前库存 = held.当前库存 + a->second;
        if (发送速率) {
            if (m.文本.size() <= at) m.文本.resize(at + 1);
            m.事件.key = a->first;
            m.事件.每秒增加效率 = RateText(m.文本[at], a->second);
            engine::Events().Send(m.事件);
        }
    }
    Fun_记基础资源(m);
    // The facility cards redraw what the second changed (a card does nothing while hidden).
    if (通知 && 有设施工作) engine::Events().Send(Event_UI更新_x{});
}

void Fun_经济_加成倒计时() {
    auto& 资源 = Date_资源数据::GetInstance();
    for (auto it = 资源.Dict_广告数据.begin(); it != 资源.Dict_广告数据.end(); ++it) {
        Zdy_资源广告数据& 计时 = it.value();
        if (计时.加成剩余时间 >= 1) {
            计时.加成剩余时间 -= 1;
            continue;
        }
        for (auto f = 资源.Dict_资源数据.begin(); f != 资源.Dict_资源数据.end(); ++f)
            if (f->second.广告加成 != 1 && f->second.资源类型 == it->first) f.value().广告加成 = 1;
    }
}

void Fun_经济_星际掠夺() {
    auto& 掠夺 = Date_掠夺数据::GetInstance();
    auto& 仓库 = Date_仓库数据::GetInstance();
    Zdy_掠夺数据& d = 掠夺.掠夺数据;
    bool& 已付 = 掠夺.本次是否扣费;

    if (d.是否在掠夺) {
        bool 收费 = false;
        if (d.临时记录时间 <= 0) {
            d.临时记录时间 = d.多少秒获得资源;
            d.本轮时长 = d.临时记录时间;
            const int 份数 = static_cast<int>(仓库.Dict_仓库数据.size());
            auto 拆分 = Mod_方法::Fun_随机拆分N份(WholeInt32(d.每次掠夺资源), 份数);
            ++Date_统计数据::GetInstance().统计数据.掠夺次数;
            if (拆分 && !拆分->empty()) {
                const LNumber 第一份 = (*拆分)[0];
                std::vector<std::string> names;
                for (const auto& [name, row] : 仓库.Dict_仓库数据) names.push_back(name);
                for (const auto& name : names) {
                    LNumber amount = 仓库.Fun_比列转化("能源", name, 第一份);
                    if (amount <= 0) amount = Mod_方法::RandomRange(1, 4);
                    掠夺.Fun_添加资源到中转中心(name, amount);
                }
            }
            已付 = false;
            收费 = true;
        } else if (已付) {
            d.临时记录时间 -= 1;
        } else {
            收费 = true;
        }
        if (收费) {
            const LNumber 能源 = d.每次掠夺消耗的能源数量;
            const LNumber 粮食 = d.每次掠夺消耗的粮食数量;
            if (仓库.Fun_是否拥有这么多资源("能源", 能源, false) &&
                仓库.Fun_是否拥有这么多资源("粮食", 粮食, false)) {
                仓库.Fun_是否拥有这么多资源("能源", 能源, true);
                仓库.Fun_是否拥有这么多资源("粮食", 粮食, true);
                已付 = true;
                d.是否缺少资源 = false;
            } else {
                d.是否缺少资源 = true;
            }
            if (已付) d.临时记录时间 -= 1;
        }
    }
    if (d.加速剩余时间 >= 1) d.加速剩余时间 -= 1;
}

void Fun_经济_每日重置() {
    Date_每日重置::GetInstance().Fun_查看是否可以重置();
}

void Fun_经济_自动殖民(bool 通知) {
    const Zdy_殖民数据& 殖民 = Date_殖民数据::GetInstance().殖民数据;
    if (!殖民.是否开启自动殖民) return;
    Event_自动殖民 e{Fun_殖民批次(殖民.每秒自动点击次数)};
    if (通知) engine::Events().Send(e);
}
