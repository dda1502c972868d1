// A headless play-through of the economy with the real managers, formulas and configuration: a
// player who runs every facility that can be fed, sells what nothing consumes, buys the cheapest
// sensible upgrade, clicks colonisation once a second and switches automatic colonisation on when
// allowed. It checks the pacing milestones and that every facility becomes reachable, and prints
// the figures quoted in docs/ECONOMY.md.
#include <cstdio>
#include <map>

#include "game/services/mod_method.hpp"
#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

// Plays the game against the live manager singletons, one Step at a time. Step's order matters:
// Produce moves the stocks and sets each running facility's shortage flag, Sell turns surplus into
// energy, ManageFacilities and Net read that flag, Upgrade spends the energy, Colonise spends
// androids, and Record notes what the step reached. The references alias the managers' own data,
// so that data must be loaded before the first Step.
class Player {
  public:
    Player()
        : w(Date_仓库数据::GetInstance()), r(Date_资源数据::GetInstance()), c(Date_殖民数据::GetInstance()) {}

    double time = 0;
    double firstUpgrade = -1, secondFacility = -1, firstOre = -1, firstMineral = -1, firstGalaxy = -1;
    std::map<std::string, double> unlockedAt;
    int galaxies = 0;

    void Step(double dt) {
        time += dt;
        Produce(dt);
        Sell();
        ManageFacilities();
        Upgrade();
        Colonise(dt);
        Record();
    }

    bool AllUnlocked() const { return unlockedAt.size() == r.Dict_资源数据.size(); }

  private:
    Date_仓库数据& w;
    Date_资源数据& r;
    Date_殖民数据& c;
    std::map<std::string, int> shortSteps;
    std::map<std::string, double> retryAt;

    static double D(const LNumber& x) { return x.Fun_返回双精度小数(); }
    double Stock(const std::string& name) const { return D(w.Fun_获取资源数量(name)); }

    // One production second (scaled by dt), as the ticker does it.
    void Produce(double dt) {
        // Changes are gathered here and applied after the loop, so the facilities all check the
        // stock as it stood at the start of the step and table order gives none of them fresher
        // goods.
        tsl::ordered_map<std::string, LNumber> acc;
        for (const auto& [name, row] : w.Dict_仓库数据) acc[name] = LNumber(0);
        for (auto it = r.Dict_资源数据.begin(); it != r.Dict_资源数据.end(); ++it) {
            auto& f = it.value();
            if (!f.是否解锁 || !f.是否工作) continue;
            r.Fun_获取该设施数据(f, 0);
            // The check asks for the input of the whole step: at 3 a second and dt 10 it wants 30
            // in stock, and with 29 the facility makes nothing at all instead of a part.
            LNumber need = f.每秒消耗物资数量 * dt;
            if (f.每秒消耗物资名称 != "无" && !w.Fun_是否拥有这么多资源(f.每秒消耗物资名称, need, false)) {
                f.是否资源不足 = true;
                continue;
            }
            f.是否资源不足 = false;
            acc[f.每秒生产物资名称] = acc[f.每秒生产物资名称] + f.每秒生产物资数量 * dt;
            if (f.每秒消耗物资名称 != "无") acc[f.每秒消耗物资名称] = acc[f.每秒消耗物资名称] - need;
        }
        for (const auto& [name, change] : acc) w.Fun_资源增加(name, change);
    }

    // Net rate of a resource over the working, fed facilities.
    double Net(const std::string& name) const {
        double net = 0;
        for (const auto& [k, f] : r.Dict_资源数据) {
            if (!f.是否解锁 || !f.是否工作 || f.是否资源不足) continue;
            if (f.每秒生产物资名称 == name) net += D(f.每秒生产物资数量);
            if (f.每秒消耗物资名称 == name) net -= D(f.每秒消耗物资数量);
        }
        return net;
    }
    // Unlike Net this counts starved facilities too, so Sell goes on holding back a reserve for
    // the ones that are waiting for input.
    double Consumed(const std::string& name) const {
        double use = 0;
        for (const auto& [k, f] : r.Dict_资源数据)
            if (f.是否解锁 && f.是否工作 && f.每秒消耗物资名称 == name) use += D(f.每秒消耗物资数量);
        return use;
    }

