// The shared walk over the active UI tree.
#include "engine/ui/ui_tree.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

namespace {

// Walks active objects depth first, handing each visitor a VisitState built from what the
// ancestors accumulated. Parent is that accumulated state, passed by value down the recursion, so
// siblings never see each other's changes. A full walk starts from the bare canvas; a walk from
// one object first replays its ancestors to reach the same starting state.
struct Parent {
    Rect rect;  // parent's rectangle in its own space
    Affine toCanvas;
    Rect clip;
    float alpha;
    bool blocked;
    int depth;
};

bool Visit(engine::GameObject* go, const Parent& p,
           const std::function<bool(engine::GameObject*, const VisitState&)>& visit) {
    if (!go->activeSelf()) return true;
    Parent me = p;
    // A root Canvas takes the whole reference canvas, whatever its own RectTransform says; a
    // nested one is placed like any other object.
    if (!go->parent() && go->GetComponent<Canvas>()) {
        me.rect = ReferenceCanvas();
        me.toCanvas = {};
    } else if (const RectTransform* rt = RectOf(go)) {
        me.rect = rt->LocalRect(p.rect);
        me.toCanvas = p.toCanvas.Then(rt->ToParent(p.rect));
    }
    VisitState st;
    st.toCanvas = me.toCanvas;
    st.world = me.toCanvas.Apply(me.rect);
    if (auto* cg = go->GetComponent<CanvasGroup>()) {
        // Clamped to 0..1 before multiplying: under a parent at 0.5, a group at 0.5 gives 0.25,
        // and one at 3 stays at 0.5.
        me.alpha *= cg->alpha < 0 ? 0 : cg->alpha > 1 ? 1 : cg->alpha;
        if (!cg->blocksRaycasts) me.blocked = true;
    }
    // Runs before st.clip is copied, so a mask clips its own object as well as its children.
    if (go->GetComponent<RectMask>()) me.clip = me.clip.Intersect(st.world);
    st.clip = me.clip;
    st.alpha = me.alpha;
    st.raycastsBlocked = me.blocked;
    st.depth = p.depth;
    if (!visit(go, st)) return true;
    me.depth = p.depth + 1;
    // Children may be added or removed by nothing here; copy the list so a visitor that
    // activates objects cannot invalidate the iteration.
    std::vector<engine::GameObject*> kids;
    for (auto* c : go->children()) kids.push_back(c);
    for (auto* c : kids) Visit(c, me, visit);
    return true;
}

Parent StartAbove(engine::GameObject* go) {
    Parent p{ReferenceCanvas(), {}, ReferenceCanvas(), 1, false, 0};
    if (!go || !go->parent()) return p;
    std::vector<engine::GameObject*> chain;
    for (engine::GameObject* g = go->parent(); g; g = g->parent()) chain.push_back(g);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        engine::GameObject* g = *it;
        if (!g->parent() && g->GetComponent<Canvas>()) {
            p.rect = ReferenceCanvas();
            p.toCanvas = {};
        } else if (const RectTransform* rt = RectOf(g)) {
            // Kept in a local because ToParent on the next line still needs the parent's rectangle
            // in p.rect.
            Rect r = rt->LocalRect(p.rect);
            p.toCanvas = p.toCanvas.Then(rt->ToParent(p.rect));
            p.rect = r;
        }
        if (auto* cg = g->GetComponent<CanvasGroup>()) {
            p.alpha *= cg->alpha;
            if (!cg->blocksRaycasts) p.blocked = true;
        }
        if (g->GetComponent<RectMask>()) p.clip = p.clip.Intersect(p.toCanvas.Apply(p.rect));
        ++p.depth;
    }
    return p;
}

}  // namespace

void WalkVisible(const std::function<bool(engine::GameObject*, const VisitState&)>& visit) {
    Parent top{ReferenceCanvas(), {}, ReferenceCanvas(), 1, false, 0};
    for (auto* root : SceneRoots()) Visit(root, top, visit);
}

void ForEachVisible(const std::function<void(engine::GameObject*, const VisitState&)>& visit) {
    WalkVisible(std::function<bool(engine::GameObject*, const VisitState&)>(
        [&](engine::GameObject* g, const VisitState& s) {
            visit(g, s);
            return true;
        }));
}

void WalkVisibleFrom(engine::GameObject* root,
                     const std::function<bool(engine::GameObject*, const VisitState&)>& visit) {
    // Visit checks only activeSelf, which is enough when descending from a root; starting midway,
    // inactive ancestors must be ruled out here.
    if (!root || !root->activeInHierarchy()) return;
    Visit(root, StartAbove(root), visit);
}

std::vector<engine::GameObject*> SceneRoots() {
    return engine::Roots();
}

// Yields at most two entries; drawing in this order puts a text over its own image.
std::vector<Graphic*> GraphicsOf(const engine::GameObject* go) {
    std::vector<Graphic*> out;
    if (auto* i = go->GetComponent<Image>()) out.push_back(i);
    if (auto* t = go->GetComponent<Text>()) out.push_back(t);
    return out;
}

}  // namespace engine::ui
