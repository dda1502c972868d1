// The toolkit's demo panel: wires the demo scene's widgets together (counters, value labels,
// popups that scale in and out) so every widget can be tried by hand and by automation scripts.
#pragma once

#include <string>

#include "engine/core/behaviour.hpp"

namespace engine::ui {

class UiDemo : public engine::Behaviour {
  public:
    void Start() override;

  private:
    void Show(const std::string& popup);
    void Hide(const std::string& popup);
    void SetText(const std::string& path, const std::string& text);
    int level_ = 1;
};

}  // namespace engine::ui
