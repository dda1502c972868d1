// The typed event bus: listeners register for one event type and every Send of that type calls
// them synchronously, in registration order.
//
//   auto id = engine::Events().Register<Event_仓库更新>([](const Event_仓库更新& e) { ... }, this);
//   engine::Events().Send(Event_仓库更新{...});
//   engine::Events().Unregister(id);          // or UnregisterOwner(this) for all of one owner
//
// Re-entrancy: a listener may send, register and unregister during a send. A listener removed
// during a send is not called afterwards (not even later in that send); one added during a send
// is first called by the next send. A listener that throws is logged (the event's type, the
// listener's place and what it threw) and the send goes on with the next one, as frame hooks do.
// A listener registered with a bound `alive` (engine::Owner) is dropped, uncalled, once that says
// its owner is gone, so a destroyed object's listener never runs even if nothing unregistered it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "engine/time/schedule.hpp"

namespace engine {

using ListenerId = std::uint64_t;

class EventBus {
  public:
    template <class E>
    ListenerId Register(std::function<void(const E&)> listener, const void* owner = nullptr,
                        Owner alive = {});
    template <class E>
    void Send(const E& event);
    template <class E>
    std::size_t ListenerCount() const;  // live listeners of E

    void Unregister(ListenerId id);           // unknown ids are ignored
    void UnregisterOwner(const void* owner);  // every listener registered with this owner
    void Clear();                             // every listener of every type

  private:
    struct Entry {
        ListenerId id;
        const void* owner;
        Owner alive;                            // unbound: lives until unregistered
        std::function<void(const void*)> call;  // kept until the channel's sends are over
        bool removed = false;                   // unregistered (or its owner gone): never called
    };
    struct Channel {
        // A deque keeps entries in place while a send appends; removed ones stay (a listener may be
        // running) until no send of the channel is under way.
        std::deque<Entry> entries;
        const char* typeName = "";  // the event type, as the compiler names it (for the log)
        int sending = 0;
        bool dirty = false;
    };
    using TypeKey = const void*;
    template <class E>
    static TypeKey KeyOf() {
        static const char key = 0;
        return &key;
    }
    ListenerId Add(TypeKey type, const char* typeName, const void* owner, Owner alive,
                   std::function<void(const void*)> call);
    void Dispatch(TypeKey type, const void* event);
    std::size_t Count(TypeKey type) const;

    std::unordered_map<TypeKey, Channel> channels_;  // nodes stay put when the map grows
    std::unordered_map<ListenerId, TypeKey> typeOf_;
    ListenerId nextId_ = 1;
};

EventBus& Events();  // the game's bus

template <class E>
ListenerId EventBus::Register(std::function<void(const E&)> listener, const void* owner, Owner alive) {
    if (!listener) return 0;
    return Add(KeyOf<E>(), typeid(E).name(), owner, std::move(alive),
               [f = std::move(listener)](const void* e) { f(*static_cast<const E*>(e)); });
}

template <class E>
void EventBus::Send(const E& event) {
    Dispatch(KeyOf<E>(), &event);
}

template <class E>
std::size_t EventBus::ListenerCount() const {
    return Count(KeyOf<E>());
}

}  // namespace engine
