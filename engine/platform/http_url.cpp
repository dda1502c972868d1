// HTTP addresses: parsing and percent-encoding, shared by the native client and the browser's.
#include <string>

#include "engine/platform/http.hpp"

namespace engine {
namespace {

// An empty text is not a number. Signs and spaces fail too, which std::stoi would otherwise
// accept.
bool IsDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<HttpUrl> ParseHttpUrl(std::string_view url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    size_t sep = url.find("://");
    if (sep == std::string_view::npos) return std::nullopt;
    HttpUrl out;
    for (char c : url.substr(0, sep)) out.scheme += Lower(c);
    if (out.scheme == "http")
        out.port = 80;
    else if (out.scheme == "https")
        out.port = 443;
    else
        return std::nullopt;
    std::string_view rest = url.substr(sep + 3);
    // The authority ends at the first of these. With none of them end is npos, and substr then
    // takes the whole rest.
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no credentials in URLs
    std::string_view host = authority, port;
    // A bracketed IPv6 address has colons of its own, so the port is looked for only after the
    // bracket: "[::1]:8080" splits into "[::1]" and "8080".
    if (!authority.empty() && authority.front() == '[') {
        size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            if (port.empty()) return std::nullopt;
        }
    } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) return std::nullopt;
    }
    if (host.empty() || host == "[]") return std::nullopt;
    // A colon with nothing after it has already been refused, so an empty port means none was
    // written and the scheme's default stands.
    if (!port.empty()) {
        // At most five digits keeps std::stoi within int. 99999 still gets through here and fails
        // the range check.
        if (!IsDigits(port) || port.size() > 5) return std::nullopt;
        int p = std::stoi(std::string(port));
        if (p < 1 || p > 65535) return std::nullopt;
        out.port = p;
    }
    out.host = std::string(host);
    size_t hash = target.find('#');
    // A fragment is for the client and is not part of an HTTP request. "/a#b" becomes "/a", and
    // "#b" alone becomes empty, then "/".
    if (hash != std::string_view::npos) target = target.substr(0, hash);
    out.target = target.empty() ? "/" : std::string(target);
    // A request target has to start with a slash, even when the query follows the host directly.
    if (out.target.front() == '?') out.target = "/" + out.target;
    return out;
}

std::string UrlEncodeSegment(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, three characters for each byte.
    out.reserve(text.size() * 3);
    // Works on bytes, not characters: "é" in UTF-8 becomes "%C3%A9". Unsigned keeps the index c >>
    // 4 within 0 to 15.
    for (unsigned char c : text) {
        // A slash is not in this set, so it becomes "%2F" and the result stays one path segment.
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace engine
