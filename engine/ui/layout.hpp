// Layout components: vertical, horizontal and grid groups that place their active children, a
// content size fitter that sizes an object to what it holds (a scroll content to its rows or its
// text), and LayoutElement for a child's own wishes. RunLayout is the frame's layout phase.
#pragma once

#include "engine/core/behaviour.hpp"
#include "engine/ui/layout_math.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

class LayoutElement : public engine::Behaviour {
  public:
    float preferredWidth = -1;  // < 0: not set
    float preferredHeight = -1;
    float flexibleWidth = -1;
    float flexibleHeight = -1;
    bool ignoreLayout = false;
    void Load(const nlohmann::ordered_json& props) override;
};

class LinearLayoutGroup : public engine::Behaviour {
  public:
    LinearLayout layout;
    void Load(const nlohmann::ordered_json& props) override;
};
class VerticalLayoutGroup : public LinearLayoutGroup {
  public:
    VerticalLayoutGroup() { layout.vertical = true; }
};
class HorizontalLayoutGroup : public LinearLayoutGroup {
  public:
    HorizontalLayoutGroup() { layout.vertical = false; }
};

class GridLayoutGroup : public engine::Behaviour {
  public:
    GridLayout layout;
    void Load(const nlohmann::ordered_json& props) override;
};

class ContentSizeFitter : public engine::Behaviour {
  public:
    enum class Fit { Unconstrained, PreferredSize };
    Fit horizontalFit = Fit::Unconstrained;
    Fit verticalFit = Fit::Unconstrained;
    void Load(const nlohmann::ordered_json& props) override;
};

// The size an object wants: its LayoutElement, else its layout group over its children, else its
// Text, else its current size.
float PreferredWidth(engine::GameObject* go);
float PreferredHeight(engine::GameObject* go);

// Sizes fitters and places the children of layout groups over the whole active tree, top-down,
// then keeps scroll contents in reach. Called once per frame before drawing, and by anything that
// needs fresh rectangles right away.
void RunLayout();
void RunLayout(engine::GameObject* root);

}  // namespace engine::ui
