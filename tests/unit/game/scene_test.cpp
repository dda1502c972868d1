// Every scene and prefab file of the assets folder builds without a fault, every page and window
// sits at the scene path the game looks it up by, and every control a panel asks for by name
// exists in the tree of each object that carries that panel.
//
// Adding a panel: list its control paths (relative to the panel's object) in kPanelControls under
// the component type name the scene files use.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/rect_transform.hpp"
#include "engine/events/event_bus.hpp"
#include "engine/platform/app_info.hpp"
#include "game/state/settings.hpp"
#include "game/state/warehouse.hpp"
#include "game/ui/fps.hpp"
#include "scene_fixture.hpp"

namespace fs = std::filesystem;
using engine::GameObject;
using Json = nlohmann::ordered_json;

namespace {

// Panel type -> the controls (object paths below the panel) it finds by name.
const std::map<std::string, std::vector<std::string>> kPanelControls = {
    {"窗口页面",
     {"范围/Button_星际掠夺", "范围/Button_星际掠夺/Image_红点", "范围/Button_星际商店",
      "范围/Button_星际商店/Image_红点", "范围/Button_抽奖轮盘", "范围/Button_抽奖轮盘/Image_红点",
      "范围/Button_离线资源", "范围/Button_离线资源/Image_红点", "范围/Button_攻城掠地",
      "范围/Button_攻城掠地/Image_红点", "范围/Button_统计"}},
    {"统计窗口", {"**/Text_统计", "**/Button_关闭"}},
    {"资源栏", {"Text_能源", "Text_粮食", "Text_仿生人", "Text_下一步/Text"}},
    {"一直存在", {"Button_设置"}},
    {"Mod_悬浮窗", {"**/Button_关闭"}},
    {"信息框", {"**/Button_关闭", "**/Text_具体内容"}},
    {"确定框", {"**/Button_确定", "**/Button_取消"}},
    {"仓库页面", {"范围/Scroll View/Viewport/Content"}},
    {"仓库模板", {"**/Text_名称", "**/Text_数量", "**/Text_速度"}},
    {"星际商店", {"**/Button_出售所有_一半", "**/Button_出售所有_全部"}},
    {"商品模板", {"**/Text_名称", "**/Button_购买", "**/Button_出售"}},
    {"购买商品",
     {"**/InputField_购买数量", "**/Text_价格", "**/Text_合计", "**/Button_一键购买", "**/Button_关闭1"}},
    {"出售商品",
     {"**/Text_库存", "**/Text_价格", "**/Button_出售一半", "**/Button_全部出售", "**/Button_关闭1"}},
    {"资源页面",
     {"Text_标题", "Button_我是肝帝", "Button_全部开始", "Button_全部暂停", "Button_双倍效率",
      "Scroll View/Viewport/Content"}},
    {"资源模板",
     {"标题", "标题/Text_标题", "Text_等级", "Text_生产名称", "Text_生产速度", "Text_消耗名称",
      "Text_消耗速度", "解锁标识", "解锁标识/Text_解锁文本", "提示", "停工标识", "Button_开始工作",
      "Button_开始工作/Image_红点", "Button_开始工作/Text_开始工作", "Button_开始工作/Text_状态",
      "Button_升级设施"}},
    {"殖民页面",
     {"点击殖民", "点击殖民/Slider_殖民进度条", "Text_殖民进度", "Text_次数", "Button_殖民菜单",
      "Button_殖民菜单/Image_红点", "Text_缺少资源标签", "Text_每次消耗"}},
    {"殖民功能",
     {"**/Button_点击效率", "**/Button_暴击几率", "**/Button_额外殖民", "**/Button_自动殖民",
      "**/Text_点击效率", "**/Text_暴击率", "**/Text_额外殖民", "**/Text_自动殖民", "**/Text_点击效率等级",
      "**/Text_暴击几率等级", "**/Text_额外殖民等级", "**/Text_自动殖民等级",
      "**/Button_开始自动殖民/Image_红点", "**/Button_开始自动殖民/Text_开始自动殖民",
      "**/Button_关闭自动殖民提示/Text_关闭自动殖民提示", "**/Button_一键殖民", "**/Button_关闭"}},
    {"双倍效率",
     {"**/Text_标题", "**/Text_注意", "**/Text_倒计时", "**/Button_一键加速/Image_冷却", "**/Button_关闭"}},
    {"我是肝帝",
     {"**/Text_标题", "**/Text_等级", "**/Text_点击次数", "**/Text_点击效率", "**/Text_单日最多点击",
      "**/Text_可获得奖励", "**/Button_肝帝点击/Text", "**/Button_点击查看", "**/Button_效率翻倍/Image_冷却",
      "**/Button_关闭"}},
    {"轮盘抽奖",
     {"**/Text_xx", "**/Text_qs", "**/Text_最大奖金", "**/Text_抽奖次数", "**/Text_抽奖反馈",
      "**/Button_抽奖x1/Text", "**/Button_抽奖x10/Text", "**/Button_抽奖x50/Text", "**/Button_抽奖x100/Text",
      "**/Button_关闭"}},
    {"离线资源",
     {"**/Text_离线时间", "**/Text_能源离线效率", "**/Text_粮食离线效率", "**/Text_人口离线效率",
      "**/Text_能源等级", "**/Text_粮食等级", "**/Text_人口等级", "**/Button_能源离线效率升级",
      "**/Button_粮食离线效率升级", "**/Button_人口离线效率升级", "**/Button_正常领取",
      "**/Button_翻倍领取/Image_冷却", "**/Button_翻倍领取/Text", "**/Button_关闭1"}},
    {"领土战争", {"战斗场景/范围"}},
    {"星际掠夺",
     {"**/Text_可掠夺资源", "**/Text_掠夺消耗资源", "**/Text_升级等级", "**/Text_掠夺进度",
      "**/Text_开始掠夺", "**/Slider_掠夺进度条", "**/Image_缺少资源", "**/Button_开始掠夺/Image_红点",
      "**/Button_升级", "**/Button_加速掠夺", "**/Button_中转空间", "**/Button_关闭",
      "悬浮窗口模板/内容/掠夺加速", "悬浮窗口模板/内容/中转空间"}},
    {"掠夺加速",
     {"**/Text_倒计时", "**/Button_一键加速/Image_冷却", "**/Button_一键加速/Text", "**/Button_关闭1"}},
    {"中转空间", {"悬浮窗口模板/内容/Scroll View/Viewport/Content", "**/Button_一键提取", "**/Button_关闭1"}},
    {"Mod_一键升级",
     {"**/Text_标题", "**/Text_说明", "**/Button_升一级/Text", "**/Button_升五级/Text",
      "**/Button_升十级/Text", "**/Button_关闭"}},
};

// Where the game looks its pages and windows up.
const std::vector<std::string> kGameScenePaths = {
    "Main",
    "每秒重复执行",
    "广告",
    "EventSystem",
    "Canvas/Bot",
    "Canvas/Mid",
    "Canvas/Top",
    "Canvas/System",
    "Canvas/toast",
    "Canvas/UI飘字",
    "Canvas/Bot/游戏首页/一直存在/Button_设置",
    "Canvas/Bot/游戏首页/导航栏",
    "Canvas/Bot/游戏首页/窗口页面",
    "Canvas/Bot/游戏首页/殖民页面",
    "Canvas/Bot/游戏首页/获取能源",
    "Canvas/Bot/游戏首页/获取粮食",
    "Canvas/Bot/游戏首页/获取仿生人",
    "Canvas/Bot/游戏首页/挖取矿石",
    "Canvas/Bot/游戏首页/合成矿石",
    "Canvas/Bot/游戏首页/仓库页面",
    "Canvas/Bot/游戏首页/窗口大全/一键升级窗口",
    "Canvas/Bot/游戏首页/窗口大全/我是肝帝",
    "Canvas/Bot/游戏首页/窗口大全/双倍效率",
    "Canvas/Bot/游戏首页/窗口大全/殖民功能",
    "Canvas/Bot/游戏首页/窗口大全/星际商店",
    "Canvas/Bot/游戏首页/窗口大全/星际商店/悬浮窗口模板/内容/购买窗口",
    "Canvas/Bot/游戏首页/窗口大全/星际商店/悬浮窗口模板/内容/出售窗口",
    "Canvas/Bot/游戏首页/窗口大全/星际掠夺",
    "Canvas/Bot/游戏首页/窗口大全/星际掠夺/悬浮窗口模板/内容/掠夺加速",
    "Canvas/Bot/游戏首页/窗口大全/星际掠夺/悬浮窗口模板/内容/中转空间",
    "Canvas/Bot/游戏首页/窗口大全/轮盘抽奖",
    "Canvas/Bot/游戏首页/窗口大全/离线资源",
    "Canvas/Bot/游戏首页/窗口大全/设置窗口",
    "Canvas/Bot/游戏首页/窗口大全/版本校验",
};

struct Built {
    std::string file;
    std::vector<std::unique_ptr<GameObject>> roots;
};

// Every prefab under Resources (the configuration tables aside) and every scene, built detached:
// no hook runs, so nothing but the files themselves is checked.
std::vector<Built> BuildEverything() {
    std::vector<Built> out;
    const fs::path assets = GI_ASSET_DIR;
    for (const auto& e : fs::recursive_directory_iterator(assets / "Resources")) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        fs::path rel = fs::relative(e.path(), assets / "Resources");
        if (*rel.begin() == "Res") continue;  // data tables, not trees
        std::string resource = (rel.parent_path() / rel.stem()).generic_string();
        Built b{resource, {}};
        b.roots.push_back(engine::BuildPrefab(resource));
        out.push_back(std::move(b));
    }
    for (const auto& e : fs::directory_iterator(assets / "Scenes")) {
        if (e.path().extension() != ".json") continue;
        std::ifstream in(e.path());
        Json scene = Json::parse(in);
        Built b{e.path().filename().string(), {}};
        for (const Json& root : scene.at("children")) b.roots.push_back(engine::BuildJson(root, b.file));
        out.push_back(std::move(b));
    }
    return out;
}

