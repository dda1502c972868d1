// Stock operations, price conversions and persistence of the warehouse.
#include "game/state/warehouse.hpp"

#include <exception>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"
#include "engine/save/save.hpp"
#include "game/numbers/text_format.hpp"
#include "game/services/scene_paths.hpp"
#include "game/state/repair.hpp"
#include "game/state/state_hooks.hpp"

namespace {
constexpr const char* k价格配置 = "Res/Json/价格配置";
constexpr const char* k首页 = scene_path::游戏首页;
}  // namespace

Date_仓库数据::Date_仓库数据() : Date_数据基类("库存数据") {}

// The rows are read into a local table and moved into the member only at the end, so a row that
// fails to convert leaves an empty table, never half of one.
void Date_仓库数据::Fun_数据初始化() {
    tsl::ordered_map<std::string, Zdy_仓库配置> table;
    try {
        auto json = engine::assets::LoadJson(k价格配置);
        if (!json || !json->is_object()) throw std::runtime_error("缺少或无法解析");
        for (const auto& [name, row] : json->items()) table[name] = row.get<Zdy_仓库配置>();
    } catch (const std::exception& e) {
        engine::Log(std::string(k价格配置) + " 读取失败: " + e.what());
        table.clear();
    }
    Dict_仓库配置 = std::move(table);
    for (const auto& [name, row] : Dict_仓库配置) List_所有资源.push_back(name);
}

void Date_仓库数据::Fun_本地读取() {
    // The price table has to be in place first, because the damaged-name test below compares each
    // stored name with it.
    Fun_数据初始化();
    if (!engine::save::FileExists(Path)) return;
    try {
        Dict_存储数据.clear();
        engine::save::LoadReport report = engine::save::LoadInto(key, Path, Dict_存储数据);
        for (const auto& [name, stored] : Dict_存储数据) {
            // A row whose name is one flipped bit from a resource of the price table is damage: the
            // file is kept aside and the rows that read stay. Other names outside the table (a
            // redeemed gift) are kept.
            if (Fun_是损坏的名称(name, Dict_仓库配置)) {
                // Joining the load's own report lets this row be judged together with the damage
                // LoadInto found, while the row itself never reaches the live stock.
                report.damaged.push_back(name + ": a damaged resource name");
                continue;
            }
            Fun_检查数值(stored.当前库存, name);
            ENGINE_SAVE_COPY(GI_STOCK_FIELDS, Dict_仓库数据[name], stored);
        }
        if (Fun_读取报告(key, report)) Fun_数据异常处理();
    } catch (const std::exception& e) {
        Fun_数据异常处理();
        Fun_记录读取错误(key, e);
    }
}

void Date_仓库数据::Fun_本地保存() {
    // Rebuilt from the live stock, so rows left over from loading, the refused ones included, do
    // not go back into the file.
    Dict_存储数据.clear();
    for (const auto& [name, live] : Dict_仓库数据)
        ENGINE_SAVE_COPY(GI_STOCK_FIELDS, Dict_存储数据[name], live);
    engine::save::Save(key, Dict_存储数据, Path);
}

void Date_仓库数据::Fun_数据异常处理() {
    Fun_存档异常提示(key, false);
}

LNumber Date_仓库数据::Fun_获取资源数量(const std::string& 资源名称) const {
    auto it = Dict_仓库数据.find(资源名称);
    if (it == Dict_仓库数据.end()) return LNumber(0);
    return it->second.当前库存;
}

// Tests and, if asked, pays in one call: with 500 held, a price of 300 returns true and leaves
// 200, while 600 returns false and takes nothing. A resource without a row returns false.
bool Date_仓库数据::Fun_是否拥有这么多资源(const std::string& 资源名称, const LNumber& 比较数量,
                                           bool 是否减去比较资源数量) {
    auto it = Dict_仓库数据.find(资源名称);
    if (it == Dict_仓库数据.end()) return false;
    bool enough = it->second.当前库存 >= 比较数量;
    if (enough && 是否减去比较资源数量) Fun_资源减少(资源名称, 比较数量);
    return enough;
}

void Date_仓库数据::Fun_资源减少(const std::string& 资源名称, const LNumber& 减少数量) {
    auto& row = Dict_仓库数据[资源名称];
    row.当前库存 = row.当前库存 - 减少数量;
    // Floors the stock at zero: taking 250 from 100 leaves 0. The shortfall is not reported, so a
    // caller that must not overspend tests with Fun_是否拥有这么多资源 first.
    if (row.当前库存.Fun_返回双精度小数() < 0.0) row.当前库存 = LNumber(0);
    Fun_发送更新(资源名称);
}

void Date_仓库数据::Fun_资源增加(const std::string& 资源名称, const LNumber& 增加数量) {
    auto& row = Dict_仓库数据[资源名称];
    if (row.当前库存.Fun_返回双精度小数() < 0.0) row.当前库存 = LNumber(0);
    row.当前库存 = row.当前库存 + 增加数量;
    Fun_发送更新(资源名称);
}

void Date_仓库数据::Fun_发送更新(const std::string& 资源名称) {
    // Only the redraw is skipped; the stock has already changed by now.
    if (!Hooks().对象是否激活(k首页)) return;
    Hooks().发送仓库更新(Event_仓库更新{资源名称, ""});
}

LNumber Date_仓库数据::Fun_比列转化(const std::string& 自身资源, const std::string& 目标资源,
                                    const LNumber& 转化数量) const {
    auto from = Dict_仓库配置.find(自身资源);
    auto to = Dict_仓库配置.find(目标资源);
    if (from == Dict_仓库配置.end() || to == Dict_仓库配置.end()) return LNumber(0);
    // Goes through the common unit: 10 units at ratio 6 are worth 60, which gives 15 at ratio 4.
    LNumber product = 转化数量 * static_cast<double>(from->second.转化比列);
    LNumber quotient = product / static_cast<double>(to->second.转化比列);
    return LNumber::Fun_返回整数(quotient);
}

void Date_仓库数据::Fun_增加十万() {
    for (const auto& [name, row] : Dict_仓库配置) Fun_资源增加(name, LNumber(100000));
}
