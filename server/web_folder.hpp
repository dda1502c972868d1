// A built browser folder served next to the game's endpoints: the right content types (also
// application/wasm), a pre-compressed .br or .gz sibling when the client accepts it (else, for a
// text file, a gzip copy made in the background, see gzip_cache.hpp), ETag and
// Last-Modified with revalidation on every load, and nothing outside the folder: no "..", no
// hidden names, no symbolic links followed, no listings.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/gzip_cache.hpp"
#include "server/http_server.hpp"

namespace server {

class WebFolder {
  public:
    explicit WebFolder(std::filesystem::path root, GzipCache::Limits gzip = {})
        : root_(std::move(root)), gzip_(std::make_unique<GzipCache>(gzip)) {}

    // The answer for a GET or HEAD of `raw_path` (as sent, percent-escapes still in it); nothing
    // when the folder has no such file, so the caller answers 404.
    std::optional<HttpResponse> Serve(const HttpRequest& req) const;

    const std::filesystem::path& root() const { return root_; }

  private:
    std::filesystem::path root_;
    std::unique_ptr<GzipCache> gzip_;
};

// "text/html; charset=utf-8" for "index.html"; application/octet-stream for unknown names.
const char* ContentTypeFor(std::string_view name);

}  // namespace server
