// The object pool: loading when nothing is idle, reuse in parking order, the "Pool" root and its
// per-path parents, and what happens when parked objects or the root are freed meanwhile.
#include <vector>

#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"
#include "game/ui/mod_pool.hpp"
#include "services_fixture.hpp"

using engine::GameObject;

// Drives the pool through GetObj and PushObj against a small template with one child. The pool is
// a singleton that outlives each test, so SetUp clears it; otherwise objects parked by an earlier
// test could be handed out here.
class Pool : public ServicesTest {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        prefabs["常用/飘字"] = {{"name", "飘字模板"}, {"children", {{{"name", "Text"}}}}};
        pool().Clear();
    }
    static Mod_缓存池& pool() { return Mod_缓存池::GetInstance(); }
    // GetObj, then frames until the callback came (a load arrives on a later frame).
    GameObject* Get(const std::string& name, bool* atOnce = nullptr) {
        GameObject* got = nullptr;
        bool called = false;
        pool().GetObj(name, [&](GameObject* o) { got = o, called = true; });
        // Taken before any frame runs, so true means the object came from the idle ones and false
        // means it had to be loaded.
        if (atOnce) *atOnce = called;
        for (int i = 0; i < 5 && !called; ++i) Frames(1);
        EXPECT_TRUE(called) << name;
        return got;
    }
};

TEST_F(Pool, NothingIdleLoadsANewInstanceNamedAfterThePath) {
    bool atOnce = true;
    GameObject* a = Get("常用/飘字", &atOnce);
    EXPECT_FALSE(atOnce);
    GameObject* b = Get("常用/飘字");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The name is the pool path, not the 飘字模板 written in the template.
    EXPECT_EQ(a->name(), "常用/飘字");
    EXPECT_EQ(b->name(), "常用/飘字");
    EXPECT_TRUE(a->Find("Text"));
    EXPECT_TRUE(a->activeInHierarchy());
}

TEST_F(Pool, ParkedObjectsComeBackAtOnceActiveDetachedOldestFirst) {
    GameObject* a = Get("常用/飘字");
    GameObject* b = Get("常用/飘字");
    pool().PushObj("常用/飘字", a);
    pool().PushObj("常用/飘字", b);
    // Parked: inactive, under Pool/<name of the first object parked>.
    EXPECT_EQ(engine::GameObject::FindIncludingInactive("Pool"), pool().poolObj.get());
    ASSERT_TRUE(pool().poolDic.count("常用/飘字"));
    GameObject* father = pool().poolDic.at("常用/飘字").fatherObj.get();
    ASSERT_TRUE(father);
    EXPECT_EQ(father->parent(), pool().poolObj.get());
    EXPECT_EQ(a->parent(), father);
    EXPECT_FALSE(a->activeSelf());
    EXPECT_FALSE(b->activeSelf());

    bool atOnce = false;
    // a was parked before b, so it comes out first. Swapping the two PushObj calls above would
    // swap the results here.
    EXPECT_EQ(Get("常用/飘字", &atOnce), a);
    EXPECT_TRUE(atOnce);
    EXPECT_TRUE(a->activeInHierarchy());
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(Get("常用/飘字"), b);
    GameObject* c = Get("常用/飘字", &atOnce);  // empty again: loads
    EXPECT_FALSE(atOnce);
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
}

TEST_F(Pool, NullIsIgnoredButTheRootIsMade) {
    pool().PushObj("常用/飘字", nullptr);
    EXPECT_TRUE(pool().poolObj.get());
    // A null push must not leave an empty entry behind under the path.
    EXPECT_TRUE(pool().poolDic.empty());
}

TEST_F(Pool, MissingTemplateYieldsNothing) {
    bool called = false;
    // Starts as a non-null marker, so the null at the end must have come from the callback. Get
    // would hide this, since its own result starts at null.
    GameObject* got = reinterpret_cast<GameObject*>(1);
    pool().GetObj("常用/没有", [&](GameObject* o) { got = o, called = true; });
    Frames(3);
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
}

