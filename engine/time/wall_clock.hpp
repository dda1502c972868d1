// The wall clock: Unix time in UTC, seconds with a fraction. Everything that stores or compares
// real time (advert cooldowns, daily reset, offline earnings) reads it through this one object, so
// tests and the automation mode can freeze it or shift it.
#pragma once

#include <chrono>
#include <optional>

namespace engine {

class WallClock {
  public:
    // Current Unix time in seconds (UTC): the system time, or the frozen time, plus the offset.
    static double Now() {
        double base = State().frozen ? *State().frozen : SystemNow();
        return base + State().offset;
    }
    static void Freeze(double unixSeconds) { State().frozen = unixSeconds; }  // stop the clock here
    static void Unfreeze() { State().frozen.reset(); }                        // follow the system again
    // Lets a frozen clock run on in real time from where it stands (no jump); else nothing.
    static void Thaw() {
        if (!State().frozen) return;
        State().offset += *State().frozen - SystemNow();
        State().frozen.reset();
    }
    static void Shift(double seconds) { State().offset += seconds; }     // move the clock forward/back
    static void SetOffset(double seconds) { State().offset = seconds; }  // absolute shift
    static double Offset() { return State().offset; }
    static void Reset() { State() = {}; }  // system time, no shift

  private:
    struct Data {
        std::optional<double> frozen;
        double offset = 0;
    };
    static Data& State() {
        static Data data;
        return data;
    }
    static double SystemNow() {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

}  // namespace engine
