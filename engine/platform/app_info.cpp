// Device services on a Linux desktop.
#include "engine/platform/app_info.hpp"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include "engine/platform/log.hpp"

#ifndef GI_VERSION
// Used only when the build does not define GI_VERSION itself.
#define GI_VERSION "1.2"
#endif

namespace engine {
namespace fs = std::filesystem;

namespace {

// The two atomics can be set and read from different threads without a lock. The generator changes
// with every draw, so it is used only under randomMutex.
struct AppState {
    std::string version = GI_VERSION;
    std::string platform = "desktop";
    std::string server;
    std::optional<fs::path> dataFolder;
    UrlLauncher launcher;
    std::atomic<bool> quit{false};
    std::atomic<bool> keepAwake{false};
    bool developer = false;
    std::mutex randomMutex;
    std::mt19937_64 random{std::random_device{}()};
};

AppState& State() {
    static AppState state;
    return state;
}

// Only absolute paths from the environment count: with XDG_DATA_HOME set to "data" the lookup
// moves on to HOME, and without a usable HOME to the current directory.
fs::path DefaultDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return fs::path(xdg) / "galaxy-idle";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".local" / "share" / "galaxy-idle";
    return fs::current_path() / "galaxy-idle-data";
}

// Starts xdg-open without waiting for it: the child forks the opener and exits at once, so the
// opener is adopted by init and never left as a zombie of the game. A pipe closed on exec tells
// whether the opener really started: a failed exec writes its errno into it before exiting,
// a successful one closes it with nothing written.
bool LaunchWithXdgOpen(const std::string& url) {
    int fds[2];
    // Close-on-exec covers both ends. It is what makes a successful exec close the opener's write
    // end, so the read below sees end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (child == 0) {
        ::close(fds[0]);
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::execlp("xdg-open", "xdg-open", url.c_str(), static_cast<char*>(nullptr));
            // Saved at once, since write may change errno.
            const int err = errno;
            [[maybe_unused]] ssize_t n = ::write(fds[1], &err, sizeof err);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(fds[1]);
    int status = 0;
    // Reaps the middle child, which exits right after its fork, so this wait is short. A signal
    // can interrupt it, hence the retry.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    // Blocks until every write end is closed or an errno arrives. The parent had to close its own
    // write end first, or a successful start would leave this read waiting for ever.
    do {
        got = ::read(fds[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(fds[0]);
    if (got > 0) {
        Log("OpenURL: xdg-open could not be started (errno " + std::to_string(execError) + ")");
        return false;
    }
    // Nothing was written, so the exec worked or the second fork failed. In the latter case the
    // middle child exits with 1 and this is false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = s[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

const std::string& AppVersion() {
    return State().version;
}
void SetAppVersion(std::string version) {
    State().version = std::move(version);
}

const std::string& PlatformName() {
    return State().platform;
}
void SetPlatformName(std::string name) {
    if (name != "desktop" && name != "android" && name != "web") {
        Log("platform: unknown platform '" + name + "', staying " + State().platform);
        return;
    }
    State().platform = std::move(name);
}
const std::string& ServerBaseUrl() {
    return State().server;
}
void SetServerBaseUrl(std::string url) {
    if (url.empty()) {  // no server: every request is skipped
        State().server.clear();
        return;
    }
    if (!IsOpenableUrl(url)) {
        Log("server: not an http/https address: '" + url + "'");
        return;
    }
    while (!url.empty() && url.back() == '/') url.pop_back();  // callers append "/path"
    State().server = std::move(url);
}
bool IsAndroid() {
    return State().platform == "android";
}
bool DeveloperMode() {
    return State().developer;
}
void SetDeveloperMode(bool on) {
    State().developer = on;
}

const fs::path& DataFolder() {
    // The default follows the environment at each call, so a changed XDG_DATA_HOME is seen.
    static fs::path fallback;
    const auto& folder = State().dataFolder;
    if (folder) return *folder;
    // The static gives the returned reference something to point to. A reference kept from an
    // earlier call shows the new value after this assignment.
    fallback = DefaultDataFolder();
    return fallback;
}
// A relative folder is made absolute now, so a later change of the working directory does not move
// it.
void SetDataFolder(const fs::path& folder) {
    if (folder.empty())
        State().dataFolder.reset();
    else
        State().dataFolder = fs::absolute(folder);
}

bool IsOpenableUrl(std::string_view url) {
    size_t rest;
    if (StartsWithNoCase(url, "http://"))
        rest = 7;
    else if (StartsWithNoCase(url, "https://"))
        rest = 8;
    else
        return false;
    if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') return false;
    // Unsigned, so bytes of 0x80 and above (UTF-8 text) compare as large values and pass.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool OpenURL(std::string_view url) {
    std::string text(url);
    if (!IsOpenableUrl(text)) {
        Log("OpenURL: refused '" + text + "' (only http and https addresses open)");
        return false;
    }
    const UrlLauncher& launcher = State().launcher;
    // A launcher set by SetUrlLauncher replaces xdg-open but not the check above, so it receives
    // only accepted addresses.
    bool ok = launcher ? launcher(text) : LaunchWithXdgOpen(text);
    if (!ok) Log("OpenURL: could not start the browser for " + text);
    return ok;
}

void SetUrlLauncher(UrlLauncher launcher) {
    State().launcher = std::move(launcher);
}

// Only raises a flag, which stays up until ClearQuitRequest.
void RequestQuit() {
    State().quit = true;
}
bool QuitRequested() {
    return State().quit;
}
void ClearQuitRequest() {
    State().quit = false;
}

void KeepAwake(bool on) {
    State().keepAwake = on;
}
bool KeepAwakeRequested() {
    return State().keepAwake;
}

int RandomRange(int minInclusive, int maxExclusive) {
    // Must come first: the distribution requires its lower bound not to exceed its upper one.
    if (maxExclusive <= minInclusive) return minInclusive;
    AppState& s = State();
    std::lock_guard lock(s.randomMutex);
    // The distribution includes both ends, so the exclusive maximum is lowered by one:
    // RandomRange(1, 7) gives 1 to 6.
    std::uniform_int_distribution<long long> dist(minInclusive, static_cast<long long>(maxExclusive) - 1);
    return static_cast<int>(dist(s.random));
}

// Takes the same lock as RandomRange, so a reseed cannot fall in the middle of a draw.
void SeedRandom(unsigned long long seed) {
    AppState& s = State();
    std::lock_guard lock(s.randomMutex);
    s.random.seed(seed);
}

}  // namespace engine
