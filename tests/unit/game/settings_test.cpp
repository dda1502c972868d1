// The settings window and the online services: version comparison, redeem answers, the client
// configuration file, and the window's volumes and redeem flow.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/app_info.hpp"
#include "game/app/client_config.hpp"
#include "game/app/online_services.hpp"
#include "game/app/settings_window.hpp"

namespace {
// Runs tables of inputs through the version, redeem and configuration functions and names the
// failing input in the message. The version and redeem functions turn text into an optional, where
// empty means the text was unusable. Loading the configuration changes process-wide settings
// instead, so that test restores them before each case and clears the server address at the end.
// Its files live in a folder named after the process id and emptied before use.
std::filesystem::path TempFolder(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}
}  // namespace

// The whole text is one decimal number, not a list of parts: 1.10 equals 1.1, so server version
// 1.9 is newer, and 1.20 equals 1.2, so it is not. Surrounding white space and a trailing dot are
// accepted. A sign, an exponent, a second dot or letters make the answer unknown.
TEST(VersionCheck, ComparesVersionsAsDecimalNumbers) {
    struct Case {
        const char* mine;
        const char* server;
        // Three answers: true for a newer server version, false for the same or an older one,
        // nullopt when either text cannot be read.
        std::optional<bool> newer;
    } cases[] = {
        {"1.2", "1.3", true},
        {"1.2", "1.2", false},
        {"1.2", "1.1", false},
        {"1.10", "1.9", true},
        {"1.9", "1.10", false},
        {"1.2", "1.20", false},
        {"1.2", " 1.3\n", true},
        {"1", "2", true},
        {"2.", "10", true},
        {"1.2", "", std::nullopt},
        {"1.2", "abc", std::nullopt},
        {"1.2", "1.2.3", std::nullopt},
        {"1.2", "-1", std::nullopt},
        {"1.2", "1e9", std::nullopt},
        {"1.2", ".", std::nullopt},
        {"1.2", "1.3beta", std::nullopt},
        {"v1.2", "1.3", std::nullopt},
    };
    // The optionals are compared whole, so an unknown answer does not pass for false.
    for (const auto& c : cases)
        EXPECT_EQ(Fun_需要更新(c.mine, c.server), c.newer) << c.mine << " vs " << c.server;
}

TEST(VersionCheck, NoticeAndLogTexts) {
    EXPECT_EQ(Fun_版本提示文本("1.2", "1.3"),
              "当前的版本为：<color=red>【1.2】</color>→最新版本为：<color=red>【1.3】</color>\n"
              "为了杜绝BUG，请前往【Tap】或者【好游】更新到最新版本。");
    EXPECT_EQ(Fun_更新日志文本("1.2", "修复了一些问题"), "当前版本1.2→修复了一些问题");
}

