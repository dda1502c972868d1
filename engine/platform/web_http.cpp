// HTTP GET and POST through the page's fetch: same limits as the desktop client (30 s in all unless set,
// bodies up to the answer limit the server shares), results handed over through the main-thread queue like
// the desktop's. Another origin answers only when its server allows this page's origin (CORS).
#include <emscripten.h>

#include <map>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/platform/http.hpp"
#include "engine/platform/log.hpp"
#include "engine/platform/main_queue.hpp"
#include "engine/platform/online_limits.hpp"
#include "engine/platform/web_http.hpp"

namespace engine {
namespace {

// Start gives a request a number, parks its callback in a map under that number and launches the
// page's fetch with it. The JavaScript side gathers the answer piece by piece and calls
// gi_web_http_done once, which takes the callback out of the map and posts it with the result to
// the main-thread queue. Shutdown empties the tables on both sides, so a late answer finds nobody
// to call.
constexpr int kMaxBodyBytes = static_cast<int>(online::kMaxAnswerBytes);
double g_totalTimeoutSeconds = 30;
int g_next = 1;
std::map<int, std::function<void(HttpResult)>>& Pending() {
    static std::map<int, std::function<void(HttpResult)>> pending;
    return pending;
}

// clang-format off
EM_JS(void, gi_http_fetch, (int id, const char* url, const char* headersJson, double timeoutMs, int maxBytes,
                            const char* method, const char* body, int bodyLength), {
    var h = Module.giHttp = Module.giHttp || {controllers: {}};
    var controller = new AbortController();
    h.controllers[id] = controller;
    var timedOut = false;
    var timer = setTimeout(function() { timedOut = true; controller.abort(); }, timeoutMs);
    function finish(status, bytes, error) {
        // Cleared before the check below, so an aborted request leaves no timer running either.
        clearTimeout(timer);
        if (!h.controllers[id]) return;  // shut down meanwhile
        // The entry also marks the request as unfinished: once it is gone, a second finish for the
        // same number does nothing.
        delete h.controllers[id];
        var body = _malloc(bytes.length + 1);
        HEAPU8.set(bytes, body);
        var n = lengthBytesUTF8(error) + 1, err = _malloc(n);
        stringToUTF8(error, err, n);
        _gi_web_http_done(id, status, body, bytes.length, err);
        // Both buffers can go at once, because gi_web_http_done copies them before it returns.
        _free(body);
        _free(err);
    }
    var init = {signal: controller.signal, cache: 'no-store', credentials: 'omit',
                headers: JSON.parse(UTF8ToString(headersJson)), method: UTF8ToString(method)};
    if (init.method !== 'GET') {
        // slice copies the bytes out of the C++ heap, as the string behind them is gone soon after
        // this call returns.
        init.body = HEAPU8.slice(body, body + bodyLength);
        init.redirect = 'manual';
    }
    fetch(UTF8ToString(url), init)
        .then(function(response) {
            // A 204 has no body stream, and neither has a redirect under 'manual', which arrives
            // with status 0 and so needs the error text to explain it.
            if (!response.body) {
                finish(response.status, new Uint8Array(0),
                       response.type === 'opaqueredirect' ? 'redirect not followed' : '');
                return;
            }
            var reader = response.body.getReader(), parts = [], total = 0;
            function pump() {
                return reader.read().then(function(r) {
                    if (r.done) {
                        var all = new Uint8Array(total), at = 0;
                        parts.forEach(function(p) { all.set(p, at); at += p.length; });
                        finish(response.status, all, "");
                        return;
                    }
                    total += r.value.length;
                    // With a limit of 262144, exactly that many bytes pass and one more is
                    // refused, with status 0 whatever the server sent.
                    if (total > maxBytes) {
                        controller.abort();
                        finish(0, new Uint8Array(0), 'answer larger than ' + maxBytes + ' bytes');
                        return;
                    }
                    parts.push(r.value);
                    return pump();
                });
            }
            // Returning the promise chain lets a read that fails midway reach the catch below, as
            // does the timer's abort, which covers the body too.
            return pump();
        })
        .catch(function(e) {
            finish(0, new Uint8Array(0), timedOut ? 'timed out' : 'network error: ' + e);
        });
});

// The table is swapped out before aborting, so the rejections that follow find no entry in finish
// and never call into C++.
EM_JS(void, gi_http_abort_all, (), {
    var h = Module.giHttp;
    if (!h) return;
    var all = h.controllers;
    h.controllers = {};
    for (var k in all) all[k].abort();
});
// clang-format on

}  // namespace

// An answered request leaves this count when its result is posted, which is before its callback
// has run.
int HttpRequestsInFlight() {
    return static_cast<int>(Pending().size());
}

namespace {
void Start(const std::string& url, const char* method, const std::string& body, const std::string& type,
           std::function<void(HttpResult)> done, const HttpHeaders& headers, std::size_t max_answer_bytes) {
    if (!done) done = [](HttpResult) {};
    if (!ParseHttpUrl(url)) {
        HttpResult bad;
        bad.error = "bad URL: " + url;
        Log("http: " + bad.error);
        // Queued even though the failure is known already, so the callback never runs inside the
        // caller's own call.
        PostToMain([done = std::move(done), bad = std::move(bad)]() mutable { done(std::move(bad)); });
        return;
    }
    int id = g_next++;
    Pending().emplace(id, std::move(done));
    nlohmann::json h = nlohmann::json::object();
    // A name given twice keeps its last value, and the content type is set after these.
    for (const auto& [name, value] : headers) h[name] = value;
    if (!type.empty()) h["Content-Type"] = type;
    const int limit = max_answer_bytes > 0 ? static_cast<int>(max_answer_bytes) : kMaxBodyBytes;
    // The pointers need to live only for this call: the script reads the strings before it
    // returns.
    gi_http_fetch(id, url.c_str(), h.dump().c_str(), g_totalTimeoutSeconds * 1000, limit, method, body.data(),
                  static_cast<int>(body.size()));
}
}  // namespace

void HttpGetAsync(std::string url, std::function<void(HttpResult)> done, HttpHeaders headers) {
    Start(url, "GET", {}, {}, std::move(done), headers, 0);
}

void HttpPostAsync(std::string url, std::string body, std::string content_type,
                   std::function<void(HttpResult)> done, HttpHeaders headers, std::size_t max_answer_bytes) {
    Start(url, "POST", body, content_type, std::move(done), headers, max_answer_bytes);
}

void SetHttpTotalTimeout(double seconds) {
    g_totalTimeoutSeconds = seconds;
}

// Results already posted to the main-thread queue are not withdrawn and still reach their
// callbacks at the next drain.
void ShutdownHttp() {
    gi_http_abort_all();
    Pending().clear();
}

}  // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void gi_web_http_done(int id, int status, const char* body, int length,
                                                      const char* error) {
    auto& pending = engine::Pending();
    auto it = pending.find(id);
    if (it == pending.end()) return;
    auto done = std::move(it->second);
    pending.erase(it);
    engine::HttpResult r;
    r.status = status;
    r.body.assign(body, static_cast<std::size_t>(length));
    r.error = error;
    if (r.error.empty()) {
        // A 404 has an empty transport error, so it ends as "HTTP 404" with its status and body
        // kept, and is not logged.
        r.ok = status >= 200 && status < 300;
        if (!r.ok) r.error = "HTTP " + std::to_string(status);
    } else {
        engine::Log(engine::LogLevel::Warning, "http: " + r.error);
    }
    engine::PostToMain([done = std::move(done), r = std::move(r)]() mutable { done(std::move(r)); });
}
