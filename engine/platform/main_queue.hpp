// The main-thread queue: any thread hands work to the main thread, which runs it once per frame
// (the frame's routines phase calls DrainMainQueue). Worker results reach game code only this way.
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

void PostToMain(std::function<void()> fn);           // thread-safe; runs at the next drain
void PostToMainNextFrame(std::function<void()> fn);  // runs at the drain of a later frame than this one
size_t DrainMainQueue();                             // main thread: runs what is due, returns how many ran
size_t PendingOnMain();                              // callbacks waiting (due now or later)

}  // namespace engine
