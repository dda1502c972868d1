// The page services over short JavaScript snippets. Callbacks from the page come back through the
// exported gi_web_* functions; each kind has one pending C++ callback at a time (or a list).
#include "engine/platform/web_page.hpp"

#include <emscripten.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/app_info.hpp"
#include "engine/platform/hex_digit.hpp"
#include "engine/platform/log.hpp"

namespace engine::web {

namespace {

std::function<void(std::string)> g_storeReady;
int g_nextFlush = 1;
std::map<int, std::function<void()>> g_flushWaiters;
std::function<void(bool)> g_visibility;
int g_nextFetch = 1;
std::map<int, std::function<void(bool, std::string)>> g_fetches;
std::vector<std::function<void()>> g_firstGesture;
bool g_gestured = false;

std::string Take(char* p) {
    std::string s = p ? p : "";
    free(p);
    return s;
}

// clang-format off
EM_JS(char*, gi_page_search, (), { return giNewString(location.search || ""); });
EM_JS(char*, gi_page_origin, (), { return giNewString(location.origin || ""); });

EM_JS(void, gi_page_fetch_text, (int id, const char* url), {
    fetch(new URL(UTF8ToString(url), location.href).href, {cache: 'no-store'})
        .then(function(r) {
            if (!r.ok) throw new Error('HTTP ' + r.status);
            return r.text();
        })
        .then(function(text) {
            var p = giNewString(text);
            _gi_web_fetched(id, 1, p);
            _free(p);
        }, function(e) {
            var p = giNewString(String(e));
            _gi_web_fetched(id, 0, p);
            _free(p);
        });
});

EM_JS(void, gi_page_message, (const char* text), {
    var t = UTF8ToString(text);
    var box = document.getElementById('gi-message');
    if (!box) {
        box = document.createElement('div');
        box.id = 'gi-message';
        box.style.cssText = 'position:fixed;inset:0;display:flex;align-items:center;justify-content:center;' +
            'padding:32px;background:#050810;color:#EAF0FF;font:20px/1.6 "Noto Sans CJK SC",' +
            '"Noto Sans SC","PingFang SC","Microsoft YaHei",sans-serif;text-align:center;z-index:10;';
        document.body.appendChild(box);
    }
    box.textContent = t;
    box.style.display = t ? 'flex' : 'none';
});

// One tab at a time per store: the Web Locks API where the page is a secure context (https,
// localhost), else a BroadcastChannel roll call. The holder keeps the store until its page goes.
EM_JS(void, gi_page_open_store, (const char* folderText, const char* profileText), {
    var folder = UTF8ToString(folderText), profile = UTF8ToString(profileText);
    var name = 'galaxy-idle-save:' + profile;
    var shownTimer = null;
    // A reloaded page may find its previous document still holding the store for a moment: the
    // message shows only when the wait lasts.
    function waiting() {
        if (shownTimer === null) shownTimer = setTimeout(function() { _gi_web_page_message_busy(); }, 700);
    }
    function mount() {
        if (shownTimer !== null) clearTimeout(shownTimer);
        try {
            FS.mkdirTree(folder);
            FS.mount(IDBFS, {}, folder);
        } catch (e) {
            var p = giNewString('mount: ' + e);
            _gi_web_store_ready(p);
            _free(p);
            return;
        }
        var store = Module.giStore = {folder: folder, known: {}};
        // Every directory and file below the folder: path -> the record IDBFS keeps for it. A file
        // whose time and size are those of the record last stored keeps that record unread.
        store.walk = function() {
            var out = {}, known = store.known;
            (function walk(dir) {
                FS.readdir(dir).forEach(function(name) {
                    if (name === '.' || name === '..') return;
                    var path = dir + '/' + name, st = FS.stat(path), was = known[path];
                    if (FS.isDir(st.mode)) {
                        out[path] = {timestamp: st.mtime, mode: st.mode};
                        walk(path);
                    } else if (FS.isFile(st.mode)) {
                        if (was && was.contents && was.mode === st.mode && +was.timestamp === +st.mtime &&
                            was.contents.length === st.size) {
                            out[path] = was;
                        } else {
                            out[path] = {timestamp: st.mtime, mode: st.mode, contents: FS.readFile(path)};
                        }
                    }
                });
            })(folder);
            return out;
        };
        // Whether a record holds what the one stored before it holds (a file written again with
        // the same bytes, or a folder as it was).
        store.same = function(a, b) {
            if (!a || !b || a.mode !== b.mode) return false;
            if (!a.contents || !b.contents) return !a.contents && !b.contents;
            if (a === b) return true;
            if (a.contents.length !== b.contents.length) return false;
            for (var i = 0; i < a.contents.length; ++i)
                if (a.contents[i] !== b.contents[i]) return false;
            return true;
        };
        // What the copies wrote, for the storage figures and tests: copies made, records put,
        // their bytes, and how often each path was put.
        window.giStoreWrites = {copies: 0, puts: 0, bytes: 0, paths: {}};
        FS.syncfs(true, function(err) {
            if (!err) store.known = store.walk();
            var p = giNewString(err ? 'load: ' + err : "");
            _gi_web_store_ready(p);
            _free(p);
        });
    }
    if (navigator.locks && navigator.locks.request) {
        var hold = function() { mount(); return new Promise(function() {}); };
        navigator.locks.request(name, {ifAvailable: true}, function(lock) {
            if (lock) return hold();
            waiting();
            navigator.locks.request(name, hold);
        });
        return;
    }
    if (!window.BroadcastChannel) { mount(); return; }
    var channel = new BroadcastChannel(name), owner = false, heard = false;
    channel.onmessage = function(e) {
        if (owner && e.data === 'who') channel.postMessage('mine');
        if (!owner && e.data === 'mine') heard = true;
    };
    (function probe() {
        heard = false;
        channel.postMessage('who');
        setTimeout(function() {
            if (heard) { waiting(); setTimeout(probe, 1500); return; }
            owner = true;
            mount();
        }, 300);
    })();
});

// The folder, as it is at this instant, copied in one IndexedDB transaction in the layout IDBFS
// loads from (path -> {timestamp, mode, contents}): the files changed since the last copy are
// put, paths copied before and gone since are deleted, the rest is left as stored (a backup is
// written once, when it is made). Every request is issued at once and the transaction committed
// explicitly: a page being left (and frozen in the back-forward cache) still stores its last copy.
EM_JS(void, gi_page_flush_store, (int id), {
    var s = Module.giStore;
    var db = s && IDBFS.dbs[s.folder];
    if (!db) { _gi_web_store_flushed(id, 0); return; }
    var tx;
    try {
        tx = db.transaction(['FILE_DATA'], 'readwrite');
        var store = tx.objectStore('FILE_DATA');
        var present = s.walk(), w = window.giStoreWrites;
        Object.keys(present).forEach(function(path) {
            if (s.same(present[path], s.known[path])) return;  // stored as it is
            store.put(present[path], path);
            w.puts += 1;
            w.paths[path] = (w.paths[path] || 0) + 1;
            w.bytes += present[path].contents ? present[path].contents.length : 0;
        });
        Object.keys(s.known).forEach(function(path) { if (!present[path]) store.delete(path); });
        s.known = present;
        w.copies += 1;
        if (tx.commit) tx.commit();
    } catch (e) {
        console.error('save store: ' + e);
        if (tx) try { tx.abort(); } catch (ignored) {}
        s.known = {};  // unknown now: the next copy rewrites everything it finds
        _gi_web_store_flushed(id, 0);
        return;
    }
    tx.oncomplete = function() { _gi_web_store_flushed(id, 1); };
    tx.onabort = function() {
        console.error('save store: ' + tx.error);
        _gi_web_store_flushed(id, 0);
    };
});

EM_JS(void, gi_page_watch_visibility, (), {
    document.addEventListener('visibilitychange', function() { _gi_web_visibility(document.hidden ? 1 : 0); });
    window.addEventListener('pagehide', function() { _gi_web_visibility(1); });
    window.addEventListener('pageshow', function() { _gi_web_visibility(document.hidden ? 1 : 0); });
});

EM_JS(int, gi_page_open_tab, (const char* url), {
    var w = window.open(UTF8ToString(url), '_blank', 'noopener,noreferrer');
    // With noopener the browser returns null even when it opened the tab.
    return 1;
});

EM_JS(void, gi_page_reload, (), { location.reload(); });
// clang-format on

}  // namespace

std::map<std::string, std::string> ParseQuery(const std::string& search) {
    auto decode = [](std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '+') {
                out += ' ';
            } else if (c == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
                out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    };
    std::map<std::string, std::string> out;
    std::string_view rest(search);
    if (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
    while (!rest.empty()) {
        std::size_t amp = rest.find('&');
        std::string_view part = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (part.empty()) continue;
        std::size_t eq = part.find('=');
        std::string key = decode(part.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : decode(part.substr(eq + 1));
        out.emplace(std::move(key), std::move(value));  // the first of repeated names counts
    }
    return out;
}

std::map<std::string, std::string> PageQuery() {
    return ParseQuery(Take(gi_page_search()));
}

std::string PageOrigin() {
    return Take(gi_page_origin());
}

void FetchText(const std::string& url, std::function<void(bool, std::string)> done) {
    int id = g_nextFetch++;
    g_fetches.emplace(id, std::move(done));
    gi_page_fetch_text(id, url.c_str());
}

void OpenSaveStore(const std::string& folder, const std::string& profile,
                   std::function<void(std::string)> ready) {
    g_storeReady = std::move(ready);
    gi_page_open_store(folder.c_str(), profile.c_str());
}

void FlushSaveStore(std::function<void()> done) {
    int id = g_nextFlush++;
    if (done) g_flushWaiters.emplace(id, std::move(done));
    gi_page_flush_store(id);
}

void OnVisibilityChange(std::function<void(bool)> callback) {
    bool first = !g_visibility;
    g_visibility = std::move(callback);
    if (first) gi_page_watch_visibility();
}

bool OpenInNewTab(const std::string& url) {
    if (!engine::IsOpenableUrl(url)) return false;
    return gi_page_open_tab(url.c_str()) != 0;
}

void ReloadPage() {
    gi_page_reload();
}

void ShowPageMessage(const std::string& text) {
    gi_page_message(text.c_str());
}

void OnFirstGesture(std::function<void()> callback) {
    if (g_gestured) {
        callback();
        return;
    }
    g_firstGesture.push_back(std::move(callback));
}

void NoteGesture() {
    if (g_gestured) return;
    g_gestured = true;
    auto callbacks = std::move(g_firstGesture);
    for (auto& c : callbacks) c();
}

}  // namespace engine::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void gi_web_store_ready(const char* error) {
    auto ready = std::move(engine::web::g_storeReady);
    engine::web::ShowPageMessage("");
    if (ready) ready(error);
}

EMSCRIPTEN_KEEPALIVE void gi_web_page_message_busy() {
    engine::web::ShowPageMessage(
        "游戏已在另一个标签页中打开。请回到那个标签页继续游戏；关闭它之后，这里会自动继续。");
}

EMSCRIPTEN_KEEPALIVE void gi_web_store_flushed(int id, int ok) {
    if (!ok)
        engine::Log(engine::LogLevel::Error,
                    "save store: a copy into the browser's database failed (see the console)");
    auto it = engine::web::g_flushWaiters.find(id);
    if (it == engine::web::g_flushWaiters.end()) return;
    auto done = std::move(it->second);
    engine::web::g_flushWaiters.erase(it);
    done();
}

EMSCRIPTEN_KEEPALIVE void gi_web_visibility(int hidden) {
    if (engine::web::g_visibility) engine::web::g_visibility(hidden != 0);
}

EMSCRIPTEN_KEEPALIVE void gi_web_fetched(int id, int ok, const char* text) {
    auto it = engine::web::g_fetches.find(id);
    if (it == engine::web::g_fetches.end()) return;
    auto done = std::move(it->second);
    engine::web::g_fetches.erase(it);
    done(ok != 0, text);
}
}
