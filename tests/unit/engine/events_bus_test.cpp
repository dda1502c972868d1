// The event bus: typed delivery in registration order, and listeners that change the bus
// while a send is under way.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/events/event_bus.hpp"
#include "engine/platform/log.hpp"

namespace {

struct Ping {
    int n;
};
struct Pong {
    std::string text;
};

TEST(EventBus, DeliversByTypeInRegistrationOrder) {
    engine::EventBus bus;
    std::vector<std::string> got;
    bus.Register<Ping>([&](const Ping& p) { got.push_back("a" + std::to_string(p.n)); });
    bus.Register<Pong>([&](const Pong& p) { got.push_back("pong " + p.text); });
    auto b = bus.Register<Ping>([&](const Ping& p) { got.push_back("b" + std::to_string(p.n)); });
    bus.Send(Ping{1});
    bus.Send(Pong{"x"});
    bus.Unregister(b);
    bus.Unregister(b);    // twice is harmless
    bus.Unregister(999);  // unknown too
    bus.Send(Ping{2});
    EXPECT_EQ(got, (std::vector<std::string>{"a1", "b1", "pong x", "a2"}));
    EXPECT_EQ(bus.ListenerCount<Ping>(), 1u);
    EXPECT_EQ(bus.Register<Ping>(nullptr), 0u);  // an empty listener is refused
}

// A listener that throws does not keep the event from the ones after it; the log names the event
// type and what was thrown. Frame and behaviour hooks are guarded the same way.
TEST(EventBus, AThrowingListenerIsLoggedAndTheOthersStillHearTheEvent) {
    engine::EventBus bus;
    std::vector<int> got;
    engine::ClearLogHistory();
    bus.Register<Ping>([&](const Ping& p) { got.push_back(p.n); });
    bus.Register<Ping>([](const Ping&) { throw std::runtime_error("坏了"); });
    bus.Register<Ping>([](const Ping&) { throw 7; });
    bus.Register<Ping>([&](const Ping& p) { got.push_back(10 * p.n); });
    EXPECT_NO_THROW(bus.Send(Ping{1}));
    EXPECT_NO_THROW(bus.Send(Ping{2}));
    EXPECT_EQ(got, (std::vector<int>{1, 10, 2, 20}));
    ASSERT_EQ(engine::LogHistory().size(), 4u);
    EXPECT_NE(engine::LogHistory()[0].find("Ping"), std::string::npos) << engine::LogHistory()[0];
    EXPECT_NE(engine::LogHistory()[0].find("坏了"), std::string::npos) << engine::LogHistory()[0];
    EXPECT_NE(engine::LogHistory()[1].find("不是 std::exception"), std::string::npos)
        << engine::LogHistory()[1];
}

// A listener bound to an owner that is gone is dropped uncalled, though nothing unregistered it.
TEST(EventBus, AListenerWhoseOwnerIsGoneIsDroppedUncalled) {
    engine::EventBus bus;
    bool alive = true;
    int calls = 0;
    bus.Register<Ping>([&](const Ping&) { ++calls; }, nullptr, engine::Owner([&] { return alive; }));
    bus.Send(Ping{1});
    alive = false;
    bus.Send(Ping{2});
    alive = true;  // gone is gone: it was dropped at the first send that found its owner gone
    bus.Send(Ping{3});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(bus.ListenerCount<Ping>(), 0u);
}

TEST(EventBus, ListenersMayChangeTheBusDuringASend) {
    engine::EventBus bus;
    std::vector<std::string> got;
    engine::ListenerId self = 0, later = 0;
    // The first removes itself and the third, adds a fourth, and sends again from inside; what it
    // holds stays usable until it returns (a text longer than any in-place buffer).
    self = bus.Register<Ping>([&, tag = "self" + std::string(60, '.')](const Ping& p) {
        bus.Unregister(self);
        bus.Unregister(later);
        got.push_back(tag.substr(0, 4) + std::to_string(p.n));
        bus.Register<Ping>([&](const Ping& q) { got.push_back("new" + std::to_string(q.n)); });
        if (p.n == 1) bus.Send(Ping{2});
    });
    bus.Register<Ping>([&](const Ping& p) { got.push_back("keep" + std::to_string(p.n)); });
    later = bus.Register<Ping>([&](const Ping& p) { got.push_back("later" + std::to_string(p.n)); });
    bus.Send(Ping{1});
    // The nested send already sees the new listener; the removed ones never run again.
    EXPECT_EQ(got, (std::vector<std::string>{"self1", "keep2", "new2", "keep1"}));
    got.clear();
    bus.Send(Ping{3});
    EXPECT_EQ(got, (std::vector<std::string>{"keep3", "new3"}));
}

TEST(EventBus, UnregisterOwnerDropsAllItsListeners) {
    engine::EventBus bus;
    int panel = 0, other = 0;
    int calls = 0;
    bus.Register<Ping>([&](const Ping&) { ++calls; }, &panel);
    bus.Register<Pong>([&](const Pong&) { ++calls; }, &panel);
    bus.Register<Ping>([&](const Ping&) { calls += 10; }, &other);
    bus.UnregisterOwner(&panel);
    bus.Send(Ping{});
    bus.Send(Pong{});
    EXPECT_EQ(calls, 10);
    bus.Clear();
    bus.Send(Ping{});
    EXPECT_EQ(calls, 10);
}

}  // namespace
