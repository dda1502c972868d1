// Puts the number notation back as it was when the guard was made. The notation is one setting for
// the whole program (loading the settings applies it), so a test that changes it, directly or by
// loading a settings file, must not hand it on to the tests after it in the same process.
#pragma once

#include "game/numbers/lnumber.hpp"

struct NotationGuard {
    LNumber::Notation saved = LNumber::GetNotation();
    NotationGuard() = default;
    NotationGuard(const NotationGuard&) = delete;
    NotationGuard& operator=(const NotationGuard&) = delete;
    ~NotationGuard() { LNumber::SetNotation(saved); }
};
