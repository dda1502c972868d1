// A tiny UI world for the widget and automation tests: a canvas root, helpers that make objects
// with rectangles and widgets, and input that goes through the real event queue.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/widgets.hpp"

namespace uitest {

using engine::GameObject;
namespace ui = engine::ui;

class UiWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        engine::ClearWorld();
        ui::RegisterUiComponents();
        ui::EventSystem::Get().Clear();
        ui::EventSystem::Get().escapeHandler = nullptr;
        canvas = GameObject::Create("Canvas");
        canvas->AddComponent<ui::Canvas>();
    }
    void TearDown() override {
        ui::EventSystem::Get().Clear();
        engine::ClearWorld();
    }

    // An object at a rectangle given in canvas units from the parent's bottom-left corner.
    GameObject* Make(const std::string& name, GameObject* parent, ui::Rect r) {
        GameObject* go = GameObject::Create(name, parent ? parent : canvas);
        ui::RectTransform* rt = ui::RectOf(go);
        rt->anchorMin = rt->anchorMax = {0, 0};
        rt->pivot = {0, 0};
        rt->anchoredPosition = {r.x, r.y};
        rt->sizeDelta = {r.w, r.h};
        return go;
    }
    GameObject* MakeImage(const std::string& name, GameObject* parent, ui::Rect r) {
        GameObject* go = Make(name, parent, r);
        go->AddComponent<ui::Image>();
        return go;
    }
    ui::Button* MakeButton(const std::string& name, GameObject* parent, ui::Rect r, int* clicks) {
        GameObject* go = MakeImage(name, parent, r);
        auto* b = go->AddComponent<ui::Button>();
        if (clicks) b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
    // A full press and release at a canvas point, dispatched like a frame would.
    void Tap(ui::Vec2 p) {
        auto& es = ui::EventSystem::Get();
        es.PointerMove(p);
        es.PointerDown(p);
        es.Dispatch();
        es.PointerUp(p);
        es.Dispatch();
    }
    void TapCentre(GameObject* go) { Tap(ui::WorldRectOf(go).center()); }

    GameObject* canvas = nullptr;
};

}  // namespace uitest