    // Sells what no facility needs (keeping five minutes of what they do need) at the shop's price.
    void Sell() {
        for (const auto& name : w.List_所有资源) {
            if (name == "能源" || name == "仿生人") continue;
            // With 2 a second consumed, 600 are kept; 1000 held sells 400, while 601 sells nothing
            // because the surplus must exceed 1.
            double keep = Consumed(name) * 300;
            double held = Stock(name);
            if (held <= keep + 1) continue;
            // Half the energy value of one unit, rounded down but at least 1: a value of 5 sells
            // at 2, a value of 1 would give 0 and sells at 1.
            double price = std::max(1.0, std::floor(D(w.Fun_比列转化(name, "能源", LNumber(1))) / 2));
            LNumber amount = LNumber::Fun_返回整数(LNumber(held - keep));
            w.Fun_资源减少(name, amount);
            w.Fun_资源增加("能源", amount * price);
        }
    }

    void ManageFacilities() {
        for (auto it = r.Dict_资源数据.begin(); it != r.Dict_资源数据.end(); ++it) {
            auto& f = it.value();
            const std::string& key = it->first;
            if (!f.是否解锁) continue;
            const std::string& in = f.每秒消耗物资名称;
            if (f.是否工作) {
                // One fed step resets the count, so 20 means consecutive short steps: 20 simulated
                // seconds at dt 1, 200 at dt 10.
                shortSteps[key] = f.是否资源不足 ? shortSteps[key] + 1 : 0;
                if (shortSteps[key] >= 20) {  // starved for a while: switch it off and retry later
                    f.是否工作 = false;
                    shortSteps[key] = 0;
                    retryAt[key] = time + 300;
                }
                continue;
            }
            if (time < retryAt[key]) continue;
            r.Fun_获取该设施数据(f, 0);
            double need = D(f.每秒消耗物资数量);
            // One of three is enough: no input, a net rate that covers the need, or ten minutes of
            // it in stock. For a need of 4 that is a rate of 4, or 6 when the input is energy,
            // which also pays for upgrades, or a stock of 2400.
            if (in == "无" || Net(in) >= need * (in == "能源" ? 1.5 : 1.0) || Stock(in) >= need * 600)
                f.是否工作 = true;
        }
    }

    // Called after a facility level is bought. The end() test covers a next name that is not in
    // the table. The new facility starts working at once; if it cannot be fed, ManageFacilities
    // switches it off after its run of short steps.
    void Unlock(Zdy_资源数据& f) {
        const std::string& next = f.达成等级解锁设施;
        auto it = r.Dict_资源数据.find(next);
        if (it == r.Dict_资源数据.end() || f.等级 < f.多少级后解锁下个设施 || it->second.是否解锁) return;
        it.value().是否解锁 = true;
        it.value().是否工作 = true;
    }

    // Buys the cheapest upgrade that keeps every input fed, facility or colonisation clicker.
    void Upgrade() {
        for (int guard = 0; guard < 1000; ++guard) {
            Zdy_资源数据* best = nullptr;
            double bestPrice = 0;
            for (auto it = r.Dict_资源数据.begin(); it != r.Dict_资源数据.end(); ++it) {
                auto& f = it.value();
                if (!f.是否解锁 || !f.是否工作 || f.等级 >= f.最大等级) continue;
                double price = D(r.Fun_获取升级消耗(f, f.等级 + 1));
                if (f.每秒消耗物资名称 != "无") {
                    // A copy takes the next level's figures, leaving the live facility alone. With
                    // a net rate of 3 and 1.5 more used, 1.5 remains and passes; a net of 2 leaves
                    // 0.5, which fails for energy (at least 1) but passes for other inputs.
                    Zdy_资源数据 next = f;
                    r.Fun_获取该设施数据(next, f.等级 + 1);
                    double more = D(next.每秒消耗物资数量) - D(f.每秒消耗物资数量);
                    if (Net(f.每秒消耗物资名称) - more < (f.每秒消耗物资名称 == "能源" ? 1 : 0)) continue;
                }
                if (!best || price < bestPrice) best = &f, bestPrice = price;
            }
            auto& d = c.殖民数据;
            // The inner division is on integers: with k 1000, level 0 costs 1000, level 1 costs
            // 2*2*1000 = 4000 and level 2 costs 3*2*1000 = 6000. When no facility qualified,
            // bestPrice is 0, so none of these prices passes and the loop ends at the last check.
            auto clickerPrice = [](int l, int k) { return double((l + 1) * ((l + 1) / 2 + 1) * k); };
            double clickPrice = clickerPrice(d.点击等级, 1000), extraPrice = clickerPrice(d.额外等级, 2000);
            double energy = Stock("能源");
            // The clicker levels are worth it while they cost less than a facility level.
            if (d.额外等级 < d.额外最大等级 && extraPrice <= bestPrice && energy >= extraPrice) {
                w.Fun_资源减少("能源", LNumber(extraPrice));
                ++d.额外等级;
                c.Fun_获取额外数据(0);
                continue;
            }
            // Held below the extra level, which is tried first: Gain adds 额外殖民 free of charge,
            // while 点击效率 is also what a click costs in androids.
            if (d.点击等级 < d.点击最大等级 && clickPrice <= bestPrice && energy >= clickPrice &&
                d.点击等级 < d.额外等级) {
                w.Fun_资源减少("能源", LNumber(clickPrice));
                ++d.点击等级;
                c.Fun_获取点击数据(0);
                continue;
            }
            if (d.是否开启自动殖民 && d.自动殖民等级 < d.自动殖民最大等级) {
                double autoPrice = clickerPrice(d.自动殖民等级, 100000);
                if (autoPrice <= bestPrice && energy >= autoPrice) {
                    w.Fun_资源减少("能源", LNumber(autoPrice));
                    ++d.自动殖民等级;
                    c.Fun_获取自动点击数据(0);
                    continue;
                }
            }
            // Unlike the clickers above, no Fun_资源减少 follows: with true as its last argument the
            // check takes the price as well. This is the cheapest candidate, so failing here ends
            // the step's buying and the energy is saved up.
            if (!best || !w.Fun_是否拥有这么多资源("能源", LNumber(bestPrice), true)) return;
            ++best->等级;
            r.Fun_获取该设施数据(*best, 0);
            if (firstUpgrade < 0) firstUpgrade = time;
            Unlock(*best);
        }
    }

