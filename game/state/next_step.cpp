// The rules of the "下一步" line, in the order docs/NEXT_STEP.md lists them.
#include "game/state/next_step.hpp"

#include <tuple>

#include "game/numbers/text_format.hpp"
#include "game/state/colonization.hpp"
#include "game/state/resources.hpp"
#include "game/state/warehouse.hpp"

namespace {

// The tab that shows a facility type.
const char* TabOf(const std::string& type) {
    if (type == "获取能源") return "能源";
    if (type == "获取粮食") return "粮食";
    if (type == "获取仿生人") return "仿生人";
    if (type == "挖取矿石") return "矿石";
    if (type == "合成矿石") return "合成";
    return "首页";
}

const Zdy_资源数据* Facility(const char* key) {
    const auto& all = Date_资源数据::GetInstance().Dict_资源数据;
    auto it = all.find(key);
    return it == all.end() ? nullptr : &it->second;
}

struct Upgrade {
    const Zdy_资源数据* facility = nullptr;
    LNumber price;
};

}  // namespace

std::string Fun_下一步提示() {
    auto& 资源 = Date_资源数据::GetInstance();
    const auto& 仓库 = Date_仓库数据::GetInstance();
    const Zdy_殖民数据& 殖民 = Date_殖民数据::GetInstance().殖民数据;

    // 1, 2: the food farm feeds the android hatchery, whose androids every colonise press costs.
    for (const auto& [key, tab, why] : {std::tuple{"水培农场", "粮食", "孵化仿生人要吃粮食"},
                                        std::tuple{"仿生人孵化舱", "仿生人", "殖民要消耗仿生人"}}) {
        const Zdy_资源数据* f = Facility(key);
        if (f && f->是否解锁 && !f->是否工作)
            return TextFormat("下一步：到【{0}】开始{1}，{2}", tab, key, why);
    }
    // 3: a facility that works but lacks its input produces nothing.
    for (const auto& [key, f] : 资源.Dict_资源数据)
        if (f.是否解锁 && f.是否工作 && f.是否资源不足)
            return TextFormat("下一步：{0}缺少{1}，先提高{1}的产量", f.资源名称, f.每秒消耗物资名称);
    // 4: the first planet.
    const LNumber androids = 仓库.Fun_获取资源数量("仿生人");
    if (殖民.殖民ID == 0 && 殖民.已循环次数 == 0 && 殖民.已殖民次数 == 0 && 殖民.已殖民人口.isZero()) {
        if (androids >= 殖民.点击效率)
            return TextFormat("下一步：到【殖民】点击星球，每次消耗仿生人{0}", 殖民.点击效率);
        return TextFormat("下一步：等仿生人攒到{0}，就去【殖民】点击星球", 殖民.点击效率);
    }
    // 5, 8: the cheapest level of an unlocked facility below its cap.
    const LNumber energy = 仓库.Fun_获取资源数量("能源");
    Upgrade cheapest;
    for (const auto& [key, f] : 资源.Dict_资源数据) {
        if (!f.是否解锁 || f.等级 >= f.最大等级) continue;
        const LNumber price = 资源.Fun_获取升级消耗(f, f.等级 + 1);
        if (!cheapest.facility || price < cheapest.price) cheapest = {&f, price};
    }
    if (cheapest.facility && energy >= cheapest.price)
        return TextFormat("下一步：到【{0}】升级{1}，需要能源{2}", TabOf(cheapest.facility->资源类型),
                          cheapest.facility->资源名称, cheapest.price);
    // 6, 7: the galaxy, whose completion raises every cap.
    const int left = 殖民.总殖民次数 - 殖民.已殖民次数;
    if (androids >= 殖民.点击效率) {
        if (殖民.已殖民次数 == 0 && 殖民.已殖民人口.isZero())
            return TextFormat("下一步：到【殖民】开始殖民新的{0}，共{1}颗星球", 殖民.殖民星系,
                              殖民.总殖民次数);
        return TextFormat("下一步：继续殖民{0}，还剩{1}颗星球，完成后等级上限提升", 殖民.殖民星系, left);
    }
    // 8, 9: what to save up for.
    if (cheapest.facility)
        return TextFormat("下一步：攒能源升级{0}，还差{1}", cheapest.facility->资源名称,
                          cheapest.price - energy);
    return TextFormat("下一步：攒仿生人，继续殖民{0}", 殖民.殖民星系);
}
