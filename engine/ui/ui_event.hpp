// Listener lists of the widgets (a button's click, a toggle's or slider's value change). Adding
// or removing listeners while the event runs is safe: the running call sees the list as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine::ui {

template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;

    void AddListener(Listener f) {
        if (f) listeners_.push_back(std::make_shared<Listener>(std::move(f)));
    }
    void RemoveAllListeners() { listeners_.clear(); }
    size_t listenerCount() const { return listeners_.size(); }
    void Invoke(Args... args) const {
        auto copy = listeners_;  // shared entries: a listener may clear the list it is called from
        for (const auto& l : copy) (*l)(args...);
    }

  private:
    std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace engine::ui
