// Every stored field of every manager survives a save and a load: each is set to a value that is
// neither its live nor its stored default, the save-all writes it into its file under its key, and
// after every manager is put back to its defaults the load-all brings it back. The table must name
// every field the files hold, so a field added to a record without a line here fails too.
#include <fstream>
#include <map>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "engine/save/save_fields.hpp"
#include "game/numbers/lnumber_json.hpp"
#include "game/state/managers.hpp"
#include "game/state/statistics.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

using Json = nlohmann::ordered_json;

// One stored field: where it lives in the files, how the game holds it in memory, and the value.
struct Row {
    std::string file, key, entry, field;  // entry: the map entry ("" for a plain record)
    std::function<void()> set;            // puts the value into the place the save copies from
    std::function<Json()> read;           // that place
    bool afterLoad;                       // false where the load replaces it by design (noted)
    Json value;
};

// `place` returns the field in memory; `afterLoad` is false where the load recomputes it.
template <class Place, class T>
Row Field(std::string file, std::string key, std::string entry, std::string field, Place place, T value,
          bool afterLoad = true) {
    using V = std::decay_t<decltype(place())>;
    const V v = value;
    return {std::move(file),
            std::move(key),
            std::move(entry),
            std::move(field),
            [place, v] { place() = v; },
            [place] { return Json(place()); },
            afterLoad,
            Json(v)};
}

#define AT(expr)     \
    []() -> auto& {  \
        return expr; \
    }

auto& C() {
    return Date_殖民数据::GetInstance();
}
auto& P() {
    return Date_掠夺数据::GetInstance();
}
auto& O() {
    return Date_离线管理::GetInstance();
}
auto& R() {
    return Date_资源数据::GetInstance();
}
auto& A() {
    return Date_广告数据::GetInstance();
}
auto& S() {
    return Date_统计数据::GetInstance();
}

