// Layout components on a real tree: a scroll content sized to its wrapped text and rows, grids that
// place their cells, and objects that stay out of the layout. Text is measured with the fixed test
// font (wide characters one em, lines 1.25 em).
#include "ui_fixture.hpp"

using namespace uitest;

TEST_F(UiWorld, ContentSizeFitterFollowsWrappedTextAndRows) {
    GameObject* content = Make("Content", canvas, {0, 0, 340, 10});
    auto* rt = ui::RectOf(content);
    rt->anchorMin = rt->anchorMax = rt->pivot = {0, 1};
    rt->anchoredPosition = {100, -100};
    auto* group = content->AddComponent<ui::VerticalLayoutGroup>();
    group->layout.controlWidth = group->layout.controlHeight = group->layout.expandWidth = true;
    group->layout.spacing = 10;
    content->AddComponent<ui::ContentSizeFitter>()->verticalFit = ui::ContentSizeFitter::Fit::PreferredSize;

    auto* text = Make("Text_具体内容", content, {0, 0, 100, 100})->AddComponent<ui::Text>();
    text->fontSize = 34;
    text->SetText("资源不足，需要一万五千能源才能升级这一座工厂。再");  // 25 wide characters
    GameObject* row = Make("行", content, {0, 0, 100, 100});
    row->AddComponent<ui::LayoutElement>()->preferredHeight = 64;
    GameObject* free = Make("角标", content, {0, 0, 28, 28});
    free->AddComponent<ui::LayoutElement>()->ignoreLayout = true;
    GameObject* hidden = Make("隐藏", content, {0, 0, 100, 500});
    hidden->SetActive(false);

    ui::RunLayout();
    const float lines = 3, lineH = 34 * 1.25f;  // ten characters fit in 340 units
    ui::Rect t = ui::WorldRectOf(&text->gameObject());
    EXPECT_FLOAT_EQ(t.w, 340);
    EXPECT_FLOAT_EQ(t.h, lines * lineH);
    EXPECT_FLOAT_EQ(t.yMax(), 1920 - 100);  // first child at the top of the content
    ui::Rect r = ui::WorldRectOf(row);
    EXPECT_FLOAT_EQ(r.yMax(), t.y - 10);
    EXPECT_FLOAT_EQ(r.h, 64);
    EXPECT_FLOAT_EQ(rt->rect().h, lines * lineH + 10 + 64);  // the inactive and ignored ones add nothing
    EXPECT_FLOAT_EQ(ui::WorldRectOf(free).w, 28);

    // A longer text grows the content on the next layout pass.
    text->SetText(text->text() + "一二三四五六七八九十");
    ui::RunLayout();
    EXPECT_FLOAT_EQ(rt->rect().h, 4 * lineH + 10 + 64);
}

TEST_F(UiWorld, GridGroupPlacesCellsInRows) {
    GameObject* grid = Make("范围", canvas, {0, 0, 1080, 800});
    auto* g = grid->AddComponent<ui::GridLayoutGroup>();
    g->layout.cellW = 500;
    g->layout.cellH = 200;
    g->layout.spacingX = 16;
    g->layout.spacingY = 16;
    g->layout.padding = {24, 24, 24, 24};
    std::vector<GameObject*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(Make("Button_" + std::to_string(i), grid, {0, 0, 10, 10}));
    ui::RunLayout();
    struct Case {
        int i;
        float x, top;
    };
    for (Case c : {Case{0, 24, 800 - 24}, Case{1, 24 + 516, 800 - 24}, Case{2, 24, 800 - 24 - 216},
                   Case{4, 24, 800 - 24 - 432}}) {
        ui::Rect r = ui::WorldRectOf(cells[c.i]);
        EXPECT_FLOAT_EQ(r.x, c.x) << c.i;
        EXPECT_FLOAT_EQ(r.yMax(), c.top) << c.i;
        EXPECT_FLOAT_EQ(r.w, 500) << c.i;
    }
}
