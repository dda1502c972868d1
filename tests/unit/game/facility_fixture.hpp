// A world for the facility tests: the UI fixture's canvas with the home page and its window
// folder, the real facility and price tables, every touched manager fresh, and the facility
// components registered.
#pragma once

#include <string>
#include <vector>

#include "engine/events/event_bus.hpp"
#include "game/features/facility_panel.hpp"
#include "game/features/facility_setup.hpp"
#include "game/features/ticker.hpp"
#include "game/services/mod_method.hpp"
#include "game/state/colonization.hpp"
#include "game/state/daily_reset.hpp"
#include "game/state/economy.hpp"
#include "game/state/global_data.hpp"
#include "game/state/plunder.hpp"
#include "game/state/resources.hpp"
#include "game/state/state_hooks.hpp"
#include "game/state/warehouse.hpp"
#include "ui_fixture.hpp"

// Every test starts from newly built state singletons and a bare home page, so nothing carries
// over from the test before. SetUp replaces the managers, loads their tables, empties the stocks
// and only then creates the scene objects. Tests change the state through the static helpers,
// build a page with Page and read the result back from the widgets by path. Writes through the
// helpers go straight to the data, so a card already built shows them only after a redraw or an
// event. Boxes and floating texts take a few frames to appear, which their query helpers wait for.
class FacilityTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The hooks are shared by the whole process, so the old set is kept here and put back in
        // TearDown; otherwise later tests would run with the UI hooks.
        savedHooks = Hooks();
        InstallUiHooks();  // shortage prompts and the like open real boxes
        Date_全局数据::GetInstance() = Date_全局数据();
        // This registry is static: cards left by an earlier test would satisfy a lookup that the
        // current page should have to earn.
        资源模板::Dict_资源模板.clear();
        Date_仓库数据::GetInstance() = Date_仓库数据();
        Date_资源数据::GetInstance() = Date_资源数据();
        Date_掠夺数据::GetInstance() = Date_掠夺数据();
        Date_殖民数据::GetInstance() = Date_殖民数据();
        // The tables are loaded after the assignments above, because assigning a new manager would
        // throw the loaded data away.
        Date_仓库数据::GetInstance().Fun_数据初始化();
        Date_资源数据::GetInstance().Fun_数据初始化();
        for (const auto& name : 仓库().List_所有资源) 仓库().Dict_仓库数据[name].当前库存 = LNumber(0);
        Mod_方法::SetRandomSeed(7);
        RegisterFacilityComponents();
        home = engine::GameObject::Create("游戏首页", engine::Find("Canvas/Bot"));
        windows = engine::GameObject::Create("窗口大全", home);
        upgrade = engine::Instantiate("UI/窗口大全/一键升级窗口", windows);
        // A fatal failure here makes GoogleTest skip the test body but still run TearDown.
        ASSERT_NE(upgrade, nullptr);
        rates.clear();
        engine::Events().Register<Event_仓库更新>(
            [this](const Event_仓库更新& e) {
                // Updates with an empty rate text are skipped.
                if (!e.每秒增加效率.empty()) rates.push_back(e.key + "=" + e.每秒增加效率);
            },
            this);
    }
    void TearDown() override {
        // The handler captures this fixture, so it must be gone before the fixture is destroyed.
        engine::Events().UnregisterOwner(this);
        Hooks() = savedHooks;
        UiTest::TearDown();
    }

    static Date_仓库数据& 仓库() { return Date_仓库数据::GetInstance(); }
    static Date_资源数据& 资源() { return Date_资源数据::GetInstance(); }
    // Returns the live table entry, so assigning to its fields changes the state. The key must
    // exist, as the lookup result is used unchecked.
    static Zdy_资源数据& 设施(const std::string& key) { return 资源().Dict_资源数据.find(key).value(); }
    static LNumber 库存(const std::string& name) { return 仓库().Fun_获取资源数量(name); }
    static void 设库存(const std::string& name, double v) {
        仓库().Dict_仓库数据[name].当前库存 = LNumber(v);
    }
    // Every facility stopped, so a test starts only what it needs.
    static void AllIdle() {
        for (auto it = 资源().Dict_资源数据.begin(); it != 资源().Dict_资源数据.end(); ++it)
            it.value().是否工作 = false;
    }
    static void Run(const std::string& key) {
        设施(key).是否解锁 = true;
        设施(key).是否工作 = true;
    }
    // The rates the facility has at its current level.
    static Zdy_资源数据 At(const std::string& key) {
        // Works on a copy, so computing the rates leaves the live entry as it was.
        Zdy_资源数据 d = 设施(key);
        资源().Fun_获取该设施数据(d, 0);
        return d;
    }
    // A page instantiated under the home page, built by its first frame.
    资源页面* Page(const std::string& name) {
        engine::GameObject* page = engine::Instantiate("UI/页面/" + name, home);
        if (!page) return nullptr;
        page->SetActive(true);
        Frames(2);
        return page->GetComponent<资源页面>();
    }
    // Gives null for a key the page has no card for; the text fitting test uses that to pick the
    // cards of each page.
    资源模板* Card(资源页面* page, const std::string& key) {
        auto it = page->Dict_仓库模板.find(key);
        return it == page->Dict_仓库模板.end() ? nullptr : it->second.get();
    }
    // A missing object or text gives a marker naming the path, so a failed comparison tells which
    // widget was not found.
    static std::string TextOf(engine::GameObject* root, const std::string& path) {
        engine::GameObject* o = root ? root->Find(path) : nullptr;
        auto* t = o ? o->GetComponent<engine::ui::Text>() : nullptr;
        return t ? t->text() : std::string("<missing " + path + ">");
    }
    // Looks at the object's own flag only: a child of a hidden parent can still count as shown,
    // and a path that does not exist counts as hidden.
    static bool Shown(engine::GameObject* root, const std::string& path) {
        engine::GameObject* o = root ? root->Find(path) : nullptr;
        return o && o->activeSelf();
    }
    std::vector<std::string> PopupTexts() {
        std::vector<std::string> out;
        for (engine::GameObject* p : System()->children())
            for (auto* t : p->GetComponentsInChildren<engine::ui::Text>())
                if (!t->text().empty()) out.push_back(t->text());
        return out;
    }
    bool PopupContains(const std::string& part) {
        Frames(2);  // boxes are built through the loader
        for (const auto& t : PopupTexts())
            if (t.find(part) != std::string::npos) return true;
        return false;
    }
    // Texts floating on their layer.
    bool Floating(const std::string& part) {
        Frames(2);
        engine::GameObject* layer = engine::Find("Canvas/UI飘字");
        if (!layer) return false;
        for (auto* t : layer->GetComponentsInChildren<engine::ui::Text>())
            if (t->text().find(part) != std::string::npos) return true;
        return false;
    }
    // Invokes the handler directly, without a pointer event. The asserts leave only this helper,
    // so the calling test carries on after a failure.
    void Click(engine::GameObject* root, const std::string& path) {
        engine::GameObject* o = root ? root->Find(path) : nullptr;
        ASSERT_NE(o, nullptr) << path;
        auto* b = o->GetComponent<engine::ui::Button>();
        ASSERT_NE(b, nullptr) << path;
        b->onClick.Invoke();
    }

    StateHooks savedHooks;
    engine::GameObject* home = nullptr;
    engine::GameObject* windows = nullptr;
    engine::GameObject* upgrade = nullptr;
    std::vector<std::string> rates;  // "name=rate" of every rate event, in order
};
