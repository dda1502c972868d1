// Every whole number of every stored record, at the ends of its type and just outside its field's
// range: the load holds it to that range and the levels to their caps, nothing overflows on the way
// (the sanitizer build runs this table too), the numbers derived from the levels stay small, and
// the next save writes the held value.
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/save/save_fields.hpp"
#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

using Json = nlohmann::ordered_json;

// Where one stored record lives: its file, key and entry path, and its field list.
struct RecordPlace {
    std::string file, key;
    std::vector<std::string> entry;
    const std::vector<engine::save::FieldInfo>& fields;
};

template <class T>
const std::vector<engine::save::FieldInfo>& FieldsOf() {
    return engine_save_fields(static_cast<const T*>(nullptr));
}

std::vector<RecordPlace> Places() {
    return {
        {"版本校验.qdat", "版本校验", {}, FieldsOf<Zdy_版本校验>()},
        {"离线数据.qdat", "离线数据", {}, FieldsOf<Zdy_离线管理_存储>()},
        {"广告数据.qdat", "广告数据", {"全部出售"}, FieldsOf<Zdy_广告信息>()},
        {"资源数据.qdat", "资源数据", {"太阳能帆板"}, FieldsOf<Zdy_资源数据_存储>()},
        {"资源数据.qdat", "资源数据", {"太阳能帆板", "肝帝数据"}, FieldsOf<Zdy_肝帝数据_存储>()},
        {"资源数据.qdat", "肝帝数据", {"获取能源"}, FieldsOf<Zdy_肝帝数据_存储>()},
        {"资源数据.qdat", "广告数据", {"获取能源"}, FieldsOf<Zdy_资源广告数据_存储>()},
        {"殖民数据.qdat", "殖民数据", {}, FieldsOf<Zdy_殖民数据_存储>()},
        {"星际掠夺.qdat", "星际掠夺", {}, FieldsOf<Zdy_掠夺数据_存储>()},
        {"抽奖数据.qdat", "抽奖数据", {}, FieldsOf<Zdy_抽奖数据_存储>()},
        {"设置数据.qdat", "设置数据", {}, FieldsOf<Zdy_设置数据_存储>()},
        {"一日刷新.qdat", "一日刷新", {}, FieldsOf<Zdy_每日重置>()},
    };
}

Json& At(Json& doc, const RecordPlace& p) {
    Json* v = &doc.at(p.key);
    for (const auto& e : p.entry) v = &v->at(e);
    return *v;
}

// The numbers the game derives from the levels it loaded, far from overflowing and within what
// the caps allow.
void ExpectLevelsWithinTheirCaps() {
    for (const auto& [name, d] : Date_资源数据::GetInstance().Dict_资源数据) {
        EXPECT_GE(d.等级, 1) << name;
        EXPECT_LE(d.等级, d.最大等级) << name;
        EXPECT_LE(d.最大等级, k设施最高等级) << name;
        // The facility panel's price of the next ten levels.
        EXPECT_TRUE(
            std::isfinite(Date_资源数据::GetInstance().Fun_获取升级消耗(d, d.等级 + 10).Fun_返回双精度小数()))
            << name;
    }
    const Zdy_殖民数据& c = Date_殖民数据::GetInstance().殖民数据;
    EXPECT_LE(c.点击等级, c.点击最大等级);
    EXPECT_LE(c.暴击等级, c.暴击最大等级);
    EXPECT_LE(c.额外等级, c.额外最大等级);
    EXPECT_LE(c.自动殖民等级, c.自动殖民最大等级);
    EXPECT_LE(c.自动殖民最大等级, k自动殖民最大等级);
    EXPECT_LE(c.每秒自动点击次数, 5 * k自动殖民最大等级);  // the ticker's clicks of one second
    const Zdy_离线管理& o = Date_离线管理::GetInstance().离线数据;
    for (int level : {o.能源等级, o.粮食等级, o.人口等级}) EXPECT_LE(level, k离线最大等级);
    EXPECT_LE(o.待领取时间, k离线最长时间);
    EXPECT_LE(Date_掠夺数据::GetInstance().掠夺数据.资源获取等级, 200);
    EXPECT_LE(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数, 2100);
}

using FieldRanges = StateTest;