std::vector<Row> Rows() {
    const std::int64_t day = static_cast<std::int64_t>(kStart) - 1000;  // a day begun 1000 s ago
    std::vector<std::string> codes = {"码一", "码二"};
    tsl::ordered_map<std::string, LNumber> transfer;
    transfer["能源"] = LNumber(500);
    transfer["粮食"] = LNumber(7);
    Zdy_肝帝数据_存储 oldGrinder;
    oldGrinder.等级 = 3;
    oldGrinder.额外加成 = 2;
    oldGrinder.总点击次数 = LNumber(9);
    oldGrinder.今日点击次数 = LNumber(8);
    return {
        Field("版本校验.qdat", "版本校验", "", "校验版本号",
              AT(Date_版本校验::GetInstance().版本校验.校验版本号), 2),

        Field("离线数据.qdat", "离线数据", "", "能源等级", AT(O().离线数据.能源等级), 5),
        Field("离线数据.qdat", "离线数据", "", "粮食等级", AT(O().离线数据.粮食等级), 6),
        Field("离线数据.qdat", "离线数据", "", "人口等级", AT(O().离线数据.人口等级), 7),
        // The load raises the three caps to 1000 whatever the file says.
        Field("离线数据.qdat", "离线数据", "", "能源最大等级", AT(O().离线数据.能源最大等级), 900, false),
        Field("离线数据.qdat", "离线数据", "", "粮食最大等级", AT(O().离线数据.粮食最大等级), 901, false),
        Field("离线数据.qdat", "离线数据", "", "人口最大等级", AT(O().离线数据.人口最大等级), 902, false),
        // The save stamps the current time.
        Field("离线数据.qdat", "离线数据", "", "下线时间戳", AT(O().离线数据.下线时间戳),
              static_cast<std::int64_t>(kStart)),
        // A reward counted and not claimed comes back as it was (no time away since it was saved).
        Field("离线数据.qdat", "离线数据", "", "待领取时间", AT(O().离线数据.待领取时间), std::int64_t{1200}),
        Field("离线数据.qdat", "离线数据", "", "待领取能源", AT(O().离线数据.待领取能源), LNumber(7200)),
        Field("离线数据.qdat", "离线数据", "", "待领取粮食", AT(O().离线数据.待领取粮食), LNumber(2400)),
        Field("离线数据.qdat", "离线数据", "", "待领取仿生人", AT(O().离线数据.待领取仿生人), LNumber(600)),

        Field("广告数据.qdat", "广告数据", "全部出售", "已过时间", AT(A().Dict_广告信息["全部出售"].已过时间),
              11),
        Field("广告数据.qdat", "广告数据", "全部出售", "时间戳", AT(A().Dict_广告信息["全部出售"].时间戳),
              static_cast<std::int64_t>(day)),
        Field("广告数据.qdat", "广告数据", "全部出售", "当前观看次数",
              AT(A().Dict_广告信息["全部出售"].当前观看次数), 2),
        Field("广告数据.qdat", "广告数据", "全部出售", "最大观看次数",
              AT(A().Dict_广告信息["全部出售"].最大观看次数), 5),

        Field("库存数据.qdat", "库存数据", "能源", "当前库存",
              AT(Date_仓库数据::GetInstance().Dict_仓库数据["能源"].当前库存), LNumber(1.5, 7)),

        Field("资源数据.qdat", "资源数据", "光伏阵列", "等级", AT(R().Dict_资源数据["光伏阵列"].等级), 7),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "最大等级", AT(R().Dict_资源数据["光伏阵列"].最大等级),
              150),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "广告加成", AT(R().Dict_资源数据["光伏阵列"].广告加成),
              2),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "是否解锁", AT(R().Dict_资源数据["光伏阵列"].是否解锁),
              true),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "是否工作", AT(R().Dict_资源数据["光伏阵列"].是否工作),
              true),
        // Three fields only the stored form carries: written back as they were read.
        Field("资源数据.qdat", "资源数据", "光伏阵列", "广告购买时间",
              AT(R().Dict_存储数据_资源["光伏阵列"].广告购买时间), static_cast<std::int64_t>(day)),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "已过时间",
              AT(R().Dict_存储数据_资源["光伏阵列"].已过时间), 33),
        Field("资源数据.qdat", "资源数据", "光伏阵列", "肝帝数据",
              AT(R().Dict_存储数据_资源["光伏阵列"].肝帝数据), oldGrinder),
        Field("资源数据.qdat", "肝帝数据", "获取能源", "等级", AT(R().Dict_肝帝数据["获取能源"].等级), 4),
        Field("资源数据.qdat", "肝帝数据", "获取能源", "额外加成", AT(R().Dict_肝帝数据["获取能源"].额外加成),
              2),  // the advert's doubling, the only value beside 1
        Field("资源数据.qdat", "肝帝数据", "获取能源", "总点击次数",
              AT(R().Dict_肝帝数据["获取能源"].总点击次数), LNumber(77)),
        Field("资源数据.qdat", "肝帝数据", "获取能源", "今日点击次数",
              AT(R().Dict_肝帝数据["获取能源"].今日点击次数), LNumber(66)),
        Field("资源数据.qdat", "广告数据", "获取粮食", "加成剩余时间",
              AT(R().Dict_广告数据["获取粮食"].加成剩余时间), 120),

        Field("殖民数据.qdat", "殖民数据", "", "殖民ID", AT(C().殖民数据.殖民ID), 3),
        Field("殖民数据.qdat", "殖民数据", "", "点击等级", AT(C().殖民数据.点击等级), 7),
        Field("殖民数据.qdat", "殖民数据", "", "暴击等级", AT(C().殖民数据.暴击等级), 8),
        Field("殖民数据.qdat", "殖民数据", "", "额外等级", AT(C().殖民数据.额外等级), 9),
        Field("殖民数据.qdat", "殖民数据", "", "自动殖民等级", AT(C().殖民数据.自动殖民等级), 4),
        // The load sets these two caps to 1000 whatever the file says.
        Field("殖民数据.qdat", "殖民数据", "", "点击最大等级", AT(C().殖民数据.点击最大等级), 900, false),
        Field("殖民数据.qdat", "殖民数据", "", "暴击最大等级", AT(C().殖民数据.暴击最大等级), 90),
        Field("殖民数据.qdat", "殖民数据", "", "额外最大等级", AT(C().殖民数据.额外最大等级), 901, false),
        Field("殖民数据.qdat", "殖民数据", "", "自动殖民最大等级", AT(C().殖民数据.自动殖民最大等级), 8),
        Field("殖民数据.qdat", "殖民数据", "", "已循环次数", AT(C().殖民数据.已循环次数), 2),
        Field("殖民数据.qdat", "殖民数据", "", "已殖民次数", AT(C().殖民数据.已殖民次数), 5),
        Field("殖民数据.qdat", "殖民数据", "", "已殖民人口", AT(C().殖民数据.已殖民人口), LNumber(4321)),
        Field("殖民数据.qdat", "殖民数据", "", "是否开启自动殖民", AT(C().殖民数据.是否开启自动殖民), true),
        Field("殖民数据.qdat", "殖民数据", "", "是否关闭自动殖民提示", AT(C().殖民数据.是否关闭自动殖民提示),
              true),

        Field("星际掠夺.qdat", "星际掠夺", "", "资源获取等级", AT(P().掠夺数据.资源获取等级), 6),
        // Only the stored form carries it (the live cap is always 200).
        Field("星际掠夺.qdat", "星际掠夺", "", "资源获取最大等级", AT(P().存储数据.资源获取最大等级), 150),
        Field("星际掠夺.qdat", "星际掠夺", "", "加速剩余时间", AT(P().掠夺数据.加速剩余时间), 300),
        Field("星际掠夺.qdat", "星际掠夺", "", "多少秒获得资源", AT(P().掠夺数据.多少秒获得资源), 8),
        Field("星际掠夺.qdat", "星际掠夺", "", "是否在掠夺", AT(P().掠夺数据.是否在掠夺), true),
        Field("星际掠夺.qdat", "星际掠夺", "", "Dict_中转空间", AT(P().掠夺数据.Dict_中转空间), transfer),

        Field("抽奖数据.qdat", "抽奖数据", "", "抽奖次数", AT(Date_抽奖数据::GetInstance().抽奖数据.抽奖次数),
              55),

        Field("设置数据.qdat", "设置数据", "", "音效大小", AT(Date_设置数据::GetInstance().设置数据.音效大小),
              45),
        Field("设置数据.qdat", "设置数据", "", "背景音乐大小",
              AT(Date_设置数据::GetInstance().设置数据.背景音乐大小), 12),
        Field("设置数据.qdat", "设置数据", "", "List_已用注册码",
              AT(Date_设置数据::GetInstance().设置数据.List_已用注册码), codes),
        Field("设置数据.qdat", "设置数据", "", "数字显示", AT(Date_设置数据::GetInstance().设置数据.数字显示),
              k数字显示_科学),
        Field("设置数据.qdat", "设置数据", "", "显示帧率", AT(Date_设置数据::GetInstance().设置数据.显示帧率),
              true),

        // The statistics, a record of the settings' file.
        Field("设置数据.qdat", "统计数据", "", "首次启动时间戳", AT(S().统计数据.首次启动时间戳),
              static_cast<std::int64_t>(day) - 86400),
        Field("设置数据.qdat", "统计数据", "", "前台时间", AT(S().统计数据.前台时间), std::int64_t{3601}),
        Field("设置数据.qdat", "统计数据", "", "后台时间", AT(S().统计数据.后台时间), std::int64_t{602}),
        Field("设置数据.qdat", "统计数据", "", "离线时间", AT(S().统计数据.离线时间), std::int64_t{43200}),
        Field("设置数据.qdat", "统计数据", "", "殖民点击次数", AT(S().统计数据.殖民点击次数),
              std::int64_t{445}),
        Field("设置数据.qdat", "统计数据", "", "殖民星球数", AT(S().统计数据.殖民星球数), std::int64_t{12}),
        Field("设置数据.qdat", "统计数据", "", "殖民星系数", AT(S().统计数据.殖民星系数), std::int64_t{1}),
        Field("设置数据.qdat", "统计数据", "", "累计生产能源", AT(S().统计数据.累计生产能源),
              LNumber(1.25, 3)),
        Field("设置数据.qdat", "统计数据", "", "累计生产粮食", AT(S().统计数据.累计生产粮食), LNumber(51840)),
        Field("设置数据.qdat", "统计数据", "", "累计生产仿生人", AT(S().统计数据.累计生产仿生人), LNumber(3)),
        Field("设置数据.qdat", "统计数据", "", "最大库存能源", AT(S().统计数据.最大库存能源),
              LNumber(7.5, 4)),
        Field("设置数据.qdat", "统计数据", "", "最大库存粮食", AT(S().统计数据.最大库存粮食), LNumber(120)),
        Field("设置数据.qdat", "统计数据", "", "最大库存仿生人", AT(S().统计数据.最大库存仿生人),
              LNumber(2.5, 2)),
        Field("设置数据.qdat", "统计数据", "", "掠夺次数", AT(S().统计数据.掠夺次数), std::int64_t{9}),
        Field("设置数据.qdat", "统计数据", "", "抽奖次数", AT(S().统计数据.抽奖次数), std::int64_t{31}),
        Field("设置数据.qdat", "统计数据", "", "最大奖金", AT(S().统计数据.最大奖金), LNumber(6666)),

        Field("一日刷新.qdat", "一日刷新", "", "今日第一次启动时间戳",
              AT(Date_每日重置::GetInstance().每日重置.今日第一次启动时间戳), static_cast<std::int64_t>(day)),
        // What the load computes from that start of day.
        Field("一日刷新.qdat", "一日刷新", "", "剩余时间", AT(Date_每日重置::GetInstance().每日重置.剩余时间),
              85400),
    };
}

