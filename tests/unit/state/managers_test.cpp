// The managers' list against what the managers really write: the save files and their keys are the
// on-disk format, so they are written out here once more, on purpose.
#include <fstream>

#include <nlohmann/json.hpp>

#include "game/state/managers.hpp"
#include "tests/unit/state/state_fixture.hpp"

namespace state_test {
namespace {

struct Expected {
    const char* name;
    const char* file;
    std::vector<std::string> keys;
};

// Load order: the version gate first (it may clear the others), the daily reset last.
const std::vector<Expected> kManagers = {
    {"版本校验", "版本校验.qdat", {"版本校验"}},
    {"离线管理", "离线数据.qdat", {"离线数据"}},
    {"广告数据", "广告数据.qdat", {"广告数据"}},
    {"仓库数据", "库存数据.qdat", {"库存数据"}},
    {"资源数据", "资源数据.qdat", {"资源数据", "肝帝数据", "广告数据"}},
    {"殖民数据", "殖民数据.qdat", {"殖民数据"}},
    {"掠夺数据", "星际掠夺.qdat", {"星际掠夺"}},
    {"抽奖数据", "抽奖数据.qdat", {"抽奖数据"}},
    {"设置数据", "设置数据.qdat", {"设置数据", "统计数据"}},
    {"每日重置", "一日刷新.qdat", {"一日刷新"}},
};

using ManagersList = StateTest;

TEST_F(ManagersList, NamesFilesAndKeysInLoadOrderMatchWhatEachManagerWrites) {
    const auto& list = DataManagers();
    ASSERT_EQ(list.size(), kManagers.size());
    LoadAllData();
    for (size_t i = 0; i < list.size(); ++i) {
        const DataManager& m = list[i];
        const Expected& e = kManagers[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(m.name, e.name);
        EXPECT_EQ(m.file, e.file);
        EXPECT_EQ(std::vector<std::string>(m.keys.begin(), m.keys.end()), e.keys);
        EXPECT_EQ(m.keptByClear, i == 0);
        // This manager's save alone writes exactly its file, with exactly its keys in that order.
        for (const auto& f : fs::directory_iterator(dir)) fs::remove(f.path());
        m.save();
        std::vector<std::string> files;
        for (const auto& f : fs::directory_iterator(dir)) files.push_back(f.path().filename().string());
        ASSERT_EQ(files, std::vector<std::string>{e.file});
        std::ifstream in(dir / e.file);
        const auto json = nlohmann::ordered_json::parse(in);
        std::vector<std::string> keys;
        for (const auto& [key, value] : json.items()) keys.push_back(key);
        EXPECT_EQ(keys, e.keys);
    }
}

}  // namespace
}  // namespace state_test
