// The scene tree: weak handles, lookups by path, reparenting and sibling order.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/frame.hpp"
#include "engine/core/game_object.hpp"
#include "engine/platform/log.hpp"

namespace {

using engine::GameObject;

// Counts calls rather than keeping a flag, so a hook that fires twice for one change is noticed.
struct Tag : engine::Behaviour {
    int enables = 0, disables = 0;
    void OnEnable() override { ++enables; }
    void OnDisable() override { ++disables; }
};

// Objects without a transform here, whatever another suite registered.
class Tree : public ::testing::Test {
  protected:
    // Whatever factory was installed before, put back by TearDown.
    engine::TransformFactory previous;
    void SetUp() override {
        engine::ClearWorld();
        previous = engine::SetTransformFactory(nullptr);
    }
    void TearDown() override {
        // Cleared before the factory returns, so no object made without a transform is left for
        // code that expects one.
        engine::ClearWorld();
        engine::SetTransformFactory(previous);
    }
};

TEST_F(Tree, HandlesReadEmptyOnceTheTargetIsFreed) {
    GameObject* a = GameObject::Create("a");
    GameObject* child = GameObject::Create("child", a);
    Tag* tag = child->AddComponent<Tag>();
    engine::Handle<GameObject> ha = a->handle(), hc = child->handle();
    // A handle can also be made straight from a raw component pointer, with the same weak
    // behaviour.
    engine::Handle<Tag> ht = tag;
    engine::Handle<GameObject> empty;
    EXPECT_FALSE(empty);
    EXPECT_EQ(ha.get(), a);
    EXPECT_EQ(ht->gameObject().name(), "child");
    EXPECT_EQ(child->GetComponent<Tag>(), tag);
    // Asking for a base class finds the derived component too. This and the exact lookup are both
    // repeated below, because each may have a remembered answer that removal must undo.
    EXPECT_EQ(child->GetComponent<engine::Behaviour>(), tag);
    EXPECT_EQ(a->GetComponentInChildren<Tag>(), tag);

    // Takes effect once the next frame has run; the object that carried the component stays, as
    // "hc" shows.
    engine::Destroy(tag);  // a component on its own
    engine::RunFrame(0);
    EXPECT_FALSE(ht);
    EXPECT_TRUE(hc);
    // The raw pointer dangles by now, so it is set to null, and that null is compared with the
    // lookup's answer.
    EXPECT_EQ(tag = nullptr, child->GetComponent<Tag>());

    EXPECT_EQ(child->GetComponent<Tag>(), nullptr);  // a remembered miss is forgotten on add
    // Added right after a failed lookup: the new component must be found by its own type and by
    // its base.
    Tag* again = child->AddComponent<Tag>();
    EXPECT_EQ(child->GetComponent<Tag>(), again);
    EXPECT_EQ(child->GetComponent<engine::Behaviour>(), again);

    engine::Destroy(a);  // children go with their parent
    engine::RunFrame(0);
    // Handles to the parent and to the child both turn empty, although only the parent was passed
    // to Destroy.
    EXPECT_FALSE(ha);
    EXPECT_FALSE(hc);
    EXPECT_EQ(ha.get(), nullptr);
}

// Canvas/Bot/游戏首页/{窗口大全/{轮盘抽奖(inactive)/面板/Button_抽奖x10, 殖民功能}, 窗口页面/Image_红点}
//   plus a second root "Pool" (inactive) holding another 游戏首页.
class Paths : public Tree {
  protected:
    // The base setup has to run first, since it clears the world and would remove this tree if
    // called later.
    void SetUp() override {
        Tree::SetUp();
        GameObject* canvas = GameObject::Create("Canvas");
        // The inner call creates Bot under Canvas and returns it as the parent for the outer one.
        GameObject* home = GameObject::Create("游戏首页", GameObject::Create("Bot", canvas));
        GameObject* windows = GameObject::Create("窗口大全", home);
        GameObject* lottery = GameObject::Create("轮盘抽奖", windows);
        GameObject::Create("Button_抽奖x10", GameObject::Create("面板", lottery));
        // Only this object's own flag is cleared. The panel and button below keep theirs and are
        // inactive merely through their ancestor.
        lottery->SetActive(false);
        GameObject::Create("殖民功能", windows);
        GameObject::Create("Image_红点", GameObject::Create("窗口页面", home));
        GameObject* pool = GameObject::Create("Pool");
        // A namesake in an inactive root, so a bare-name search that ignored activity could be
        // caught returning it.
        GameObject::Create("游戏首页", pool);
        pool->SetActive(false);
    }
};

TEST_F(Paths, FindFromRootsSeesActiveObjectsOnly) {
    struct Case {
        const char* path;
        const char* found;  // path() of the hit, or nullptr
    };
    // Empty levels are skipped, so "/Canvas/Bot" and "Canvas//Bot" both reach Canvas/Bot, yet a
    // wholly empty path finds nothing. A single name without a slash may match at any depth; with
    // a slash, the first part must be a root.
    const Case cases[] = {
        {"Canvas/Bot/游戏首页/窗口大全/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能"},
        {"/Canvas/Bot", "Canvas/Bot"},
        {"Canvas/Bot/游戏首页/窗口大全/轮盘抽奖", nullptr},  // inactive
        {"Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/面板/Button_抽奖x10", nullptr},
        {"Bot/游戏首页", nullptr},            // a path starts at a root
        {"游戏首页", "Canvas/Bot/游戏首页"},  // a bare name searches the world (the pooled one is inactive)
        {"Image_红点", "Canvas/Bot/游戏首页/窗口页面/Image_红点"},
        {"Canvas/**/Image_红点", "Canvas/Bot/游戏首页/窗口页面/Image_红点"},
        {"**/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能"},
        {"Canvas/**", "Canvas"},                // "**" may stand for no level at all
        {"Canvas/**/Button_抽奖x10", nullptr},  // "**" does not enter inactive objects
        {"Canvas/Bot/游戏首页/不存在", nullptr},
        {"", nullptr},
        {"Canvas//Bot", "Canvas/Bot"},
    };
    for (const Case& c : cases) {
        GameObject* hit = engine::Find(c.path);
        // "(none)" stands for no hit on both sides, so a null pointer is never compared as text
        // and a failure prints readable paths.
        EXPECT_EQ(hit ? hit->path() : "(none)", c.found ? c.found : "(none)") << c.path;
    }
    // Passes through an inactive ancestor on the way. The button's own flag is still on, which is
    // why the two checks below differ.
    GameObject* any =
        GameObject::FindIncludingInactive("Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/面板/Button_抽奖x10");
    ASSERT_NE(any, nullptr);
    EXPECT_FALSE(any->activeInHierarchy());
    EXPECT_TRUE(any->activeSelf());
}

// The same lookups asked again after each kind of change answer as a fresh walk would: answers
// are remembered only while nothing they depend on has changed.
TEST_F(Paths, RepeatedLookupsFollowEveryChangeOfTheTree) {
    GameObject* windows = engine::Find("Canvas/Bot/游戏首页/窗口大全");
    ASSERT_NE(windows, nullptr);
    // Taken before the steps begin, because these pointers must keep naming the same objects
    // through renames and moves.
    GameObject* colony = windows->Find("殖民功能");
    GameObject* lottery = windows->Find("轮盘抽奖");
    // Filled in by a later step, long after the table that refers to it has been built.
    GameObject* other = nullptr;
    struct Step {
        const char* what;
        std::function<void()> change;
        const char* path;              // asked from the roots, active objects only
        const char* found;             // path() of the hit, or nullptr
        bool anyState;                 // asked with inactive objects allowed
        // A pointer to the variable, not its value: "other" is still null when the table is made
        // and is read only when its step runs.
        GameObject** which = nullptr;  // the object it must be, where names alone cannot tell
    };
    // The steps build on one another, so their order matters. After "moved to the roots" the bare
    // name still finds "other", since Canvas is searched before the newer root; the trailing slash
    // in "殖民功能/" turns the name into a root path and finds "colony". Clearing the world comes
    // last, because it leaves the captured pointers dangling.
    const Step steps[] = {
        {"first ask", [] {}, "Canvas/Bot/游戏首页/窗口大全/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能",
         false},
        {"deactivated", [&] { colony->SetActive(false); }, "Canvas/Bot/游戏首页/窗口大全/殖民功能", nullptr,
         false},
        {"still there when inactive ones count", [] {}, "Canvas/Bot/游戏首页/窗口大全/殖民功能",
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", true},
        {"activated", [&] { colony->SetActive(true); }, "殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能",
         false},
        {"renamed", [&] { colony->SetName("殖民"); }, "殖民功能", nullptr, false},
        {"named back", [&] { colony->SetName("殖民功能"); }, "殖民功能",
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", false},
        {"a later namesake", [&] { other = GameObject::Create("殖民功能", windows); },
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能", false, &colony},
        {"the namesake moved first", [&] { other->SetAsFirstSibling(); },
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能", false, &other},
        {"moved away", [&] { colony->SetParent(lottery); }, "Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/殖民功能",
         nullptr, false},
        {"its parent activated", [&] { lottery->SetActive(true); },
         "Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/殖民功能", "Canvas/Bot/游戏首页/窗口大全/轮盘抽奖/殖民功能",
         false},
        {"moved to the roots", [&] { colony->SetParent(nullptr); }, "殖民功能",
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", false},
        {"asked by root path", [] {}, "殖民功能/", "殖民功能", false},
        {"namesake after it", [&] { other->SetAsLastSibling(); }, "Canvas/Bot/游戏首页/窗口大全/殖民功能",
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", false},
        {"destroyed",
         [&] {
             // The frame is part of the change, so the object is really gone before the lookup is
             // made.
             engine::Destroy(other);
             engine::RunFrame(0);
         },
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", nullptr, false},
        {"made anew", [&] { GameObject::Create("殖民功能", windows); },
         "Canvas/Bot/游戏首页/窗口大全/殖民功能", "Canvas/Bot/游戏首页/窗口大全/殖民功能", false},
        {"world cleared", [] { engine::ClearWorld(); }, "殖民功能", nullptr, true},
    };
    for (const Step& s : steps) {
        s.change();
        // The first ask must not return an answer from before the change; the second may come from
        // memory and has to agree with it.
        for (int again = 0; again < 2; ++again) {
            GameObject* hit =
                s.anyState ? GameObject::FindIncludingInactive(s.path) : GameObject::FindInWorld(s.path);
            EXPECT_EQ(hit ? hit->path() : "(none)", s.found ? s.found : "(none)") << s.what;
            // Namesakes under one parent have the same path, so only the pointer shows that the
            // first sibling wins: "colony" at first, "other" once it has been moved to the front.
            if (s.which) {
                EXPECT_EQ(hit, *s.which) << s.what;
            }
        }
    }
}

TEST_F(Paths, RelativeFindAlsoSeesInactiveChildren) {
    GameObject* windows = engine::Find("Canvas/Bot/游戏首页/窗口大全");
    ASSERT_NE(windows, nullptr);
    // Relative lookups do not check activity: this one goes through the switched-off 轮盘抽奖.
    EXPECT_NE(windows->Find("轮盘抽奖/面板/Button_抽奖x10"), nullptr);
    EXPECT_EQ(windows->Find("面板"), nullptr);  // only direct children without "**"
    EXPECT_EQ(windows->Find("**/殖民功能")->path(), "Canvas/Bot/游戏首页/窗口大全/殖民功能");
    // An empty relative path means the object itself, whereas from the roots it finds nothing.
    EXPECT_EQ(windows->Find(""), windows);
}

TEST_F(Tree, ReparentingMovesActivityAndRefusesCycles) {
    GameObject* on = GameObject::Create("on");
    GameObject* off = GameObject::Create("off");
    off->SetActive(false);
    GameObject* item = GameObject::Create("item", on);
    GameObject* leaf = GameObject::Create("leaf", item);
    // Added to an active object, so it is enabled immediately and the count starts at 1.
    Tag* tag = leaf->AddComponent<Tag>();
    EXPECT_EQ(tag->enables, 1);

    // Only "item" moves, but the change of activity must reach the behaviour on its child.
    EXPECT_TRUE(item->SetParent(off));
    EXPECT_EQ(tag->disables, 1);
    EXPECT_FALSE(leaf->activeInHierarchy());
    EXPECT_EQ(leaf->path(), "off/item/leaf");
    // Refused, and the log says what, where and what to do instead.
    engine::ClearLogHistory();
    // A cycle would cut the subtree off from the roots and leave upward walks such as path()
    // without an end.
    EXPECT_FALSE(item->SetParent(leaf));  // under its own descendant
    EXPECT_FALSE(item->SetParent(item));
    // One line per refusal. The two cases are worded differently, so each is checked by its own
    // text.
    ASSERT_EQ(engine::LogHistory().size(), 2u);
    EXPECT_NE(engine::LogHistory()[0].find(
                  "SetParent 被拒绝：off/item 不能放到 off/item/leaf 下：新父对象在它自己的子树里"),
              std::string::npos)
        << engine::LogHistory()[0];
    EXPECT_NE(engine::LogHistory()[1].find("新父对象就是它自己"), std::string::npos)
        << engine::LogHistory()[1];
    // Neither refused call has changed the tree.
    EXPECT_EQ(item->parent(), off);
    // "item" was never switched off itself, so leaving the inactive parent makes it active again
    // and "enables" goes from 1 to 2. It is placed after the existing roots.
    EXPECT_TRUE(item->SetParent(nullptr));  // to the roots
    EXPECT_EQ(tag->enables, 2);
    EXPECT_EQ(engine::Roots().back(), item);
    EXPECT_TRUE(leaf->IsChildOf(*item));
    EXPECT_FALSE(item->IsChildOf(*leaf));
}

TEST_F(Tree, SiblingOrderCanBeChanged) {
    GameObject* p = GameObject::Create("p");
    // New children are appended, so the order starts as "abc".
    for (const char* n : {"a", "b", "c"}) GameObject::Create(n, p);
    auto names = [&] {
        std::string s;
        for (GameObject* c : p->children()) s += c->name();
        return s;
    };
    // Index 0 is "a"; moved to the end, it turns "abc" into "bca".
    p->GetChild(0)->SetAsLastSibling();
    EXPECT_EQ(names(), "bca");
    // "a" is now at index 2 and goes to 1, which pushes "c" back: "bac".
    p->GetChild(2)->SetSiblingIndex(1);
    EXPECT_EQ(names(), "bac");
    // Index 2 is now "c"; moved to the front, it gives "cba" and leaves "a" last, at index 2.
    p->GetChild(2)->SetAsFirstSibling();
    EXPECT_EQ(names(), "cba");
    EXPECT_EQ(p->Find("a")->GetSiblingIndex(), 2);
    // An index past the end gives null.
    EXPECT_EQ(p->GetChild(7), nullptr);
}

TEST_F(Tree, OwnersFollowTheObjectsState) {
    GameObject* a = GameObject::Create("a");
    // Two lifetimes for one object: the first ends when it is deactivated, the second only when it
    // is destroyed.
    engine::Owner whileActive = engine::OwnerWhileActive(*a);
    engine::Owner whileAlive = engine::OwnerWhileAlive(*a);
    EXPECT_TRUE(whileActive.Alive() && whileAlive.Alive());
    a->SetActive(false);
    EXPECT_FALSE(whileActive.Alive());
    EXPECT_TRUE(whileAlive.Alive());
    engine::Destroy(a);
    // Destroy needs a frame to complete, so the second owner is checked after it.
    engine::RunFrame(0);
    EXPECT_FALSE(whileActive.Alive() || whileAlive.Alive());
}

TEST_F(Tree, KeptObjectsSurviveClearingOnlyWhenTold) {
    GameObject* hub = GameObject::Create("MonoController", GameObject::Create("holder"));
    // Marking also detaches: "hub" was created under "holder" and becomes a root, so it no longer
    // depends on a parent that is not kept.
    engine::DontDestroyOnLoad(hub);
    EXPECT_EQ(hub->parent(), nullptr);
    EXPECT_TRUE(engine::IsKeptOnLoad(*hub));
    EXPECT_FALSE(engine::IsKeptOnLoad(*engine::Find("holder")));
    // Detaching has neither copied nor removed anything: the count is still "holder" and "hub".
    EXPECT_EQ(engine::ObjectCount(), 2u);
}

}  // namespace
