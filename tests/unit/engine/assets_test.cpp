// The resource folder: extension order, refused paths, JSON errors naming the file, and async loads
// arriving on a later frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "engine/assets/assets.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"

namespace {
namespace fs = std::filesystem;
namespace assets = engine::assets;

// Checks how asset names resolve, and how loads fail, against a real folder tree built anew for
// each test. SetUp makes a unique temporary directory the asset root, fills its Resources folder
// through Put and drains the main queue, so callbacks left by an earlier test run before this
// one's body. The root and the queue live outside the fixture: TearDown deletes the files but
// resets neither.
class AssetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/gi_assets_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        assets::SetRoot(root_);
        Put("Res/Json/价格配置.json", R"({"能源": 1})");
        Put("Res/Json/价格配置.txt", "txt loses to json");
        Put("Res/Text/说明.txt", "只有文本");
        Put("Res/Raw/data.bin", "exact");
        Put("Res/Json/坏表.json", R"({"能源": )");
        Put("Music/BK/休闲游戏背景音乐.ogg", "ogg");
        Put("Music/BK/休闲游戏背景音乐.wav", "wav");
        Put("Music/Sound/点击声音.wav", "wav");
        // Lies beside Resources, exactly where "../outside" would lead with .txt added. The
        // refused-path cases therefore show that climbing is blocked, not merely that no file is
        // there.
        std::ofstream(root_ / "outside.txt") << "secret";
        while (engine::PendingOnMain() > 0) engine::DrainMainQueue();
    }
    void TearDown() override { fs::remove_all(root_); }
    void Put(const std::string& rel, const std::string& bytes) {
        fs::path p = root_ / "Resources" / fs::u8path(rel);
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    fs::path root_;
};

TEST_F(AssetsTest, TextResolvesJsonThenTxtThenExact) {
    struct Case {
        const char* path;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"Res/Json/价格配置", R"({"能源": 1})"},
        {"Res/Text/说明", "只有文本"},
        {"Res/Raw/data.bin", "exact"},
        {"Res/Json/没有", std::nullopt},
        {"../outside", std::nullopt},
        {"Res/../../outside", std::nullopt},
        {"/etc/hostname", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(assets::LoadText(c.path), c.text) << c.path;
}

TEST_F(AssetsTest, JsonParsesInOrderAndNamesTheBrokenFile) {
    auto table = assets::LoadJson("Res/Json/价格配置");
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)["能源"], 1);

    // Cleared after the successful load, so the count of two below proves that each failure logs
    // exactly one line. The broken table is named with its extension, the missing one by the path
    // asked for, as no file was found for it.
    engine::ClearLogHistory();
    EXPECT_FALSE(assets::LoadJson("Res/Json/坏表"));
    EXPECT_FALSE(assets::LoadJson("Res/Json/没有"));
    auto log = engine::LogHistory();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].find("坏表.json"), std::string::npos) << log[0];
    EXPECT_NE(log[1].find("Res/Json/没有"), std::string::npos) << log[1];
}

TEST_F(AssetsTest, AudioPrefersOggThenWav) {
    // The music exists in both formats, so this pins the preference; the click sound exists only
    // as .wav and pins the fallback.
    EXPECT_EQ(assets::ResolveAudio("Music/BK/休闲游戏背景音乐")->filename(),
              fs::u8path("休闲游戏背景音乐.ogg"));
    EXPECT_EQ(assets::ResolveAudio("Music/Sound/点击声音")->filename(), fs::u8path("点击声音.wav"));
    EXPECT_FALSE(assets::ResolveAudio("Music/Sound/无"));
}

TEST_F(AssetsTest, AsyncLoadArrivesOnALaterFrameAlsoWhenMissing) {
    std::vector<std::optional<std::string>> got;
    assets::LoadTextAsync("Res/Text/说明",
                          [&](std::optional<std::string> t) { got.push_back(std::move(t)); });
    assets::LoadTextAsync("Res/Text/无", [&](std::optional<std::string> t) { got.push_back(std::move(t)); });
    // Nothing may arrive inside the call or during the first drain, so a caller can finish its own
    // frame before the result comes. The missing file still calls back, with nullopt, and the
    // results keep the order of the requests.
    EXPECT_TRUE(got.empty());
    engine::DrainMainQueue();  // the frame that asked
    EXPECT_TRUE(got.empty());
    engine::DrainMainQueue();  // the next frame
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::optional<std::string>("只有文本"));
    EXPECT_EQ(got[1], std::nullopt);
}

}  // namespace