Json ReadJson(const fs::path& p) {
    std::ifstream in(p);
    return Json::parse(in);
}

using RoundTrip = StateTest;

TEST_F(RoundTrip, EveryStoredFieldOfEveryManagerIsSavedAndLoadedBack) {
    LoadAllData();
    const std::vector<Row> rows = Rows();
    for (const Row& r : rows) {
        EXPECT_NE(r.read(), r.value) << r.key << " " << r.field << ": already the value after a fresh start";
        r.set();
    }
    SaveAllData();

    // Saved: each field in its file, under its key (and entry), with the value set.
    std::map<std::string, Json> files;
    for (const DataManager& m : DataManagers()) files[std::string(m.file)] = ReadJson(dir / m.file);
    std::map<std::string, std::set<std::string>> named;  // "file/key/entry" → the table's fields
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file + " " + r.key + " " + r.entry + " " + r.field);
        const Json& top = files.at(r.file).at(r.key);
        const Json& record = r.entry.empty() ? top : top.at(r.entry);
        ASSERT_TRUE(record.contains(r.field));
        EXPECT_EQ(record.at(r.field), r.value);
        named[r.file + "/" + r.key + "/" + r.entry].insert(r.field);
    }
    // The table names every field of those records, and every key of every file.
    for (const DataManager& m : DataManagers()) {
        for (std::string_view key : m.keys) {
            SCOPED_TRACE(std::string(m.file) + " " + std::string(key));
            bool covered = false;
            for (const auto& [where, fields] : named) {
                const std::string prefix = std::string(m.file) + "/" + std::string(key) + "/";
                if (where.rfind(prefix, 0) != 0) continue;
                covered = true;
                const Json& top = files.at(std::string(m.file)).at(std::string(key));
                const std::string entry = where.substr(prefix.size());
                const Json& record = entry.empty() ? top : top.at(entry);
                std::set<std::string> inFile;
                for (const auto& [field, value] : record.items()) inFile.insert(field);
                EXPECT_EQ(inFile, fields) << where;
            }
            EXPECT_TRUE(covered);
        }
    }

    // Loaded: every manager back at its defaults, then the load-all.
    ResetManagers();
    LoadAllData();
    for (const Row& r : rows) {
        if (!r.afterLoad) continue;
        SCOPED_TRACE(r.file + " " + r.key + " " + r.entry + " " + r.field);
        EXPECT_EQ(r.read(), r.value);
    }
}

}  // namespace
}  // namespace state_test
