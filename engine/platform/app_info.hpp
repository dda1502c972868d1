// What the game asks of the device: version text, platform name, the data folder, opening a URL with
// the system, the quit request, keeping the screen awake and the shared random generator.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

// Index: version | platform | data folder | open URL | quit | keep awake | random

const std::string& AppVersion();  // the version text shown to the player, e.g. "1.2"
void SetAppVersion(std::string version);

const std::string& PlatformName();       // "desktop" (default), "android" or "web" (the browser)
void SetPlatformName(std::string name);  // any other name is refused (logged, unchanged)
bool IsAndroid();                        // PlatformName() == "android"

// The developer option (--dev): tools for the game's authors and the frame-rate meter. Off for
// players; the game decides per platform what it opens.
bool DeveloperMode();
void SetDeveloperMode(bool on);

// $XDG_DATA_HOME/galaxy-idle, else ~/.local/share/galaxy-idle, else ./galaxy-idle-data; or the override.
const std::filesystem::path& DataFolder();
void SetDataFolder(const std::filesystem::path& folder);  // empty path: back to the default

// Opens an http/https URL with the system (xdg-open, the URL passed as one argument, no shell).
// Returns false, and logs why, for any other URL or when the launcher fails to start.
bool OpenURL(std::string_view url);
bool IsOpenableUrl(std::string_view url);  // http:// or https://, a host, no spaces or control bytes
using UrlLauncher = std::function<bool(const std::string& url)>;
void SetUrlLauncher(UrlLauncher launcher);  // tests replace the launcher; empty: back to xdg-open

// The game server's base address ("http://host:port"), empty until set; --server sets it. Only an
// http/https address is taken (anything else is logged and ignored); an empty one clears it.
const std::string& ServerBaseUrl();
void SetServerBaseUrl(std::string url);

void RequestQuit();  // the frame loop ends after the current frame
bool QuitRequested();
void ClearQuitRequest();

void KeepAwake(bool on);  // the window backend keeps the screen saver off while set
bool KeepAwakeRequested();

int RandomRange(int minInclusive, int maxExclusive);  // uniform; returns minInclusive when the range is empty
void SeedRandom(unsigned long long seed);             // for tests: a fixed sequence from here on

}  // namespace engine