TEST_F(Pool, GivingBackTwiceHandsOutOnce) {
    GameObject* a = Get("常用/飘字");
    pool().PushObj("常用/飘字", a);
    // If the second push were queued as well, the next two requests would both return a, and two
    // users would share one object.
    pool().PushObj("常用/飘字", a);
    EXPECT_EQ(Get("常用/飘字"), a);
    bool atOnce = true;
    EXPECT_NE(Get("常用/飘字", &atOnce), a);
    EXPECT_FALSE(atOnce);
}

TEST_F(Pool, FreedParkedObjectsAndAFreedRootAreSurvived) {
    GameObject* a = Get("常用/飘字");
    GameObject* b = Get("常用/飘字");
    pool().PushObj("常用/飘字", a);
    pool().PushObj("常用/飘字", b);
    // a is the oldest parked object, so the next request meets the freed entry first and has to go
    // past it to b.
    engine::Destroy(a);
    Frames(1);
    EXPECT_EQ(Get("常用/飘字"), b);  // the freed one is skipped

    // A scene change frees the root and everything parked under it.
    scenes["Game"] = {{"children", nlohmann::ordered_json::array()}};
    pool().PushObj("常用/飘字", b);
    ASSERT_TRUE(engine::LoadScene("Game"));
    EXPECT_FALSE(pool().poolObj.get());
    bool atOnce = true;
    GameObject* c = Get("常用/飘字", &atOnce);
    // The pool's record of b outlived the object, so the request must fall back to a load instead
    // of returning a dead pointer.
    EXPECT_FALSE(atOnce);
    ASSERT_TRUE(c);
    pool().PushObj("常用/飘字", c);  // root and pool parent are made again
    ASSERT_TRUE(pool().poolObj.get());
    // Two levels up: the parent is the per-path object, and its parent is the new root.
    EXPECT_EQ(c->parent()->parent(), pool().poolObj.get());
    EXPECT_EQ(Get("常用/飘字"), c);
}

TEST_F(Pool, ClearForgetsPoolsButLeavesParkedObjects) {
    GameObject* a = Get("常用/飘字");
    pool().PushObj("常用/飘字", a);
    // A handle turns false once its object is freed, so it can tell whether a survived Clear
    // without touching a pointer that may be dead.
    engine::Handle<GameObject> parked = a;
    pool().Clear();
    EXPECT_TRUE(pool().poolDic.empty());
    EXPECT_FALSE(pool().poolObj.get());
    EXPECT_TRUE(parked);
    bool atOnce = true;
    EXPECT_NE(Get("常用/飘字", &atOnce), a);
    EXPECT_FALSE(atOnce);
}

TEST_F(Pool, ANewInstanceHasItsRectangleReset) {
    engine::ui::RegisterUiComponents();
    prefabs["常用/toast"] = {{"name", "toast"},
                             {"rect",
                              {{"anchorMin", {0, 0}},
                               {"anchorMax", {1, 1}},
                               {"offsetMin", {10, 20}},
                               {"offsetMax", {-30, -40}},
                               {"localScale", {0.5, 0.5}}}}};
    // Instantiated without the pool as a control: it shows that the scale of 0.5 and the offset of
    // 10 do reach an instance, so the values checked below come from the pool's reset.
    GameObject* raw = engine::Instantiate("常用/toast");  // as the template describes it
    ASSERT_TRUE(raw && engine::ui::RectOf(raw));
    EXPECT_FLOAT_EQ(engine::ui::RectOf(raw)->localScale.x, 0.5f);
    EXPECT_FLOAT_EQ(engine::ui::RectOf(raw)->offsetMin().x, 10);
    GameObject* toast = Get("常用/toast");
    ASSERT_TRUE(toast);
    auto* rect = engine::ui::RectOf(toast);
    ASSERT_TRUE(rect);
    EXPECT_FLOAT_EQ(rect->localScale.x, 1);
    EXPECT_FLOAT_EQ(rect->localScale.y, 1);
    // With the template's anchors at 0 and 1, zero offsets at both corners make the rectangle fill
    // its parent exactly.
    for (auto v : {rect->offsetMin(), rect->offsetMax()}) {
        EXPECT_FLOAT_EQ(v.x, 0);
        EXPECT_FLOAT_EQ(v.y, 0);
    }
    // The transform factory is engine-wide state, so it is cleared to keep it from reaching the
    // tests that follow.
    engine::SetTransformFactory(nullptr);
}
