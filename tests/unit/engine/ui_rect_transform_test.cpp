// RectTransform on a real tree: scene "rect" properties, world placement through scaled parents,
// and moving an object to a canvas point (what a floating text does to reach its anchor).
#include <nlohmann/json.hpp>

#include "ui_fixture.hpp"

using namespace uitest;

TEST_F(UiWorld, RectPropertiesFromSceneFiles) {
    struct Case {
        const char* props;
        ui::Rect want;
    };
    const Case cases[] = {
        {R"({"anchors": "stretch"})", {0, 0, 1080, 1920}},
        {R"({"anchors": "stretch", "offsetMin": [32, 182], "offsetMax": [-32, -152]})",
         {32, 182, 1016, 1586}},
        {R"({"anchors": "top-stretch", "size": [0, 120]})", {0, 1800, 1080, 120}},
        {R"({"anchors": "bottom-stretch", "size": [0, 150]})", {0, 0, 1080, 150}},
        {R"({"anchors": "top-left", "pos": [24, -24], "size": [300, 96]})", {24, 1800, 300, 96}},
        {R"({"anchors": "right", "pos": [-24, 0], "size": [160, 88]})", {896, 916, 160, 88}},
        {R"({"anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5], "sizeDelta": [900, 600]})",
         {90, 660, 900, 600}},
        {R"({"anchors": "no-such-preset", "size": [10, 20]})", {535, 950, 10, 20}},  // unknown: defaults
        {R"({"pos": "left", "size": [1, 2, 3]})", {490, 910, 100, 100}},  // wrong shapes keep defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.props);
        GameObject* go = GameObject::Create("x", canvas);
        ui::RectOf(go)->Load(nlohmann::ordered_json::parse(c.props));
        ui::Rect r = ui::WorldRectOf(go);
        EXPECT_FLOAT_EQ(r.x, c.want.x);
        EXPECT_FLOAT_EQ(r.y, c.want.y);
        EXPECT_FLOAT_EQ(r.w, c.want.w);
        EXPECT_FLOAT_EQ(r.h, c.want.h);
    }
}

TEST_F(UiWorld, PositionsThroughScaledParents) {
    GameObject* layer = Make("UI飘字", canvas, {0, 0, 1080, 1920});
    GameObject* popup = Make("弹窗", canvas, {140, 460, 800, 1000});
    auto* prt = ui::RectOf(popup);
    prt->pivot = {0.5f, 0.5f};
    prt->anchoredPosition = {540, 960};
    prt->localScale = {0.5f, 0.5f};  // half way through its scale-in
    GameObject* button = Make("Button_升级", popup, {0, 0, 200, 100});
    ui::Rect b = ui::WorldRectOf(button);
    EXPECT_FLOAT_EQ(b.w, 100);  // scaled with its parent
    EXPECT_FLOAT_EQ(b.x, 540 - 200);

    // A floating text moved onto the button's pivot, then rising by the button's height.
    GameObject* text = Make("飘字", layer, {0, 0, 300, 60});
    auto* trt = ui::RectOf(text);
    trt->pivot = {0.5f, 0.5f};
    trt->SetPosition(ui::RectOf(button)->position());
    EXPECT_FLOAT_EQ(trt->position().x, b.x);  // the button's pivot is its bottom-left corner
    EXPECT_FLOAT_EQ(trt->position().y, b.y);
    float y = trt->anchoredPosition.y;
    trt->anchoredPosition.y = y + ui::RectOf(button)->rect().h;
    EXPECT_FLOAT_EQ(trt->position().y, b.y + 100);

    // Local position zero puts the pivot on the parent's pivot; zero offsets fill the parent.
    auto* brt = ui::RectOf(button);
    brt->SetLocalPosition({0, 0});
    EXPECT_FLOAT_EQ(brt->position().x, 540);
    EXPECT_FLOAT_EQ(brt->position().y, 960);
    brt->anchorMin = {0, 0};
    brt->anchorMax = {1, 1};
    brt->SetOffsetMin({0, 0});
    brt->SetOffsetMax({0, 0});
    ui::Rect filled = ui::WorldRectOf(button);
    EXPECT_FLOAT_EQ(filled.w, 400);
    EXPECT_FLOAT_EQ(filled.h, 500);
    EXPECT_FLOAT_EQ(filled.center().x, 540);
}
