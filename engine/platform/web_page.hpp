// What the browser build asks of its page: the address's query, the save folder kept in IndexedDB
// (one tab at a time), the tab going to the background and back, new tabs, reloading and a message
// over the game, and the page's first gesture. Built only with emscripten.
//
// Index: query | save store | visibility | tabs and reload | message | first gesture
#pragma once

#include <functional>
#include <map>
#include <string>

namespace engine::web {

// The page address's query, decoded: "?seed=1&fixed-dt=0.05" -> {seed: 1, fixed-dt: 0.05}.
std::map<std::string, std::string> PageQuery();
std::map<std::string, std::string> ParseQuery(const std::string& search);  // "?a=1&b=%E4%BD%A0"
std::string PageOrigin();                                                  // "http://127.0.0.1:8080"

// Fetches a text next to the page (a relative or absolute address); `done` gets the text, or
// `ok` false with the reason.
void FetchText(const std::string& url, std::function<void(bool ok, std::string text)> done);

// --- Save store ------------------------------------------------------------------------------
// Waits until no other tab of this origin holds the store named `profile` (saying so over the
// game while it waits), then mounts `folder` backed by IndexedDB and loads it. `ready` gets an
// empty string, or why the store could not be opened (the game then runs without saved state).
void OpenSaveStore(const std::string& folder, const std::string& profile,
                   std::function<void(std::string error)> ready);
// Copies the folder as it is now into IndexedDB in one transaction: all of it or nothing, so a
// closed tab keeps the last complete copy. `done` runs when the copy is stored (or failed, logged).
void FlushSaveStore(std::function<void()> done = {});

// --- Visibility ------------------------------------------------------------------------------
// The tab hidden (switched away, the phone locked, the page being left) and shown again.
void OnVisibilityChange(std::function<void(bool hidden)> callback);

// --- Tabs and reload -------------------------------------------------------------------------
bool OpenInNewTab(const std::string& url);  // http/https only; false when the browser refused
void ReloadPage();                          // back to the page's start (the game's entry)

// --- Message ---------------------------------------------------------------------------------
void ShowPageMessage(const std::string& text);  // over the game; empty text hides it

// --- First gesture ---------------------------------------------------------------------------
// The first press or key on the page: browsers let sound start only from such a gesture. The
// page's input (engine/ui/web_input.cpp) calls NoteGesture from inside the browser's handler;
// a callback asked for after it runs at once.
void OnFirstGesture(std::function<void()> callback);
void NoteGesture();

}  // namespace engine::web
