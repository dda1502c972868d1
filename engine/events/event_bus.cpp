// Delivery and the bookkeeping that keeps it safe while listeners change the bus.
#include "engine/events/event_bus.hpp"

#include <algorithm>
#include <vector>

namespace engine {

ListenerId EventBus::Add(TypeKey type, const void* owner, std::function<void(const void*)> call) {
    ListenerId id = nextId_++;
    channels_[type].entries.push_back({id, owner, std::move(call)});
    typeOf_[id] = type;
    return id;
}

void EventBus::Dispatch(TypeKey type, const void* event) {
    auto it = channels_.find(type);
    if (it == channels_.end()) return;
    Channel& ch = it->second;
    const std::size_t n = ch.entries.size();
    ++ch.sending;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            // Copied: the listener may unregister itself, which empties the slot while it runs.
            if (!ch.entries[i].call) continue;
            auto call = ch.entries[i].call;
            call(event);
        }
    } catch (...) {
        --ch.sending;
        throw;
    }
    if (--ch.sending == 0 && ch.dirty) {
        std::erase_if(ch.entries, [](const Entry& e) { return !e.call; });
        ch.dirty = false;
    }
}

void EventBus::Unregister(ListenerId id) {
    auto t = typeOf_.find(id);
    if (t == typeOf_.end()) return;
    Channel& ch = channels_[t->second];
    typeOf_.erase(t);
    for (auto& e : ch.entries)
        if (e.id == id) {
            e.call = nullptr;
            break;
        }
    if (ch.sending > 0)
        ch.dirty = true;
    else
        std::erase_if(ch.entries, [](const Entry& e) { return !e.call; });
}

void EventBus::UnregisterOwner(const void* owner) {
    if (!owner) return;
    std::vector<ListenerId> ids;
    for (auto& [type, ch] : channels_)
        for (auto& e : ch.entries)
            if (e.owner == owner && e.call) ids.push_back(e.id);
    for (ListenerId id : ids) Unregister(id);
}

void EventBus::Clear() {
    std::vector<ListenerId> ids;
    for (auto& [id, type] : typeOf_) ids.push_back(id);
    for (ListenerId id : ids) Unregister(id);
}

std::size_t EventBus::Count(TypeKey type) const {
    auto it = channels_.find(type);
    if (it == channels_.end()) return 0;
    return static_cast<std::size_t>(std::count_if(it->second.entries.begin(), it->second.entries.end(),
                                                  [](const Entry& e) { return bool(e.call); }));
}

EventBus& Events() {
    static EventBus bus;
    return bus;
}

}  // namespace engine