TEST_F(FieldRanges, EveryWholeNumberAtItsExtremesIsHeldToItsRange) {
    LoadAllData();
    Date_广告数据::GetInstance().Fun_获取广告信息("全部出售").当前观看次数 = 1;
    SaveAllData();
    std::map<std::string, Json> good;
    for (const auto& f : kAllFiles) good[f] = Json::parse(ReadBytes(dir / f));
    int cases = 0;
    for (const RecordPlace& place : Places()) {
        for (const engine::save::FieldInfo& field : place.fields) {
            if (!field.whole) continue;
            const bool wide = field.bits == 64;
            std::vector<long long> values = {
                wide ? std::numeric_limits<long long>::min() : std::numeric_limits<int>::min(),
                wide ? std::numeric_limits<long long>::max() : std::numeric_limits<int>::max()};
            if (field.ranged) {
                if (field.lo > values[0]) values.push_back(field.lo - 1);
                if (field.hi < values[1]) values.push_back(field.hi + 1);
            }
            for (long long value : values) {
                SCOPED_TRACE(place.file + " " + place.key + " " + field.name + " = " + std::to_string(value));
                ++cases;
                Json doc = good[place.file];
                At(doc, place)[field.name] = value;
                WriteFile(place.file, doc.dump());  // the other files stay as saved
                ResetManagers();
                LoadAllData();
                ExpectLevelsWithinTheirCaps();
                for (const DataManager& m : DataManagers())
                    if (m.file == place.file) m.save();
                const Json saved = Json::parse(ReadBytes(dir / place.file));
                const Json& stored = At(const_cast<Json&>(saved), place).at(field.name);
                ASSERT_TRUE(stored.is_number_integer());
                if (field.ranged) {
                    EXPECT_GE(stored.get<long long>(), field.lo);
                    EXPECT_LE(stored.get<long long>(), field.hi);
                    // Held, not damage: the rest of the record is in use and no repair box shows.
                    EXPECT_TRUE(repairBoxes.empty());
                }
                repairBoxes.clear();
            }
        }
        WriteFile(place.file, good[place.file].dump());
    }
    EXPECT_GT(cases, 150);
}

// A facility's cap grows by its raise with every galaxy completed: a stored cap above what the
// colonisation record's galaxies give (from the balance code's 200) is held to that, and the level
// to the cap; a damaged colonisation record limits nothing beyond the field ranges.
TEST_F(FieldRanges, FacilityCapsAreHeldToWhatTheGalaxiesCompletedGive) {
    struct Case {
        const char* what;
        int loops, galaxy, cap, level;
        bool colonyDamaged;
        int wantCap, wantLevel;
    } cases[] = {
        {"no galaxy done", 0, 0, 5000, 4000, false, 200, 200},
        {"three galaxies done", 0, 3, 5000, 150, false, 215, 150},
        {"a pass and two galaxies", 1, 2, 400, 400, false, 340, 340},
        {"a reachable cap stays", 2, 0, 460, 460, false, 460, 460},
        {"below the configured cap", 0, 0, 3, 3, false, 20, 3},
        {"the colonisation record is damaged", 0, 0, 5000, 4000, true, 5000, 4000},
    };
    LoadAllData();
    SaveAllData();
    const Json resources = Json::parse(ReadBytes(dir / "资源数据.qdat"));
    const Json colony = Json::parse(ReadBytes(dir / "殖民数据.qdat"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json r = resources, k = colony;
        r["资源数据"]["太阳能帆板"]["最大等级"] = c.cap;
        r["资源数据"]["太阳能帆板"]["等级"] = c.level;
        k["殖民数据"]["已循环次数"] = c.loops;
        k["殖民数据"]["殖民ID"] = c.galaxy;
        if (c.colonyDamaged) k["殖民数据"].erase("点击等级");
        WriteFile("资源数据.qdat", r.dump());
        WriteFile("殖民数据.qdat", k.dump());
        ResetManagers();
        LoadAllData();
        const Zdy_资源数据& d = Date_资源数据::GetInstance().Dict_资源数据["太阳能帆板"];
        EXPECT_EQ(d.最大等级, c.wantCap);
        EXPECT_EQ(d.等级, c.wantLevel);
    }
}

}  // namespace
}  // namespace state_test
