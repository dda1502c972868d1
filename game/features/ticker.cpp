// The per-second ticker: four steps over the state managers, in a fixed order.
#include "game/features/ticker.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "engine/core/game_object.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/time/timers.hpp"
#include "game/features/facility_panel.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/global_data.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/mod_method.hpp"
#include "game/ui/scene_paths.hpp"

// The hooks are built on the first call, so a start-up registration can install one whatever the
// order in which other statics are set up.
每秒重复执行钩子& Hooks_每秒重复执行() {
    static 每秒重复执行钩子 hooks;
    return hooks;
}

namespace {

void RefreshPanel(const std::string& key) {
    if (资源模板* panel = 资源模板::Fun_已注册(key)) panel->Fun_UI更新();
}

// The loot value as a whole 32-bit number; values beyond the range saturate instead of wrapping.
int WholeInt32(const LNumber& value) {
    const double v = LNumber::Fun_返回整数(value).Fun_返回双精度小数();
    // Written as a negated test so that NaN ends here too, along with zero and negative values.
    if (!(v > 0)) return 0;
    // Must come before the cast: converting a double outside the range of int is undefined.
    if (v >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<int>(v);
}

}  // namespace

void 每秒重复执行::Start() {
    engine::Handle<每秒重复执行> self(this);
    // Bound to the object's life, not its activity: the economy runs whatever page is shown.
    engine::timers::RepeatForever(engine::OwnerWhileAlive(*this), 1.0, [self] {
        if (auto* t = self.get()) t->Fun_执行一次();
    });
}

// Production comes first, so the plunder step checks and charges a stock that already holds this
// second's changes.
void 每秒重复执行::Fun_执行一次() {
    Fun_基础资源();
    Fun_星际掠夺();
    Fun_每日重置();
    Fun_自动殖民();
}

void 每秒重复执行::Fun_基础资源() {
    auto& 仓库 = Date_仓库数据::GetInstance();
    auto& 资源 = Date_资源数据::GetInstance();

    // Zero for every resource, in warehouse order; the names are kept while they stay the same.
    bool sameNames = 累计_.size() == 仓库.Dict_仓库数据.size();
    auto b = 仓库.Dict_仓库数据.cbegin();
    // b has no end check of its own; the equal sizes tested above keep it in range. The order
    // counts as well as the names, because 累计_ has to follow the warehouse order.
    for (auto a = 累计_.cbegin(); sameNames && a != 累计_.cend(); ++a, ++b) sameNames = a->first == b->first;
    if (sameNames) {
        for (auto a = 累计_.begin(); a != 累计_.end(); ++a) a.value() = LNumber::zero;
    } else {
        累计_.clear();
        for (const auto& [name, row] : 仓库.Dict_仓库数据) 累计_[name] = LNumber::zero;
    }

    // Every check reads the stock as it stood at the start of the second; changes apply below.
    std::size_t index = 0;
    for (auto it = 资源.Dict_资源数据.begin(); it != 资源.Dict_资源数据.end(); ++it, ++index) {
        const std::string key = it->first;
        Zdy_资源数据& 设施 = it.value();
        // A locked or idle facility is passed over without touching its shortage flag or panel.
        // index still advances, so each record in 产率_ stays with the same position in the facility
        // map.
        if (!设施.是否解锁 || !设施.是否工作) continue;
        if (产率_.size() <= index) 产率_.resize(index + 1);
        Fun_当前产率(设施, 产率_[index]);
        const bool 有输入 = 设施.每秒消耗物资名称 != "无";
        if (有输入 && !仓库.Fun_是否拥有这么多资源(设施.每秒消耗物资名称, 设施.每秒消耗物资数量, false)) {
            // A facility short of input adds nothing to 累计_ this second, neither its product nor
            // its consumption.
            engine::Events().Send(Event_仓库更新{设施.每秒生产物资名称, "0"});
            设施.是否资源不足 = true;
            RefreshPanel(key);
            continue;
        }
        设施.是否资源不足 = false;
        RefreshPanel(key);
        产率记录& r = 产率_[index];
        累计(设施.每秒生产物资名称, r.生产位) += 设施.每秒生产物资数量;
        if (有输入) 累计(设施.每秒消耗物资名称, r.消耗位) -= 设施.每秒消耗物资数量;
    }

    // Unchanged resources pass through here too: their event carries the zero change, which
    // replaces a rate shown from an earlier second. The stock is updated before the event goes
    // out, so a listener that reads the warehouse sees the new amount.
    for (const auto& [name, change] : 累计_) {
        仓库.Fun_资源增加(name, change);
        if (engine::GameObject::FindInWorld(scene_path::游戏首页))
            engine::Events().Send(Event_仓库更新{name, change.ToString()});
    }

    // A timer at zero puts its type's multipliers back to 1 every second it stays there.
    for (auto it = 资源.Dict_广告数据.begin(); it != 资源.Dict_广告数据.end(); ++it) {
        Zdy_资源广告数据& 计时 = it.value();
        // With 3 seconds left, three ticks bring the timer to 0 and the fourth takes the branch
        // below.
        if (计时.加成剩余时间 >= 1) {
            计时.加成剩余时间 -= 1;
            continue;
        }
        for (auto f = 资源.Dict_资源数据.begin(); f != 资源.Dict_资源数据.end(); ++f)
            if (f->second.资源类型 == it->first) f.value().广告加成 = 1;
    }
}

LNumber& 每秒重复执行::累计(const std::string& name, std::size_t& 位) {
    // 位 is only a hint. It starts at the largest value, which fails the size test and leads to the
    // lookup by name; after 累计_ is rebuilt in another order, the name comparison rejects a stale
    // place. The lookup then stores the place it found for the next second.
    if (位 < 累计_.size())
        if (auto it = 累计_.nth(位); it->first == name) return it.value();
    auto it = 累计_.find(name);
    if (it == 累计_.end()) it = 累计_.insert({name, LNumber()}).first;
    位 = static_cast<std::size_t>(it - 累计_.begin());
    return it.value();
}

// Leaves the current rates in 设施, either copied from the record or computed anew. The ratios are
// looked up in the configuration each time, so a changed ratio is noticed even when the facility
// itself is the same.
void 每秒重复执行::Fun_当前产率(Zdy_资源数据& 设施, 产率记录& r) {
    const auto& 配置 = Date_仓库数据::GetInstance().Dict_仓库配置;
    if (!r.有名称 || r.消耗 != 设施.每秒消耗物资名称 || r.生产 != 设施.每秒生产物资名称) {
        r.valid = false;
        r.消耗 = 设施.每秒消耗物资名称;
        r.生产 = 设施.每秒生产物资名称;
        // Hashed with the map's own hash function, since the find calls below take these values in
        // place of computing them.
        r.消耗散列 = 配置.hash_function()(r.消耗);
        r.生产散列 = 配置.hash_function()(r.生产);
        r.有名称 = true;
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
    // Writes the two rates into 设施, from where they are copied to the record below. On failure the
    // record stays invalid, so the next second tries again.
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

void 每秒重复执行::Fun_星际掠夺() {
    auto& 掠夺 = Date_掠夺数据::GetInstance();
    auto& 仓库 = Date_仓库数据::GetInstance();
    Zdy_掠夺数据& d = 掠夺.掠夺数据;

    if (d.是否在掠夺) {
        bool 收费 = false;
        // The countdown has run out: refill it, hand out loot and ask for a new payment. With
        // 多少秒获得资源 = 10, this tick sets 10 and, once paid, ends at 9; nine more ticks reach 0, and
        // the one after them pays out again.
        if (d.临时记录时间 <= 0) {
            d.临时记录时间 = d.多少秒获得资源;
            d.本轮时长 = d.临时记录时间;
            const int 份数 = static_cast<int>(仓库.Dict_仓库数据.size());
            auto 拆分 = Mod_方法::Fun_随机拆分N份(WholeInt32(d.每次掠夺资源), 份数);
            if (拆分 && !拆分->empty()) {
                const LNumber 第一份 = (*拆分)[0];
                std::vector<std::string> names;
                // The names are copied first, so the loop does not depend on the warehouse map
                // while loot is being added.
                for (const auto& [name, row] : 仓库.Dict_仓库数据) names.push_back(name);
                for (const auto& name : names) {
                    LNumber amount = 仓库.Fun_比列转化("能源", name, 第一份);
                    // A share that converts to nothing is replaced by a small random amount, so a
                    // resource of high value still yields something.
                    if (amount <= 0) amount = Mod_方法::RandomRange(1, 4);
                    掠夺.Fun_添加资源到中转中心(name, amount);
                }
            }
            本次是否扣费 = false;
            收费 = true;
        } else if (本次是否扣费) {
            d.临时记录时间 -= 1;
        } else {
            // The round is still unpaid, so payment is tried again every second until it succeeds.
            收费 = true;
        }
        if (收费) {
            const LNumber 能源 = d.每次掠夺消耗的能源数量;
            const LNumber 粮食 = d.每次掠夺消耗的粮食数量;
            // Both stocks are tested before either is charged; otherwise a lack of 粮食 would still
            // cost the 能源.
            if (仓库.Fun_是否拥有这么多资源("能源", 能源, false) &&
                仓库.Fun_是否拥有这么多资源("粮食", 粮食, false)) {
                仓库.Fun_是否拥有这么多资源("能源", 能源, true);
                仓库.Fun_是否拥有这么多资源("粮食", 粮食, true);
                本次是否扣费 = true;
                d.是否缺少资源 = false;
            } else {
                d.是否缺少资源 = true;
            }
            // An unpaid round does not advance: its countdown stands still while resources are
            // lacking.
            if (本次是否扣费) d.临时记录时间 -= 1;
        }
    }
    // Outside the plunder check, so the speed-up time runs down even when no plunder is under way.
    if (d.加速剩余时间 >= 1) d.加速剩余时间 -= 1;
}

void 每秒重复执行::Fun_每日重置() {
    Date_每日重置::GetInstance().Fun_查看是否可以重置();
}

void 每秒重复执行::Fun_自动殖民() {
    const auto& 殖民 = Date_殖民数据::GetInstance().殖民数据;
    if (!殖民.是否开启自动殖民) return;
    // The hook may have been replaced by an empty function, and calling one would throw.
    if (auto& hook = Hooks_每秒重复执行().自动殖民) hook(殖民.每秒自动点击次数);
}
