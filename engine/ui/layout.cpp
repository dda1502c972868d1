// Layout components and the layout pass.
#include "engine/ui/layout.hpp"

#include <nlohmann/json.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/ui/props.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

namespace {

using Json = nlohmann::ordered_json;
using props::Read;

// A plain number sets all four sides alike, while an array must hold exactly four entries. Any
// other shape leaves the padding as it was.
void ReadPadding(const Json& p, Padding& pad) {
    auto it = p.find("padding");
    if (it == p.end()) return;
    if (it->is_number()) {
        float v = it->get<float>();
        pad = {v, v, v, v};
    } else if (it->is_array() && it->size() == 4) {  // left, right, top, bottom
        // All four reads finish before the assignment, so an entry of the wrong type throws with
        // the old padding still whole.
        try {
            pad = {(*it)[0].get<float>(), (*it)[1].get<float>(), (*it)[2].get<float>(),
                   (*it)[3].get<float>()};
        } catch (const nlohmann::json::exception&) {
        }
    }
}

// With the key missing, s stays empty and matches no alignment name, so the current alignment is
// kept, just as for an unknown name.
void ReadAlign(const Json& p, Align& a) {
    std::string s;
    Read(p, "childAlignment", s);
    if (auto parsed = props::ParseAlign(s)) a = *parsed;
}

// Picks the children a group works with, in sibling order. Measuring and placing both use this
// list, so a child skipped here takes no room in its parent's preferred size and gets no slot.
std::vector<engine::GameObject*> LayoutChildren(engine::GameObject* go) {
    std::vector<engine::GameObject*> out;
    for (auto* c : go->children()) {
        if (!c->activeSelf() || !RectOf(c)) continue;
        if (auto* le = c->GetComponent<LayoutElement>(); le && le->ignoreLayout) continue;
        out.push_back(c);
    }
    return out;
}

// A child that is itself a group is measured through its own children, so this recurses down
// nested groups by way of PreferredWidth and PreferredHeight.
LayoutItem ItemOf(engine::GameObject* c) {
    LayoutItem it;
    it.prefW = PreferredWidth(c);
    it.prefH = PreferredHeight(c);
    if (auto* le = c->GetComponent<LayoutElement>()) {
        // Flexible sizes start at -1 for "not set"; anything not above zero becomes a share of 0.
        it.flexW = le->flexibleWidth > 0 ? le->flexibleWidth : 0;
        it.flexH = le->flexibleHeight > 0 ? le->flexibleHeight : 0;
    }
    return it;
}

// Layout runs in two passes, widths first: a wrapped text's preferred height depends on the width
// its group gives it, and a fitter's height on the heights of what it holds.
enum class Axis { X, Y };

// Puts a child at a slot measured from the parent's top-left, Y down, along one axis.
void PlaceChild(engine::GameObject* c, const Slot& s, Axis axis) {
    RectTransform* rt = RectOf(c);
    if (!rt) return;
    // Both anchors go to the parent's left edge, so sizeDelta is the width itself and the position
    // is the pivot's distance from that edge: x 10, width 100 and pivot 0.5 give 60.
    if (axis == Axis::X) {
        rt->anchorMin.x = rt->anchorMax.x = 0;
        rt->sizeDelta.x = s.w;
        rt->anchoredPosition.x = s.x + s.w * rt->pivot.x;
    } else {
        // Slots count downwards from the top while anchored positions count upwards, hence the
        // minus sign and the flipped pivot: y 20, height 40 and pivot 0.5 give -40, and pivot 1
        // gives -20.
        rt->anchorMin.y = rt->anchorMax.y = 1;
        rt->sizeDelta.y = s.h;
        rt->anchoredPosition.y = -(s.y + s.h * (1 - rt->pivot.y));
    }
}

// Handles one object on one axis: first its own fitted size, then the slots of its children. It
// relies on the parent having been arranged already, because the parent may set this object's
// size.
void Arrange(engine::GameObject* go, Axis axis) {
    RectTransform* rt = RectOf(go);
    if (!rt) return;
    if (auto* f = go->GetComponent<ContentSizeFitter>()) {
        // The other axis is passed back at its present size, so a fit changes only the axis of
        // this pass.
        if (axis == Axis::X && f->horizontalFit == ContentSizeFitter::Fit::PreferredSize)
            rt->SetSizeWithCurrentAnchors({PreferredWidth(go), rt->rect().h});
        if (axis == Axis::Y && f->verticalFit == ContentSizeFitter::Fit::PreferredSize)
            rt->SetSizeWithCurrentAnchors({rt->rect().w, PreferredHeight(go)});
    }
    // Read after the fitter has run, so the children are placed in the new size and not the old
    // one.
    Rect box = rt->rect();
    if (auto* g = go->GetComponent<LinearLayoutGroup>()) {
        auto kids = LayoutChildren(go);
        std::vector<LayoutItem> items;
        for (auto* c : kids) items.push_back(ItemOf(c));
        // Place works out both axes each time, but PlaceChild applies only the one asked for. The
        // vertical half of the X pass may rest on outdated heights and is thrown away.
        auto slots = g->layout.Place(box.w, box.h, items);
        for (size_t i = 0; i < kids.size(); ++i) PlaceChild(kids[i], slots[i], axis);
    } else if (auto* gg = go->GetComponent<GridLayoutGroup>()) {
        auto kids = LayoutChildren(go);
        auto slots = gg->layout.Place(box.w, box.h, static_cast<int>(kids.size()));
        for (size_t i = 0; i < kids.size(); ++i) PlaceChild(kids[i], slots[i], axis);
    }
}

}  // namespace

