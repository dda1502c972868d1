// One walk over the active UI tree in drawing order (parents before children, siblings in order),
// carrying what every visitor needs: the object's canvas rectangle, the clip of the masks above
// it, the group alpha and whether a CanvasGroup above lets raycasts through. Drawing, raycasts and
// the automation's dumps all use it, so they agree on what is visible and on top.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/geometry.hpp"

namespace engine {
class GameObject;
}

namespace engine::ui {

class Graphic;

struct VisitState {
    Rect world;                    // the object's rectangle in canvas space
    Rect clip;                     // intersection of every RectMask above (and on) the object
    Affine toCanvas;               // the object's own space -> canvas
    float alpha = 1;               // product of the CanvasGroups above and on the object
    bool raycastsBlocked = false;  // a CanvasGroup above or on it has blocksRaycasts = false
    int depth = 0;
};

// Visits every active object below the scene roots. A visitor returning false skips the subtree.
void WalkVisible(const std::function<bool(engine::GameObject*, const VisitState&)>& visit);
void ForEachVisible(const std::function<void(engine::GameObject*, const VisitState&)>& visit);
// The same below one object (itself included), starting from its real placement.
void WalkVisibleFrom(engine::GameObject* root,
                     const std::function<bool(engine::GameObject*, const VisitState&)>& visit);

// The graphics on one object, in drawing order (Image before Text).
std::vector<Graphic*> GraphicsOf(const engine::GameObject* go);

// The scene's root objects in order.
std::vector<engine::GameObject*> SceneRoots();

}  // namespace engine::ui