void Walk(GameObject* go, const std::function<void(GameObject*)>& f) {
    f(go);
    for (GameObject* c : go->children()) Walk(c, f);
}

// The type names the object's components were loaded under.
std::vector<std::string> TypeNames(const GameObject* go) {
    std::vector<std::string> out;
    for (engine::Component* c : go->components())
        for (const auto& props : c->loadedProps())
            if (auto it = props->find("type"); it != props->end() && it->is_string())
                out.push_back(it->get<std::string>());
    return out;
}

// Relative lookup that also enters inactive objects under "**" (the trees are detached).
GameObject* FindBelow(GameObject* from, const std::string& path) {
    if (path.rfind("**/", 0) != 0) return from->Find(path);
    std::string rest = path.substr(3);
    GameObject* hit = nullptr;
    Walk(from, [&](GameObject* go) {
        if (!hit && go != from) hit = go->Find(rest) ? go->Find(rest) : (go->name() == rest ? go : nullptr);
    });
    return hit;
}

}  // namespace

TEST_F(SceneTest, EverySceneAndPrefabBuildsWithoutAFault) {
    auto built = BuildEverything();
    ASSERT_FALSE(built.empty());
    std::set<std::string> files;
    for (const Built& b : built) {
        files.insert(b.file);
        for (const auto& r : b.roots) EXPECT_NE(r, nullptr) << b.file;
    }
    EXPECT_TRUE(files.count("Game.json"));
    EXPECT_TRUE(files.count("Entry.json"));
    std::vector<std::string> faults;
    for (const auto& line : engine::LogHistory())
        if (line.find("加载错误") != std::string::npos) faults.push_back(line);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

TEST_F(SceneTest, EveryControlAPanelAsksForExistsInItsTree) {
    auto built = BuildEverything();
    std::set<std::string> seen;
    for (const Built& b : built)
        for (const auto& root : b.roots) {
            if (!root) continue;
            Walk(root.get(), [&](GameObject* go) {
                for (const std::string& type : TypeNames(go)) {
                    auto it = kPanelControls.find(type);
                    if (it == kPanelControls.end()) continue;
                    seen.insert(type);
                    for (const std::string& path : it->second)
                        EXPECT_NE(FindBelow(go, path), nullptr)
                            << b.file << ": " << go->path() << " (" << type << ") lacks " << path;
                }
            });
        }
    // A listed panel that no file carries is a misspelt type name (or a panel left out of the scene).
    for (const auto& [type, controls] : kPanelControls) EXPECT_TRUE(seen.count(type)) << type;
}

TEST_F(SceneTest, GameSceneHasEveryPageAndWindowAtItsPath) {
    ASSERT_TRUE(OpenScene("Game"));
    for (const std::string& path : kGameScenePaths) EXPECT_NE(Obj(path), nullptr) << path;
    // Windows start closed; the home page is the one page shown.
    for (GameObject* w : Obj("Canvas/Bot/游戏首页/窗口大全")->children())
        EXPECT_FALSE(w->activeSelf()) << w->name();
    Frames(2);
    std::vector<std::string> shown;
    for (const char* page :
         {"窗口页面", "殖民页面", "获取能源", "获取粮食", "获取仿生人", "挖取矿石", "合成矿石", "仓库页面"})
        if (Obj(std::string("Canvas/Bot/游戏首页/") + page)->activeSelf()) shown.push_back(page);
    EXPECT_EQ(shown, std::vector<std::string>{"窗口页面"});
    EXPECT_FALSE(Logged("加载错误"));
}

// The frame-rate meter sits in the game scene and shows its count only when the player asked for
// it in the settings or the developer option is on.
TEST_F(SceneTest, TheFrameRateMeterShowsOnlyWhenAsked) {
    ASSERT_TRUE(OpenScene("Game"));
    GameObject* meter = Obj("Canvas/Top/帧率");
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(meter->GetComponent<Mod_Fps计算>(), nullptr);
    auto* text = meter->GetComponent<engine::ui::Text>();
    ASSERT_NE(text, nullptr);
    auto& settings = Date_设置数据::GetInstance();
    struct Case {
        bool setting, dev, shown;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases) {
        settings.设置数据.显示帧率 = c.setting;
        settings.Fun_应用显示选项();
        engine::SetDeveloperMode(c.dev);
        Seconds(1.1);
        EXPECT_EQ(text->enabled(), c.shown) << c.setting << c.dev;
        EXPECT_EQ(text->text().rfind(" Fps：", 0), 0u) << text->text();
    }
    engine::SetDeveloperMode(false);
}

// The resource strip under the top bar shows the three main stocks with their per-second change
// and follows the warehouse events; the pages start below it.
TEST_F(SceneTest, ResourceBarFollowsTheWarehouse) {
    ASSERT_TRUE(OpenScene("Game"));
    Frames(2);
    GameObject* bar = Obj("Canvas/Bot/游戏首页/一直存在/资源栏");
    ASSERT_NE(bar, nullptr);
    auto text = [&](const char* name) {
        return bar->Find(std::string("Text_") + name)->GetComponent<engine::ui::Text>()->text();
    };
    Date_仓库数据::GetInstance().Fun_资源增加("能源", LNumber(12345));
    engine::Events().Send(Event_仓库更新{"能源", "30"});
    engine::Events().Send(Event_仓库更新{"仿生人", "-5"});
    EXPECT_NE(text("能源").find("能源 1.2345 万"), std::string::npos) << text("能源");
    EXPECT_NE(text("能源").find("+30/s"), std::string::npos) << text("能源");
    EXPECT_NE(text("仿生人").find("-5/s"), std::string::npos) << text("仿生人");
    // The same stock under the other notation, and a cell put in place of the old one.
    LNumber::SetNotation(LNumber::Notation::Scientific);
    engine::Events().Send(Event_仓库更新{"能源", ""});
    LNumber::SetNotation(LNumber::Notation::Myriad);
    EXPECT_NE(text("能源").find("能源 1.2345e4"), std::string::npos) << text("能源");
    GameObject* old = bar->Find("Text_能源");
    old->SetName("旧");
    GameObject::Create("Text_能源", old->parent())->AddComponent<engine::ui::Text>();
    engine::Events().Send(Event_仓库更新{"能源", ""});
    EXPECT_NE(text("能源").find("能源 1.2345 万"), std::string::npos) << text("能源");
    EXPECT_NE(text("能源").find("+30/s"), std::string::npos) << text("能源");
    const engine::ui::Rect strip = engine::ui::WorldRectOf(bar);
    for (const char* page : {"窗口页面", "殖民页面", "获取能源", "仓库页面"}) {
        GameObject* p = Obj(std::string("Canvas/Bot/游戏首页/") + page);
        const engine::ui::Rect r = engine::ui::WorldRectOf(p);
        EXPECT_LE(r.y + r.h, strip.y + 0.5f) << page << " starts below the strip";  // y grows upwards
    }
}

TEST_F(SceneTest, EntrySceneOpensTheGameOnTheDesktopAndStaysOnAndroid) {
    ASSERT_TRUE(OpenScene("Entry"));
    EXPECT_EQ(engine::ActiveSceneName(), "Game");
    EXPECT_NE(Obj("Canvas/Bot/游戏首页"), nullptr);
    Frames(2);

    Reset();
    engine::SetPlatformName("android");
    ASSERT_TRUE(OpenScene("Entry"));
    Frames(2);
    EXPECT_EQ(engine::ActiveSceneName(), "Entry");
    EXPECT_EQ(Obj("Canvas/Bot/游戏首页"), nullptr);
}
