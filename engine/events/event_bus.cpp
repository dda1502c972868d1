// Delivery and the bookkeeping that keeps it safe while listeners change the bus.
#include "engine/events/event_bus.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#endif

#include "engine/platform/log.hpp"

namespace engine {

namespace {

// "Event_仓库更新" rather than the compiler's mangled name, where the library can say it.
std::string Readable(const char* name) {
#if __has_include(<cxxabi.h>)
    int status = 0;
    // __cxa_demangle returns a buffer from malloc, so std::free is the deleter. On failure it
    // gives null and the raw name is returned below.
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                               std::free);
    if (status == 0 && out) return out.get();
#endif
    return name;
}

}  // namespace

ListenerId EventBus::Add(TypeKey type, const char* typeName, const void* owner, Owner alive,
                         std::function<void(const void*)> call) {
    // Ids count up from 1 and are not reused, so the 0 that Register returns for an empty listener
    // matches no entry.
    ListenerId id = nextId_++;
    Channel& ch = channels_[type];
    ch.typeName = typeName;
    ch.entries.push_back({id, owner, std::move(alive), std::move(call)});
    // Lets Unregister go from an id straight to its channel. An id is in this map only while its
    // entry is not marked removed.
    typeOf_[id] = type;
    return id;
}

void EventBus::Dispatch(TypeKey type, const void* event) {
    auto it = channels_.find(type);
    if (it == channels_.end()) return;
    Channel& ch = it->second;
    // The count is fixed before the first call, so entries appended during the send are left for
    // the next one. With 3 entries and a listener that adds a fourth, the loop still ends at index
    // 2.
    const std::size_t n = ch.entries.size();
    // A depth, not a flag: a listener that sends the same type again raises it to 2, and the inner
    // send, ending at 1, leaves the erasing to the outer one.
    ++ch.sending;
    for (std::size_t i = 0; i < n; ++i) {
        Entry& e = ch.entries[i];  // stays in place: nothing is erased while a send is under way
        if (e.removed) continue;
        if (!e.alive.Alive()) {  // its owner is gone: drop it uncalled
            e.removed = true;
            // Forgetting the id here makes a later Unregister of it a no-op.
            typeOf_.erase(e.id);
            ch.dirty = true;
            continue;
        }
        // Called in place: a listener that unregisters itself only marks its entry.
        std::string what;
        try {
            e.call(event);
            continue;
        } catch (const std::exception& ex) {
            what = ex.what();
        } catch (...) {
            what = "（不是 std::exception）";
        }
        Log("事件 " + Readable(ch.typeName) + " 的监听者 #" + std::to_string(e.id) + " 出错：" + what +
            "；其余监听者照常收到这个事件，请修正这个监听者（它在 Register 时登记）");
    }
    // Only the outermost send erases. Before that, an outer loop may still hold indexes and
    // references into the deque.
    if (--ch.sending == 0 && ch.dirty) {
        std::erase_if(ch.entries, [](const Entry& e) { return e.removed; });
        ch.dirty = false;
    }
}

void EventBus::Unregister(ListenerId id) {
    auto t = typeOf_.find(id);
    if (t == typeOf_.end()) return;
    Channel& ch = channels_[t->second];
    // The iterator ends here, so the channel has to be looked up first.
    typeOf_.erase(t);
    for (auto& e : ch.entries)
        if (e.id == id && !e.removed) {
            e.removed = true;
            break;
        }
    // During a send the entry is only marked, because erasing it could destroy the function that
    // is running. Otherwise it goes at once.
    if (ch.sending > 0)
        ch.dirty = true;
    else
        std::erase_if(ch.entries, [](const Entry& e) { return e.removed; });
}

void EventBus::UnregisterOwner(const void* owner) {
    if (!owner) return;
    // Ids are collected first because Unregister may erase from the very deque being walked.
    std::vector<ListenerId> ids;
    for (auto& [type, ch] : channels_)
        for (auto& e : ch.entries)
            if (e.owner == owner && !e.removed) ids.push_back(e.id);
    for (ListenerId id : ids) Unregister(id);
}

// Goes through Unregister so that it also works from inside a listener. The channels themselves
// stay, emptied or marked, which keeps the reference held by Dispatch valid.
void EventBus::Clear() {
    std::vector<ListenerId> ids;
    for (auto& [id, type] : typeOf_) ids.push_back(id);
    for (ListenerId id : ids) Unregister(id);
}

std::size_t EventBus::Count(TypeKey type) const {
    auto it = channels_.find(type);
    if (it == channels_.end()) return 0;
    return static_cast<std::size_t>(std::count_if(it->second.entries.begin(), it->second.entries.end(),
                                                  [](const Entry& e) { return !e.removed; }));
}

EventBus& Events() {
    static EventBus bus;
    return bus;
}

}  // namespace engine
