// The endless list: content height and visible range for a scroll offset, cells placed and bound,
// cells recycled through the pool while scrolling, and cells that arrive too late.
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/endless_list.hpp"
#include "game/ui/mod_pool.hpp"
#include "services_fixture.hpp"

using engine::GameObject;

namespace {

class 测试格子 : public engine::Behaviour, public Mod_列表方法<int> {
  public:
    inline static int made = 0;
    int item = -1;
    int redraws = 0;
    void Awake() override { ++made; }
    void Fun_初始化(int info) override { item = info; }
    void Fun_刷新() override { ++redraws; }
};

constexpr const char* kCell = "测试/格子";
using List = Mod_无限列表<int, 测试格子>;

class EndlessList : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        engine::ui::RegisterUiComponents();
        engine::RegisterComponentType<测试格子>("测试格子");
        prefabs[kCell] = {{"name", "格子"},
                          {"rect", {{"anchors", "top-left"}, {"pivot", {0, 1}}, {"size", {10, 10}}}},
                          {"components", {{{"type", "测试格子"}}}}};
        Mod_缓存池::GetInstance().Clear();
        测试格子::made = 0;
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<engine::ui::Canvas>();
        viewport = GameObject::Create("Viewport", canvas);
        auto* vr = engine::ui::RectOf(viewport);
        vr->sizeDelta = {900, 250};
        content = GameObject::Create("Content", viewport);
        auto* cr = engine::ui::RectOf(content);
        cr->anchorMin = {0, 1};
        cr->anchorMax = {1, 1};
        cr->pivot = {0.5f, 1};
        cr->sizeDelta = {0, 0};
    }
    // A list over `n` items (item i is i * 10) with the given cells, not yet shown.
    std::unique_ptr<List> Make(int n, int cols, int h = 100, int gap = 10) {
        auto list = std::make_unique<List>();
        list->Fun_初始化格子资源路径(kCell);
        list->Fun_初始化Content父对象(engine::ui::RectOf(content));
        list->Fun_初始化格子间隔大小(200, h, 20, gap, cols);
        std::vector<int> items;
        for (int i = 0; i < n; ++i) items.push_back(i * 10);
        list->Fun_初始化数据(items);
        return list;
    }
    void ScrollTo(List& list, float y) {
        engine::ui::RectOf(content)->anchoredPosition.y = y;
        list.Fun_更新格子显示();
    }
    static std::set<int> Shown(const List& list) {
        std::set<int> out;
        for (const auto& [i, cell] : list.nowShowItems) out.insert(i);
        return out;
    }
    static int Idle() {
        auto& dic = Mod_缓存池::GetInstance().poolDic;
        auto it = dic.find(kCell);
        return it == dic.end() ? 0 : static_cast<int>(it.value().poolList.size());
    }
    // Every cell hanging under the content is one the list holds (none forgotten there).
    void ExpectContentHoldsOnly(const List& list) {
        std::set<GameObject*> held;
        for (const auto& [i, cell] : list.nowShowItems) held.insert(cell.get());
        for (GameObject* c : content->children())
            EXPECT_TRUE(held.count(c)) << "a cell under the content that the list does not hold";
    }

    GameObject* viewport = nullptr;
    GameObject* content = nullptr;
};

TEST_F(EndlessList, ContentHeightAndVisibleRangeForAnOffset) {
    struct Case {
        int n, cols;
        float offset;
        float height;
        std::set<int> shown;
    };
    const Case cases[] = {
        {10, 1, 0, 1100, {0, 1, 2}},            // 1 + trunc(250 / 110) - 1 = 2
        {10, 1, 220, 1100, {2, 3, 4}},          // two rows down
        {10, 1, -50, 1100, {0, 1}},             // pulled past the top: min raised to 0
        {10, 1, 5000, 1100, {}},                // far past the end: nothing
        {7, 3, 0, 320, {0, 1, 2, 3, 4, 5, 6}},  // 2 × 110 + 100; max lowered to n - 1
        {9, 3, 110, 330, {3, 4, 5, 6, 7, 8}},   // full last row: no extra height
        {2, 3, 0, 100, {0, 1}},                 // only a partial row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " items, " << c.cols << " columns, offset " << c.offset);
        auto list = Make(c.n, c.cols);
        EXPECT_EQ(list->viewPortH, 250);
        EXPECT_TRUE(list->是否初始化);
        EXPECT_FLOAT_EQ(engine::ui::RectOf(content)->sizeDelta.y, c.height);
        EXPECT_FLOAT_EQ(engine::ui::RectOf(content)->sizeDelta.x, 0);
        ScrollTo(*list, c.offset);
        EXPECT_EQ(Shown(*list), c.shown);
    }
}

TEST_F(EndlessList, ArrivingCellsArePlacedInTheirColumnAndRowAndBound) {
    auto list = Make(7, 3);
    ScrollTo(*list, 0);
    EXPECT_EQ(测试格子::made, 0);  // the first cells are loaded, a frame later
    Frames(2);
    ASSERT_EQ(list->nowShowItems.size(), 7u);
    for (const auto& [i, handle] : list->nowShowItems) {
        GameObject* cell = handle.get();
        ASSERT_NE(cell, nullptr) << i;
        EXPECT_EQ(cell->parent(), content);
        EXPECT_TRUE(cell->activeInHierarchy());
        EXPECT_EQ(cell->GetComponent<测试格子>()->item, i * 10);
        auto* rt = engine::ui::RectOf(cell);
        EXPECT_EQ(rt->anchoredPosition, (engine::ui::Vec2{220.f * (i % 3), -110.f * (i / 3)})) << i;
        EXPECT_EQ(rt->sizeDelta, (engine::ui::Vec2{200, 100}));
        EXPECT_EQ(rt->localScale, (engine::ui::Vec2{1, 1}));
    }
    list->Fun_刷新可见格子();
    for (const auto& [i, handle] : list->nowShowItems)
        EXPECT_EQ(handle->GetComponent<测试格子>()->redraws, 1);
}

