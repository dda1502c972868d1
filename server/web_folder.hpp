// A built browser folder served next to the game's endpoints: the right content types (also
// application/wasm), a pre-compressed .br or .gz sibling when the client accepts it (else, for a
// text file, a gzip copy made in the background, see gzip_cache.hpp), ETag and
// Last-Modified with revalidation on every load, and nothing outside the folder: no "..", no
// hidden names, no symbolic links followed, no listings.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/gzip_cache.hpp"
#include "server/http_server.hpp"

namespace server {

// What the folder keeps of the files it served, so that a request costs no open or walk of the
// folder: small files' bytes (answered from memory, headers and body in one send), larger files'
// open descriptors (answered with sendfile from a duplicate), with their ETags and dates. Before
// each answer one stat (not following links) of the file to be sent compares it with what is
// kept; when it changed, and whenever `recheck_seconds` have passed, the path is looked up again
// the whole careful way: a file replaced or changed (a new build staged over the old) is served at
// once, a removed one answers 404, a sibling that appeared is found within the recheck time, and
// nothing is served that the lookup would refuse.
struct WebCacheLimits {
    double recheck_seconds = 1;               // full lookups at most this far apart; 0: every request
    std::size_t max_paths = 128;              // paths kept; beyond them files are served uncached
    std::size_t max_copy_bytes = 64u << 10;   // files up to this size are copied into memory
    std::size_t max_total_bytes = 32u << 20;  // all copies together
};

class WebFolder {
  public:
    explicit WebFolder(std::filesystem::path root, GzipCache::Limits gzip = {})
        : WebFolder(std::move(root), WebCacheLimits{}, {}, gzip) {}
    // `monotonic` (seconds) times the rechecks; default: the steady clock.
    WebFolder(std::filesystem::path root, WebCacheLimits cache, std::function<double()> monotonic,
              GzipCache::Limits gzip = {});
    ~WebFolder();

    // The answer for a GET or HEAD of `raw_path` (as sent, percent-escapes still in it); nothing
    // when the folder has no such file, so the caller answers 404.
    std::optional<HttpResponse> Serve(const HttpRequest& req) const;

    const std::filesystem::path& root() const { return root_; }

    struct CacheCounts {
        std::size_t paths = 0;
        std::size_t copied_bytes = 0;  // bytes of files held in memory
    };
    CacheCounts cache_counts() const;

  private:
    struct Variant;  // one file as served: the file itself or its .br / .gz sibling
    struct Entry;    // what one path resolves to

    // The path looked up now (null: no such file), reusing what `old` holds of unchanged files.
    std::shared_ptr<Entry> Resolve(const std::string& path, const std::shared_ptr<const Entry>& old,
                                   double now) const;
    std::shared_ptr<Variant> MakeVariant(int fd, const struct stat& st, std::string path,
                                         const char* encoding, const std::shared_ptr<Variant>& old,
                                         std::size_t& copy_budget) const;

    // Serve's steps. The path walk: the table's entry for the path (Cached), looked up again when
    // it is due or its file changed (Refresh: false when the path names no file now; the table
    // keeps the new entry while it has room). The encoding: the variant the request accepts
    // (Choose). The answer: the headers with the ETag, 304 when If-None-Match names it, else the
    // body (`made`: a gzip copy of a plain file) or the file.
    std::shared_ptr<const Entry> Cached(const std::string& path) const;
    bool Refresh(const std::string& path, std::shared_ptr<const Entry>& entry, double now) const;
    static const Variant* Choose(const Entry& entry, const std::string& accept);
    static std::optional<HttpResponse> Answer(const HttpRequest& req, const Entry& entry, const Variant& v,
                                              std::shared_ptr<const std::string> made);

    std::filesystem::path root_;
    WebCacheLimits cache_limits_;
    std::function<double()> monotonic_;
    std::unique_ptr<GzipCache> gzip_;
    mutable std::mutex mutex_;  // the table below
    mutable std::unordered_map<std::string, std::shared_ptr<const Entry>> entries_;
    mutable std::size_t copied_bytes_ = 0;
};

// "text/html; charset=utf-8" for "index.html"; application/octet-stream for unknown names.
const char* ContentTypeFor(std::string_view name);

}  // namespace server