// One bad record refuses the whole list, even beside a good one. A record needs a non-empty name
// and a whole, non-negative number in range; 18446744073709551615 is 2^64 - 1, too large for a
// signed 64-bit integer. Key order and extra keys do not matter, and an empty list is a valid
// answer with no records.
TEST(RedeemAnswer, ParsesTheListOfRecordsOrRefusesTheWhole) {
    using namespace std::string_view_literals;
    struct Case {
        // A view with its own length: a plain C string would end at the first NUL and hide the
        // bytes that the last rows are about.
        std::string_view text;
        bool ok;
        std::size_t count;
    } cases[] = {
        {R"([{"资源":"能源","数量":100000},{"资源":"粮食","数量":5000}])", true, 2},
        {R"([])", true, 0},
        {R"([{"数量":7,"资源":"铜矿","其他":1}])", true, 1},
        {"", false, 0},
        {"兑换成功", false, 0},
        {R"({"资源":"能源","数量":1})", false, 0},
        {R"([{"资源":"能源"}])", false, 0},
        {R"([{"资源":"能源","数量":"100"}])", false, 0},
        {R"([{"资源":"能源","数量":1.5}])", false, 0},
        {R"([{"资源":"能源","数量":-5}])", false, 0},
        {R"([{"资源":"","数量":5}])", false, 0},
        {R"([{"资源":"能源","数量":1},3])", false, 0},
        {R"([{"资源":"能源","数量":18446744073709551615}])", false, 0},
        {R"([{"资源":"能源","数量":1}])"
         "garbage",
         false, 0},
        // A NUL byte ends the text for the JSON reader: what follows must still spoil the answer.
        {"[{\"资源\":\"能源\",\"数量\":1}]\0\xff"sv, false, 0},
        {"[{\"资源\":\"能源\",\"数量\":1}]\0"sv, false, 0},
        {"[]\0[]"sv, false, 0},
    };
    for (const auto& c : cases) {
        auto list = Fun_解析兑换码(c.text);
        // Stops at a wrong verdict; the size is compared only for accepted lists.
        ASSERT_EQ(list.has_value(), c.ok) << c.text;
        if (list) {
            EXPECT_EQ(list->size(), c.count) << c.text;
        }
    }
    // The table checks only sizes, so this pass checks the values and that the records keep their
    // order.
    auto list = Fun_解析兑换码(R"([{"资源":"能源","数量":100000},{"资源":"粮食","数量":5000}])");
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0].资源, "能源");
    EXPECT_EQ((*list)[0].数量, 100000);
    EXPECT_EQ((*list)[1].资源, "粮食");
    EXPECT_EQ((*list)[1].数量, 5000);
}

TEST(ClientConfigFile, OverridesDefaultsAndKeepsThemOnBadInput) {
    struct Case {
        const char* file;  // nullptr: no file
        const char *server, *test, *balance, *link;
    } cases[] = {
        {nullptr, "", "qk318", "潮汐校准", "https://www.taptap.cn/"},
        {R"({"server":"http://127.0.0.1:9/","testCode":"t1","balanceCode":"b1","groupLink":"https://g.example/x"})",
         "http://127.0.0.1:9", "t1", "b1", "https://g.example/x"},
        {"not json", "", "qk318", "潮汐校准", "https://www.taptap.cn/"},
        {R"([1,2])", "", "qk318", "潮汐校准", "https://www.taptap.cn/"},
        {R"x({"server":"file:///etc/passwd","testCode":5,"groupLink":"javascript:alert(1)"})x", "", "qk318",
         "潮汐校准", "https://www.taptap.cn/"},
        {R"({"testCode":""})", "", "qk318", "潮汐校准", "https://www.taptap.cn/"},
    };
    for (const auto& c : cases) {
        auto folder = TempFolder("gi_config");
        if (c.file) std::ofstream(folder / "config.json") << c.file;
        // An address already set wins over the file, so one left from the previous case would
        // block this case's own.
        engine::SetServerBaseUrl("");
        // Without this, the codes loaded by an earlier case would remain where the current file
        // gives none, and would look like wrong defaults.
        ResetClientConfig();
        LoadClientConfig(folder);
        EXPECT_EQ(engine::ServerBaseUrl(), c.server) << (c.file ? c.file : "no file");
        EXPECT_EQ(ClientConfig().测试码, c.test);
        EXPECT_EQ(ClientConfig().平衡码, c.balance);
        EXPECT_EQ(ClientConfig().默认群链接, c.link);
        std::filesystem::remove_all(folder);
    }
    // The command line's address wins over the file's.
    auto folder = TempFolder("gi_config");
    std::ofstream(folder / "config.json") << R"({"server":"http://127.0.0.1:9"})";
    // Set before the load, as a start option would be; port 8 must survive the file's port 9.
    engine::SetServerBaseUrl("http://127.0.0.1:8");
    LoadClientConfig(folder);
    EXPECT_EQ(engine::ServerBaseUrl(), "http://127.0.0.1:8");
    engine::SetServerBaseUrl("");
    std::filesystem::remove_all(folder);
}
