// The log view: how many rows it makes, filling them in order, and starting over when full.
#include <string>
#include <vector>

#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"
#include "game/features/territory_war.hpp"
#include "game/ui/log_view.hpp"
#include "services_fixture.hpp"

using engine::GameObject;
using Json = nlohmann::ordered_json;

namespace {

class LogView : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        engine::ui::RegisterUiComponents();
        RegisterTerritoryComponents();
        canvas = GameObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
    }
    // A log object of the given height with the row template its view needs.
    Mod_日志* Make(float height, bool withTemplate = true) {
        Json row = {{"name", "日志内容模板"},
                    {"children", {{{"name", "Text"}, {"components", {{{"type", "Text"}}}}}}}};
        Json content = {{"name", "Content"}};
        if (withTemplate) content["children"] = Json::array({row});
        Json desc = {
            {"name", "日志"},
            {"rect", {{"size", {600, height}}}},
            {"components", {{{"type", "Mod_日志"}}}},
            {"children",
             {{{"name", "Scroll View"}, {"children", {{{"name", "Viewport"}, {"children", {content}}}}}}}}};
        GameObject* go = engine::InstantiateJson(desc, canvas);
        return go ? go->GetComponent<Mod_日志>() : nullptr;
    }
    static GameObject* Content(Mod_日志* log) {
        return log->gameObject().Find("Scroll View/Viewport/Content");
    }
    // The rows as the player sees them: the text of each shown row, "" for a hidden one.
    static std::vector<std::string> Seen(Mod_日志* log) {
        std::vector<std::string> out;
        for (const auto& text : log->List_日志内容模板)
            out.push_back(text->gameObject().parent()->activeSelf() ? text->text() : "");
        return out;
    }

    GameObject* canvas = nullptr;
};

TEST_F(LogView, RowsComeFromTheCountOrFromTheHeight) {
    struct Case {
        int count;
        float height;
        int rows;
    };
    const Case cases[] = {{5, 160, 5}, {0, 160, 3}, {0, 150, 3}, {0, 40, 0}, {-2, 160, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << ", height " << c.height);
        engine::ClearLogHistory();
        Mod_日志* log = Make(c.height);
        ASSERT_NE(log, nullptr);
        log->Fun_初始化(c.count);
        EXPECT_EQ(log->最大可显示数, c.rows);
        EXPECT_EQ(static_cast<int>(log->List_日志内容模板.size()), c.rows);
        EXPECT_TRUE(Logged("日志最大可显示数量" + std::to_string(c.rows)));
        ASSERT_TRUE(log->日志内容模板);
        EXPECT_FALSE(log->日志内容模板->activeSelf());
        // The copies sit beside the template, hidden until a line arrives.
        EXPECT_EQ(static_cast<int>(Content(log)->children().size()), c.rows + 1);
        for (GameObject* row : Content(log)->children()) EXPECT_FALSE(row->activeSelf());
        log->Fun_日志输出("一");  // with no rows the line is dropped
        engine::Destroy(&log->gameObject());
        Frames(1);
    }
}

TEST_F(LogView, AFullLogStartsAgainAtTheFirstRowWithOnlyTheNewLine) {
    Mod_日志* log = Make(160);
    log->Fun_初始化(3);
    log->Fun_日志输出("舰队出发");
    EXPECT_EQ(Seen(log), (std::vector<std::string>{"舰队出发", "", ""}));
    log->Fun_日志输出("抵达战场");
    log->Fun_日志输出("占领领土");
    EXPECT_EQ(Seen(log), (std::vector<std::string>{"舰队出发", "抵达战场", "占领领土"}));
    EXPECT_EQ(log->当前下标, 3);
    log->Fun_日志输出("返航");
    EXPECT_EQ(Seen(log), (std::vector<std::string>{"返航", "", ""}));
    EXPECT_EQ(log->当前下标, 1);
    // Hidden rows keep their old text until a line overwrites it.
    EXPECT_EQ(log->List_日志内容模板[1]->text(), "抵达战场");
    log->Fun_隐藏所有();
    EXPECT_EQ(Seen(log), (std::vector<std::string>{"", "", ""}));
}

TEST_F(LogView, InitialisingAgainReplacesTheRowsAndAMissingTemplateLeavesNoRows) {
    Mod_日志* log = Make(160);
    log->Fun_初始化(3);
    log->Fun_日志输出("一");
    log->Fun_初始化(2);
    Frames(1);  // the first rows are destroyed at the end of the frame
    EXPECT_EQ(Content(log)->children().size(), 3u);
    EXPECT_EQ(log->当前下标, 0);
    log->Fun_日志输出("二");
    EXPECT_EQ(Seen(log), (std::vector<std::string>{"二", ""}));

    Mod_日志* bare = Make(160, false);
    bare->Fun_初始化(3);
    EXPECT_EQ(bare->最大可显示数, 0);
    EXPECT_TRUE(bare->List_日志内容模板.empty());
    bare->Fun_日志输出("无处可写");
    EXPECT_TRUE(Logged("没有日志内容模板"));
}

}  // namespace