    void Add(const LNumber& gain) {
        auto& d = c.殖民数据;
        d.已殖民人口 = d.已殖民人口 + gain;
        if (d.已殖民人口 >= d.单次需要殖民的总人口) {
            d.已殖民次数 += 1;
            if (d.已殖民次数 >= d.总殖民次数) {
                // Copied before the re-initialisation, since d refers to the record that call
                // works on and the energy owed is the finished galaxy's.
                LNumber reward = d.奖励的能源;
                c.Fun_星系配置初始化(true);
                c.Fun_提升所有设施最大等级();
                w.Fun_资源增加("能源", reward);
                ++galaxies;
                if (firstGalaxy < 0) firstGalaxy = time;
            }
            // What goes past the target is dropped: 95 of 100 plus a gain of 10 restarts at 0, not
            // 5.
            d.已殖民人口 = LNumber(0);
        }
    }
    LNumber Gain() {
        auto& d = c.殖民数据;
        LNumber base = d.点击效率;
        // A critical hit doubles the base but not the extra: base 10 and extra 3 give 23, not 26.
        if (Mod_方法::Fun_随机概率_单_整(d.暴击几率)) base = base * 2.0;
        return base + d.额外殖民;
    }

    void Colonise(double dt) {
        auto& d = c.殖民数据;
        if (!d.是否开启自动殖民 && Stock("仿生人") >= 100000) d.是否开启自动殖民 = true;
        for (int i = 0; i < static_cast<int>(dt); ++i) {  // one manual click a second
            if (!w.Fun_是否拥有这么多资源("仿生人", d.点击效率, true)) break;
            Add(Gain());
        }
        if (!d.是否开启自动殖民) return;
        int n = d.每秒自动点击次数 * static_cast<int>(dt);
        LNumber cost = d.点击效率;
        if (!w.Fun_是否拥有这么多资源("仿生人", cost, false)) return;
        for (int i = 0; i < n; ++i) Add(Gain());
        w.Fun_资源减少("仿生人", cost * static_cast<double>(n));
    }

    void Record() {
        for (const auto& [k, f] : r.Dict_资源数据)
            if (f.是否解锁 && !unlockedAt.count(k)) unlockedAt[k] = time;
        if (secondFacility < 0) {
            int chained = 0;
            for (const auto& [k, f] : r.Dict_资源数据) chained += f.是否解锁 && f.ID > 1;
            if (chained > 0) secondFacility = time;
        }
        for (const auto& name : w.List_所有资源) {
            const auto& row = w.Dict_仓库配置.at(name);
            if (Stock(name) <= 0 && Consumed(name) == 0) continue;
            if (row.仓库分类 == "矿石" && firstOre < 0) firstOre = time;
            if (row.仓库分类 == "精炼矿物" && firstMineral < 0) firstMineral = time;
        }
    }
};