TEST_F(EndlessList, ScrollingRecyclesTheCellsThatLeftForTheOnesThatEntered) {
    auto list = Make(10, 1);
    ScrollTo(*list, 0);
    Frames(2);
    GameObject* first = list->nowShowItems.at(0).get();
    GameObject* second = list->nowShowItems.at(1).get();
    ASSERT_TRUE(first && second);

    ScrollTo(*list, 220);  // 0 and 1 go back to the pool, 3 and 4 take them at once
    EXPECT_EQ(Shown(*list), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(list->oldMinIndex, 2);
    EXPECT_EQ(list->oldMaxIndex, 4);
    EXPECT_EQ(list->nowShowItems.at(3).get(), first);
    EXPECT_EQ(list->nowShowItems.at(4).get(), second);
    EXPECT_EQ(first->GetComponent<测试格子>()->item, 30);
    EXPECT_FLOAT_EQ(engine::ui::RectOf(second)->anchoredPosition.y, -440);
    EXPECT_EQ(Idle(), 0);

    // All the way down and back, a frame per step: never more cells under the content than four
    // rows (250 ÷ 110 + 1) need, and no cell made beyond those.
    std::vector<float> path;
    for (float y = 0; y <= 1100; y += 37) path.push_back(y);
    for (float y = 1100; y >= 0; y -= 37) path.push_back(y);
    path.push_back(0);
    for (float y : path) {
        ScrollTo(*list, y);
        Frames(1);
        EXPECT_LE(content->children().size(), 4u) << y;
        ExpectContentHoldsOnly(*list);
    }
    EXPECT_EQ(测试格子::made, 4);
    EXPECT_EQ(Shown(*list), (std::set<int>{0, 1, 2}));
    ExpectContentHoldsOnly(*list);
}

TEST_F(EndlessList, FollowsTheScrollViewThatMovesItsContent) {
    auto* scroll = viewport->AddComponent<engine::ui::ScrollRect>();
    scroll->content = content;
    auto list = Make(10, 1);
    scroll->ScrollBy({0, 220});  // the player scrolls down two rows
    list->Fun_更新格子显示();
    EXPECT_EQ(Shown(*list), (std::set<int>{2, 3, 4}));
    scroll->ScrollBy({0, -1000});  // back past the top: held at the first row
    list->Fun_更新格子显示();
    EXPECT_EQ(Shown(*list), (std::set<int>{0, 1, 2}));
}

TEST_F(EndlessList, ACellArrivingAfterItsIndexScrolledOutGoesBackToThePool) {
    auto list = Make(10, 1);
    ScrollTo(*list, 0);    // 0, 1, 2 requested: nothing idle, they load
    ScrollTo(*list, 220);  // before they arrive: 0 and 1 are out, 3 and 4 requested too
    EXPECT_EQ(Shown(*list), (std::set<int>{2, 3, 4}));
    Frames(2);
    EXPECT_EQ(Idle(), 2);  // the cells of 0 and 1, parked
    for (int i : {2, 3, 4}) {
        ASSERT_TRUE(list->nowShowItems.at(i).get()) << i;
        EXPECT_EQ(list->nowShowItems.at(i)->GetComponent<测试格子>()->item, i * 10);
    }
    ExpectContentHoldsOnly(*list);
}

TEST_F(EndlessList, AnIndexThatLeftAndCameBackWhileItsCellWasOnItsWayGetsOneCell) {
    auto list = Make(10, 1);
    ScrollTo(*list, 0);
    ScrollTo(*list, 220);
    ScrollTo(*list, 0);  // 0 and 1 asked for twice
    Frames(2);
    EXPECT_EQ(Shown(*list), (std::set<int>{0, 1, 2}));
    for (int i : {0, 1, 2}) EXPECT_TRUE(list->nowShowItems.at(i).get()) << i;
    EXPECT_EQ(Idle(), 4);  // the cells of 3 and 4 and the second ones of 0 and 1
    ExpectContentHoldsOnly(*list);
}

TEST_F(EndlessList, CellsOfAListGoneBeforeTheyArriveAreParked) {
    auto list = Make(10, 1);
    ScrollTo(*list, 0);
    list.reset();
    Frames(2);
    EXPECT_EQ(Idle(), 3);
    EXPECT_TRUE(content->children().empty());
}

TEST_F(EndlessList, WithoutContentOrDataNothingHappens) {
    List bare;
    bare.Fun_更新格子显示();  // no content yet
    bare.Fun_刷新长度();
    EXPECT_TRUE(bare.nowShowItems.empty());

    auto list = Make(0, 1);
    EXPECT_FALSE(list->是否初始化);
    ScrollTo(*list, 0);
    Frames(2);
    EXPECT_TRUE(list->nowShowItems.empty());

    auto broken = Make(10, 0);  // no columns: read as one
    EXPECT_FLOAT_EQ(engine::ui::RectOf(content)->sizeDelta.y, 1100);
    ScrollTo(*broken, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Shown(*broken), (std::set<int>{0, 1, 2}));
}

}  // namespace
