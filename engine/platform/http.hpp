// HTTP GET and POST in the background: worker threads do the blocking request (connect timeout
// 10 s, read timeout 20 s, 30 s in all, answers up to 256 KiB unless a POST asks for more) and hand
// the result to the main thread through the main-thread queue.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

struct HttpResult {
    bool ok = false;    // transport fine and a 2xx status
    int status = 0;     // HTTP status, 0 when no answer arrived
    std::string body;   // the answer's body (also for error statuses)
    std::string error;  // empty when ok; else why (network error text or "HTTP <status>")
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Starts a GET with the given extra request headers; `done` always runs later on the main thread
// (DrainMainQueue), also for a bad URL.
void HttpGetAsync(std::string url, std::function<void(HttpResult)> done, HttpHeaders headers = {});

// Starts a POST of `body` with the given Content-Type; as HttpGetAsync otherwise. Redirects are
// not followed. An answer larger than `max_answer_bytes` (0: the usual limit) is refused.
void HttpPostAsync(std::string url, std::string body, std::string content_type,
                   std::function<void(HttpResult)> done, HttpHeaders headers = {},
                   std::size_t max_answer_bytes = 0);

// Bounds a whole request, from connecting to its last byte (30 s unless set): a server that trickles
// its answer is cut off then, with an error. Applies to requests started afterwards.
void SetHttpTotalTimeout(double seconds);

// Stops every request in flight (they finish with an error that is not delivered), joins the workers.
// Called at shutdown; the next HttpGetAsync starts fresh workers.
void ShutdownHttp();

struct HttpUrl {
    std::string scheme;  // "http" or "https"
    std::string host;    // a name, an IPv4 address or a bracketed IPv6 address
    int port = 0;        // explicit or the scheme's default
    std::string target;  // path and query, at least "/"
};
std::optional<HttpUrl> ParseHttpUrl(
    std::string_view url);  // nothing for anything but http(s)://host[:port][/...]

std::string UrlEncodeSegment(std::string_view text);  // percent-encodes all but A-Z a-z 0-9 - . _ ~

}  // namespace engine