std::string Clock(double s) {
    char buf[32];
    if (s < 0) return "never";
    std::snprintf(buf, sizeof buf, "%dh%02dm%02ds", int(s) / 3600, int(s) / 60 % 60, int(s) % 60);
    return buf;
}

using Economy = StateTest;

TEST_F(Economy, SensiblePlayerReachesEveryMilestoneAndEveryFacility) {
    Mod_方法::SetRandomSeed(42);
    LoadAllData();
    Player p;
    while (p.time < 2 * 3600) p.Step(1);
    while (!p.AllUnlocked() && p.time < 7 * 86400) p.Step(10);

    std::printf(
        "first upgrade %s\nsecond facility %s\nfirst ore %s\nfirst refined mineral %s\nfirst galaxy %s\n",
        Clock(p.firstUpgrade).c_str(), Clock(p.secondFacility).c_str(), Clock(p.firstOre).c_str(),
        Clock(p.firstMineral).c_str(), Clock(p.firstGalaxy).c_str());
    for (const auto& [k, t] : p.unlockedAt) std::printf("  %s %s\n", k.c_str(), Clock(t).c_str());
    std::printf("galaxies completed %d, simulated %s\n", p.galaxies, Clock(p.time).c_str());

    EXPECT_GT(p.firstUpgrade, 0);
    EXPECT_LT(p.firstUpgrade, 5 * 60);
    EXPECT_LT(p.secondFacility, 20 * 60);
    EXPECT_GT(p.firstMineral, 0);
    EXPECT_LT(p.firstMineral, 2 * 3600);
    EXPECT_GT(p.firstGalaxy, 0);
    EXPECT_LT(p.firstGalaxy, 3 * 3600);
    EXPECT_TRUE(p.AllUnlocked());
    // The loop may run on to seven days, so a slow tree fails here with its time already printed
    // rather than being cut off at the bound.
    EXPECT_LT(p.time, 24 * 3600);  // the whole tree opens within a day of play
}

// Structure of the configuration: every facility is reachable through the unlock chains from one
// that is unlocked at the start, every name it uses is in the price table, IDs give useful output.
TEST_F(Economy, ConfigurationHasNoDeadEnds) {
    auto& w = Date_仓库数据::GetInstance();
    auto& r = Date_资源数据::GetInstance();
    w.Fun_数据初始化();
    r.Fun_数据初始化();
    ASSERT_FALSE(r.Dict_资源数据.empty());
    std::map<std::string, int> perType;
    std::set<std::string> reached;
    for (const auto& [k, f] : r.Dict_资源数据) {
        ++perType[f.资源类型];
        if (f.是否解锁) reached.insert(k);
        if (f.每秒消耗物资名称 != "无") {
            EXPECT_EQ(w.Dict_仓库配置.count(f.每秒消耗物资名称), 1u) << k;
        }
        EXPECT_EQ(w.Dict_仓库配置.count(f.每秒生产物资名称), 1u) << k;
        EXPECT_GT(f.ID, 0) << k;
        if (f.资源类型 == "挖取矿石") {
            EXPECT_LE(f.ID, 4) << k;
        }
        if (f.资源类型 == "合成矿石") {
            EXPECT_LE(f.ID, 8) << k;
        }
        EXPECT_GT(f.每秒生产物资数量.Fun_返回双精度小数(), 0) << k;
    }
    EXPECT_EQ(perType.size(), 5u);
    const auto& first = r.Dict_资源数据.begin()->second;
    EXPECT_EQ(first.资源类型, "获取能源");
    EXPECT_TRUE(first.是否解锁 && first.是否工作);
    // Passes repeat until one adds nothing, since a facility may stand in the table before the one
    // that unlocks it. It ends because reached only grows and takes only names from the table.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [k, f] : r.Dict_资源数据)
            if (reached.count(k) && r.Dict_资源数据.count(f.达成等级解锁设施) &&
                !reached.count(f.达成等级解锁设施)) {
                reached.insert(f.达成等级解锁设施);
                grew = true;
            }
    }
    EXPECT_EQ(reached.size(), r.Dict_资源数据.size());
    // Every input is produced by some facility.
    for (const auto& [k, f] : r.Dict_资源数据) {
        if (f.每秒消耗物资名称 == "无") continue;
        bool produced = false;
        for (const auto& [k2, g] : r.Dict_资源数据)
            produced = produced || g.每秒生产物资名称 == f.每秒消耗物资名称;
        EXPECT_TRUE(produced) << k;
    }
}

}  // namespace
}  // namespace state_test
