// Plays a parsed automation script against the running scene: frames advance through the real
// frame driver, clicks and typing go through the UI's input queue exactly as a player's would, and
// the results go to an output stream. What only the game knows (saving, its popups, quitting) comes
// in as hooks.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/automation/script.hpp"
#include "engine/core/geometry.hpp"

namespace engine {
class GameObject;
}

namespace engine::automation {

struct Hooks {
    std::function<void(double dt)> runFrame;                         // one whole frame
    std::function<std::string(const std::string& file)> screenshot;  // "" on success, else the error
    std::function<void()> save;                                      // the game's save-all
    std::function<std::vector<std::string>()> popups;                // open popups' texts, topmost last
    std::function<void(bool paused)> pause;                          // application pause / resume
    std::function<void()> quit;                                      // application quit
    // Told true before the frames of a "wait" and false after them: nothing looks at the screen
    // meanwhile, so the game may skip per-frame layout (the runner lays out once afterwards).
    std::function<void(bool unobserved)> unobserved;
    // Real time for wait-until: a steady clock in seconds, and a sleep. Unset, the runner uses
    // the system's steady clock and sleeps the thread; tests set both to a clock of their own.
    std::function<double()> realTime;
    std::function<void(double seconds)> sleep;
};

// The game's save-all, for the "save" command; set by the game once its managers exist.
void SetSaveAllHandler(std::function<void()> handler);
const std::function<void()>& SaveAllHandler();

enum ExitCode { kOk = 0, kExpectationFailed = 1, kScriptError = 2 };

class Runner {
  public:
    Runner(Hooks hooks, double fixedDt, std::ostream& out, std::ostream& err);
    // Runs every command in order; stops at a script error or quit. The exit status of the run.
    int Run(const std::vector<Command>& commands);
    // The same run in steps, for a host that must return to its event loop between them (a
    // browser tab gets its network answers only then): Begin, then Step until it returns false,
    // then Status. A step is one command, or one frame of a wait-until, which then does not sleep
    // (the host's turn of its event loop is the real time passing). `commands` must outlive the run.
    void Begin(const std::vector<Command>& commands);
    bool Step();
    int Status() const;                            // after the last step: 0, 1 or 2 as Run returns
    bool Waiting() const { return wait_.active; }  // a wait-until is under way: the host may yield
    bool quitRequested() const { return quit_; }

    // Texts of an object: its Text or InputField, else the first Text below it that is active.
    static std::string TextOf(engine::GameObject* go);
    // One line per active object below root (all roots when null), indented two spaces per level.
    static std::string Dump(engine::GameObject* root);

  private:
    // Each returns false on an error that ends the script (message already written).
    bool Exec(const Command& c);
    void Frames(int n);
    bool Click(const Command& c, engine::GameObject* target);
    engine::GameObject* ClickTextTarget(const Command& c);  // null (failure written) when none
    void WaitUntil(const Command& c);
    bool WaitUntilStep(const Command& c);  // one check (and frame); true when the wait is over
    void ExpectRefused(const Command& c);
    void ExpectDrawn(const Command& c);  // the four painted-text expectations
    double RealNow() const;
    void Sleep(double seconds) const;
    void Press(engine::ui::Vec2 point);  // a pointer press and release there, a frame each
    engine::GameObject* Lookup(const Command& c, bool reportMissing = true);
    void Fail(const Command& c, const std::string& why);   // an expectation-like failure: exit 1
    void Error(const Command& c, const std::string& why);  // a script error: exit 2

    Hooks hooks_;
    double dt_;
    std::ostream& out_;
    std::ostream& err_;
    bool failed_ = false;
    // The run in progress: the next command, the passes left of each open repeat, a wait-until
    // under way, and whether the host steps (no sleeping) or Run drives it.
    const std::vector<Command>* commands_ = nullptr;
    size_t pc_ = 0;
    std::vector<double> left_;
    bool errored_ = false, stepped_ = false;
    struct {
        bool active = false;
        double start = 0, game = 0;
    } wait_;
    bool quit_ = false;
};

}  // namespace engine::automation