void LayoutElement::Load(const Json& p) {
    engine::Behaviour::Load(p);
    Read(p, "preferredWidth", preferredWidth);
    Read(p, "preferredHeight", preferredHeight);
    Read(p, "flexibleWidth", flexibleWidth);
    Read(p, "flexibleHeight", flexibleHeight);
    Read(p, "ignoreLayout", ignoreLayout);
}

// The direction is not read from the properties; the vertical and horizontal subclasses set it in
// their constructors.
void LinearLayoutGroup::Load(const Json& p) {
    engine::Behaviour::Load(p);
    ReadPadding(p, layout.padding);
    Read(p, "spacing", layout.spacing);
    ReadAlign(p, layout.childAlignment);
    Read(p, "childControlWidth", layout.controlWidth);
    Read(p, "childControlHeight", layout.controlHeight);
    Read(p, "childForceExpandWidth", layout.expandWidth);
    Read(p, "childForceExpandHeight", layout.expandHeight);
}

void GridLayoutGroup::Load(const Json& p) {
    engine::Behaviour::Load(p);
    ReadPadding(p, layout.padding);
    ReadAlign(p, layout.childAlignment);
    if (auto it = p.find("cellSize"); it != p.end() && it->is_array() && it->size() == 2) {
        layout.cellW = (*it)[0].get<float>();
        layout.cellH = (*it)[1].get<float>();
    }
    // Spacing is either a pair, horizontal then vertical, or one number used for both.
    if (auto it = p.find("spacing"); it != p.end()) {
        if (it->is_array() && it->size() == 2) {
            layout.spacingX = (*it)[0].get<float>();
            layout.spacingY = (*it)[1].get<float>();
        } else if (it->is_number()) {
            layout.spacingX = layout.spacingY = it->get<float>();
        }
    }
    std::string c;
    Read(p, "constraint", c);
    // Only these two names change the constraint; any other text leaves the current one in place.
    if (c == "FixedColumnCount") layout.constraint = GridLayout::Constraint::FixedColumns;
    if (c == "FixedRowCount") layout.constraint = GridLayout::Constraint::FixedRows;
    Read(p, "constraintCount", layout.constraintCount);
}

void ContentSizeFitter::Load(const Json& p) {
    engine::Behaviour::Load(p);
    std::string h, v;
    Read(p, "horizontalFit", h);
    Read(p, "verticalFit", v);
    if (h == "PreferredSize") horizontalFit = Fit::PreferredSize;
    if (v == "PreferredSize") verticalFit = Fit::PreferredSize;
}

// The first source that applies wins. A LayoutElement counts from 0 upwards, so a preferred width
// of 0 is a real wish and only a negative one falls through to the group, the text or the current
// rectangle.
float PreferredWidth(engine::GameObject* go) {
    if (auto* le = go->GetComponent<LayoutElement>(); le && le->preferredWidth >= 0)
        return le->preferredWidth;
    if (auto* g = go->GetComponent<LinearLayoutGroup>()) {
        std::vector<LayoutItem> items;
        for (auto* c : LayoutChildren(go)) items.push_back(ItemOf(c));
        return g->layout.PreferredWidth(items);
    }
    if (auto* gg = go->GetComponent<GridLayoutGroup>())
        return gg->layout.PreferredWidth(static_cast<int>(LayoutChildren(go).size()));
    if (auto* t = go->GetComponent<Text>()) {
        // A text reports its own preferred width only when a fitter asks for it; otherwise its
        // current width stands, and a wrapped text keeps the width it wraps to.
        if (auto* f = go->GetComponent<ContentSizeFitter>();
            f && f->horizontalFit == ContentSizeFitter::Fit::PreferredSize)
            return t->preferredWidth();
    }
    const RectTransform* rt = RectOf(go);
    return rt ? rt->rect().w : 0;
}

// Follows the same order as PreferredWidth, but a text answers here without needing a fitter.
float PreferredHeight(engine::GameObject* go) {
    if (auto* le = go->GetComponent<LayoutElement>(); le && le->preferredHeight >= 0)
        return le->preferredHeight;
    if (auto* g = go->GetComponent<LinearLayoutGroup>()) {
        std::vector<LayoutItem> items;
        for (auto* c : LayoutChildren(go)) items.push_back(ItemOf(c));
        return g->layout.PreferredHeight(items);
    }
    if (auto* gg = go->GetComponent<GridLayoutGroup>()) {
        // How many columns fit, and so how many rows are needed, can depend on the width, which is
        // why the grid's current width goes in. It is up to date only once the X pass has reached
        // this grid.
        const RectTransform* rt = RectOf(go);
        return gg->layout.PreferredHeight(rt ? rt->rect().w : 0, static_cast<int>(LayoutChildren(go).size()));
    }
    if (auto* t = go->GetComponent<Text>()) return t->preferredHeight();
    const RectTransform* rt = RectOf(go);
    return rt ? rt->rect().h : 0;
}

// The X pass covers the whole tree before the Y pass begins, so heights are measured against final
// widths.
void RunLayout(engine::GameObject* root) {
    std::vector<engine::GameObject*> scrolls;
    WalkVisibleFrom(root, [&](engine::GameObject* go, const VisitState&) {
        Arrange(go, Axis::X);
        return true;
    });
    WalkVisibleFrom(root, [&](engine::GameObject* go, const VisitState&) {
        Arrange(go, Axis::Y);
        if (go->GetComponent<ScrollRect>()) scrolls.push_back(go);
        return true;
    });
    // Clamping waits for the end of the Y pass, since a scroll's content lies below it in the tree
    // and gets its height after the scroll itself was visited.
    for (auto* s : scrolls) s->GetComponent<ScrollRect>()->Clamp();
}

void RunLayout() {
    for (auto* r : SceneRoots()) RunLayout(r);
}

}  // namespace engine::ui
