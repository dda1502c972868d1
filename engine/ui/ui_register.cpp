// Hooks the UI toolkit into the scene tree: every object gets a RectTransform, and scene files can
// create each widget by its type name.
#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_demo.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

// Installs a factory that gives an object a RectTransform as its transform, then ties type-name
// strings to component classes. The strings are the keys scene files use, so they are a contract
// with saved scenes: a class can be renamed freely, a string cannot. A name need not match its
// class, and one class may answer to several names.
void RegisterUiComponents() {
    engine::SetTransformFactory(
        [](engine::GameObject& go) -> engine::Component* { return go.AddComponent<RectTransform>(); });
    engine::RegisterComponentType<Canvas>("Canvas");
    // The name creates only a marker component; input code reaches the event system itself through
    // EventSystem::Get().
    engine::RegisterComponentType<EventSystemMarker>("EventSystem");
    engine::RegisterComponentType<Image>("Image");
    engine::RegisterComponentType<Text>("Text");
    engine::RegisterComponentType<Button>("Button");
    engine::RegisterComponentType<Toggle>("Toggle");
    engine::RegisterComponentType<ToggleGroup>("ToggleGroup");
    engine::RegisterComponentType<Slider>("Slider");
    engine::RegisterComponentType<InputField>("InputField");
    engine::RegisterComponentType<ScrollRect>("ScrollRect");
    engine::RegisterComponentType<RectMask>("RectMask2D");
    // Same class as the line above, so either name clips to the object's rectangle.
    engine::RegisterComponentType<RectMask>("Mask");
    engine::RegisterComponentType<CanvasGroup>("CanvasGroup");
    engine::RegisterComponentType<EventTrigger>("EventTrigger");
    engine::RegisterComponentType<LayoutElement>("LayoutElement");
    engine::RegisterComponentType<VerticalLayoutGroup>("VerticalLayoutGroup");
    engine::RegisterComponentType<HorizontalLayoutGroup>("HorizontalLayoutGroup");
    engine::RegisterComponentType<GridLayoutGroup>("GridLayoutGroup");
    engine::RegisterComponentType<ContentSizeFitter>("ContentSizeFitter");
    engine::RegisterComponentType<UiDemo>("UiDemo");
}

}  // namespace engine::ui
