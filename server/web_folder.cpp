// Static files of the browser build, opened one path component at a time below the folder.
#include "server/web_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "server/path_text.hpp"

namespace server {
namespace {

// Serves static files for request paths from a cache of open descriptors and small in-memory
// copies. Serve decodes the path, takes the cached Entry or has Refresh build one through Resolve
// and Lookup, chooses the plain, br or gzip Variant and passes it to Answer, which makes a 200 or
// a 304. The lock mutex_ covers the map entries_ and the count copied_bytes_, not the opening and
// reading of files. Entries and variants are held by shared pointers, so one dropped from the
// cache lives on until the last request using it is done.
struct Type {
    const char* ext;
    const char* type;
    bool compressible;
};
constexpr Type kTypes[] = {
    {".html", "text/html; charset=utf-8", true},
    {".htm", "text/html; charset=utf-8", true},
    {".js", "text/javascript; charset=utf-8", true},
    {".mjs", "text/javascript; charset=utf-8", true},
    {".css", "text/css; charset=utf-8", true},
    {".json", "application/json", true},
    {".map", "application/json", true},
    {".txt", "text/plain; charset=utf-8", true},
    {".svg", "image/svg+xml", true},
    {".wasm", "application/wasm", true},
    {".data", "application/octet-stream", true},
    {".png", "image/png", false},
    {".jpg", "image/jpeg", false},
    {".jpeg", "image/jpeg", false},
    {".gif", "image/gif", false},
    {".webp", "image/webp", false},
    {".ico", "image/x-icon", false},
    {".ttf", "font/ttf", true},
    {".otf", "font/otf", true},
    {".woff", "font/woff", false},
    {".woff2", "font/woff2", false},
    {".ogg", "audio/ogg", false},
    {".wav", "audio/wav", true},
    {".mp3", "audio/mpeg", false},
};

// Matches the end of the name, case-sensitively, with the dot as part of the extension: "a.mjs"
// does not match ".js". A name that is nothing but an extension has no type.
const Type* TypeOf(std::string_view name) {
    for (const Type& t : kTypes) {
        const std::string_view ext = t.ext;
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return &t;
    }
    return nullptr;
}

// Sole owner of a descriptor, -1 for none; a move empties the source, so the descriptor is closed
// once.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = o.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int f = fd_;
        fd_ = -1;
        return f;
    }

  private:
    int fd_;
};

// A regular file below `dir`, never through a symbolic link.
Fd OpenFile(int dir, const std::string& name, struct stat& st) {
    // O_NOFOLLOW guards only the last component, so name must be a single one. O_NONBLOCK keeps
    // the open of a FIFO without a writer from hanging. Folders and devices open too, so callers
    // check st_mode afterwards.
    Fd f(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (f.get() < 0 || ::fstat(f.get(), &st) != 0) return Fd();
    return f;
}

std::string HttpDate(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return buf;
}

// True when the Accept-Encoding value names `coding` without refusing it by "q=0".
bool Accepts(const std::string& accept, std::string_view coding) {
    std::size_t pos = 0;
    // One comma-separated item per round, and the first that names the coding decides. In
    // "br;q=0.5, gzip;q=0" br is accepted and gzip refused. Names are compared exactly, and "*"
    // does not count as naming a coding.
    while (pos <= accept.size()) {
        std::size_t end = accept.find(',', pos);
        if (end == std::string::npos) end = accept.size();
        std::string_view item(accept.data() + pos, end - pos);
        const std::size_t semi = item.find(';');
        std::string_view name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        if (name == coding) {
            if (semi == std::string_view::npos) return true;
            std::string_view params = item.substr(semi + 1);
            const std::size_t q = params.find("q=");
            if (q == std::string_view::npos) return true;
            const std::string value(params.substr(q + 2));
            return std::atof(value.c_str()) > 0;
        }
        pos = end + 1;
    }
    return false;
}

// Inode, size and modification time in nanoseconds, all in hex, then the encoding, so the
// compressed forms get tags of their own. Inode 26, 4096 bytes, modified one second after the
// epoch, as gzip, gives "1a-1000-3b9aca00-gzip", quotes included.
std::string ETag(const struct stat& st, const char* encoding) {
    char etag[96];
    std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx%s%s\"", static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                  *encoding ? "-" : "", encoding);
    return etag;
}

// The same file, unchanged: same inode, size and times.
bool SameFile(const struct stat& a, const struct stat& b) {
    // An inode number is unique only within its device. The change time also catches a rewrite of
    // equal size whose modification time was set back.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The whole of a regular file of `size` bytes; null when it cannot be read at that size.
std::shared_ptr<const std::string> ReadAll(int fd, std::size_t size) {
    auto bytes = std::make_shared<std::string>(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes->data() + got, size - got, static_cast<off_t>(got));
        // An end before size means the file shrank after its stat. Null only means no copy:
        // MakeVariant then leaves bytes empty and the file is sent from its descriptor.
        if (n <= 0) return nullptr;
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The regular file a decoded request path names below the folder `root`, found one component at
// a time: no "." or "..", no hidden names, no symbolic links, a folder by its index.html.
struct Found {
    Fd dir;  // the folder holding it
    Fd file;
    struct stat st {};
    std::string name;
    std::string path;  // below the root path, as text: root/dir/name
};

std::optional<Found> Lookup(const std::filesystem::path& root, const std::string& decoded) {
    if (decoded.empty() || decoded.front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t pos = 1;
    bool directory = false;
    // Splits the path after its leading slash: "/a/b.js" gives a and b.js, "/a/" gives a with
    // directory set, and "/" gives no parts, which leads to the root's index.html.
    while (pos <= decoded.size()) {
        std::size_t end = decoded.find('/', pos);
        if (end == std::string::npos) end = decoded.size();
        std::string part = decoded.substr(pos, end - pos);
        if (part.empty()) {
            if (end != decoded.size()) return std::nullopt;  // "//" inside a path
            directory = true;
            break;
        }
        // No "." or "..", no hidden names, nothing that is not a plain UTF-8 name.
        if (part.front() == '.' || !IsValidUtf8(part)) return std::nullopt;
        // The names go to the system as C strings, where a zero byte would cut them short.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
        parts.push_back(std::move(part));
        pos = end + 1;
    }
    Found f;
    f.dir = Fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (f.dir.get() < 0) return std::nullopt;
    f.path = root.string();
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        // Opened relative to the folder already held, so the walk continues from the folder just
        // reached even if names in the path change meanwhile.
        Fd next(::openat(f.dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return std::nullopt;
        f.dir = std::move(next);
        f.path += "/" + parts[i];
    }
    f.name = parts.empty() ? "index.html" : parts.back();
    if (!parts.empty()) {
        f.file = OpenFile(f.dir.get(), f.name, f.st);
        if (f.file.get() < 0) return std::nullopt;
        if (S_ISDIR(f.st.st_mode)) {
            // A folder is served by its index page; "/a" and "/a/" alike.
            Fd sub(::openat(f.dir.get(), f.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) return std::nullopt;
            f.dir = std::move(sub);
            f.path += "/" + f.name;
            f.name = "index.html";
            // Emptied so that the common step below opens index.html and refills st from it.
            f.file = Fd();
        } else if (directory) {
            return std::nullopt;  // "file.js/" is no folder
        }
    }
    if (f.file.get() < 0) {
        f.file = OpenFile(f.dir.get(), f.name, f.st);
        if (f.file.get() < 0) return std::nullopt;
    }
    if (!S_ISREG(f.st.st_mode)) return std::nullopt;
    f.path += "/" + f.name;
    return f;
}

}  // namespace

// One file in one encoding, unchanged once MakeVariant has filled it and so read without a lock.
// Cache entries and running requests share it, and the descriptor closes with the last of them.
struct WebFolder::Variant {
    int fd = -1;  // kept open while the variant is cached
    struct stat st {};
    std::string path;                          // where it was found, checked before each answer
    std::shared_ptr<const std::string> bytes;  // the file's bytes, when copied
    const char* encoding = "";                 // "", "br" or "gzip"
    std::string etag;
    std::string last_modified;
    Variant() = default;
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    ~Variant() {
        if (fd >= 0) ::close(fd);
    }
};

struct WebFolder::Entry {
    double checked = 0;
    const Type* type = nullptr;
    std::shared_ptr<Variant> plain, br, gz;  // br and gz: siblings, when there are
    std::size_t copied = 0;                  // bytes of this entry's copies
};

WebFolder::WebFolder(std::filesystem::path root, WebCacheLimits cache, std::function<double()> monotonic,
                     GzipCache::Limits gzip)
    : root_(std::move(root)),
      cache_limits_(cache),
      monotonic_(monotonic ? std::move(monotonic) : std::function<double()>(SteadySeconds)),
      gzip_(std::make_unique<GzipCache>(gzip)) {}

WebFolder::~WebFolder() = default;

WebFolder::CacheCounts WebFolder::cache_counts() const {
    std::lock_guard lock(mutex_);
    return {entries_.size(), copied_bytes_};
}

// Owns fd from the call on: closes it when the old variant still fits, or leaves it to the new
// one. Reusing the old variant keeps its copy and saves reading the file again.
std::shared_ptr<WebFolder::Variant> WebFolder::MakeVariant(int fd, const struct stat& st, std::string path,
                                                           const char* encoding,
                                                           const std::shared_ptr<Variant>& old,
                                                           std::size_t& copy_budget) const {
    if (old && SameFile(old->st, st)) {
        ::close(fd);
        return old;
    }
    auto v = std::make_shared<Variant>();
    v->fd = fd;
    v->st = st;
    const auto size = static_cast<std::size_t>(st.st_size);
    // Copied only within the per-file limit and the budget left, and if the file reads in full;
    // the budget then shrinks for the siblings that follow. Otherwise bytes stays null and Answer
    // sends a descriptor.
    if (size <= cache_limits_.max_copy_bytes && size <= copy_budget && (v->bytes = ReadAll(fd, size)))
        copy_budget -= size;
    v->path = std::move(path);
    v->encoding = encoding;
    v->etag = ETag(st, encoding);
    v->last_modified = HttpDate(st.st_mtim.tv_sec);
    return v;
}

std::shared_ptr<WebFolder::Entry> WebFolder::Resolve(const std::string& path,
                                                     const std::shared_ptr<const Entry>& old,
                                                     double now) const {
    auto found = Lookup(root_, path);
    if (!found) return nullptr;
    // Copies only while the cache keeps this path and has room for them; an old entry's copies are
    // counted already.
    std::size_t budget = 0;
    {
        std::lock_guard lock(mutex_);
        if (old || entries_.size() < cache_limits_.max_paths) {
            // What the other entries hold: with 70 bytes copied, 20 of them by the old entry, and
            // a limit of 100, the others hold 50 and 50 remain. Only an estimate, since other
            // threads may add copies before Refresh takes the lock and checks again.
            const std::size_t others = copied_bytes_ - (old ? old->copied : 0);
            budget = cache_limits_.max_total_bytes > others ? cache_limits_.max_total_bytes - others : 0;
        }
    }
    auto e = std::make_shared<Entry>();
    e->checked = now;
    e->type = TypeOf(found->name);
    e->plain =
        MakeVariant(found->file.release(), found->st, found->path, "", old ? old->plain : nullptr, budget);
    if (e->type && e->type->compressible) {
        for (const auto& [coding, ext] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
            struct stat cst {};
            Fd packed = OpenFile(found->dir.get(), found->name + ext, cst);
            if (packed.get() < 0 || !S_ISREG(cst.st_mode)) continue;
            const bool br = *coding == 'b';
            (br ? e->br : e->gz) = MakeVariant(packed.release(), cst, found->path + ext, coding,
                                               old ? (br ? old->br : old->gz) : nullptr, budget);
        }
    }
    for (const Variant* v : {e->plain.get(), e->br.get(), e->gz.get()})
        if (v && v->bytes) e->copied += v->bytes->size();
    return e;
}

const char* ContentTypeFor(std::string_view name) {
    const Type* t = TypeOf(name);
    return t ? t->type : "application/octet-stream";
}

// The returned shared pointer keeps the entry alive after the lock is released, even if another
// thread then drops it from the map.
std::shared_ptr<const WebFolder::Entry> WebFolder::Cached(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    return it != entries_.end() ? it->second : nullptr;
}

// Looks the path up anew and replaces its cache entry. On success entry is set to the new one;
// when nothing is found the cached entry is dropped, entry stays as it was and the result is
// false.
bool WebFolder::Refresh(const std::string& path, std::shared_ptr<const Entry>& entry, double now) const {
    // Done without the lock, as it opens and reads files. Two threads may do this for one path at
    // once; the later to lock replaces the other's entry.
    std::shared_ptr<const Entry> fresh = Resolve(path, entry, now);
    std::lock_guard lock(mutex_);
    auto it = entries_.find(path);
    if (it != entries_.end()) {
        copied_bytes_ -= it->second->copied;
        entries_.erase(it);
    }
    if (!fresh) return false;
    // An entry that does not fit is still used for this answer, only not kept, so the next request
    // looks it up again.
    if (entries_.size() < cache_limits_.max_paths &&
        copied_bytes_ + fresh->copied <= cache_limits_.max_total_bytes) {
        copied_bytes_ += fresh->copied;
        entries_.emplace(path, fresh);
    }
    entry = std::move(fresh);
    return true;
}

const WebFolder::Variant* WebFolder::Choose(const Entry& e, const std::string& accept) {
    // br goes before gzip whatever their q values: "br;q=0.1, gzip" gives br. The result points
    // into e, so the caller must keep e alive.
    if (!accept.empty() && e.br && Accepts(accept, "br")) return e.br.get();
    if (!accept.empty() && e.gz && Accepts(accept, "gzip")) return e.gz.get();
    return e.plain.get();
}

std::optional<HttpResponse> WebFolder::Answer(const HttpRequest& req, const Entry& entry, const Variant& v,
                                              std::shared_ptr<const std::string> made) {
    const Type* type = entry.type;
    HttpResponse r;
    r.headers.emplace_back("Content-Type", type ? type->type : "application/octet-stream");
    // Sent with the plain form too, so that a shared cache does not hand one client's encoding to
    // another.
    if (type && type->compressible) r.headers.emplace_back("Vary", "Accept-Encoding");
    if (*v.encoding) r.headers.emplace_back("Content-Encoding", v.encoding);
    // Serve passes made only with the plain variant, whose encoding is empty, so this header is
    // not added twice.
    if (made) r.headers.emplace_back("Content-Encoding", "gzip");
    const std::string etag = made ? ETag(v.st, "gzip") : v.etag;
    r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Last-Modified", v.last_modified);
    // Every load asks again; an unchanged file costs a 304 without a body.
    r.headers.emplace_back("Cache-Control", "no-cache");
    const auto match = req.header ? req.header("If-None-Match") : std::nullopt;
    // W/ marks a weak tag, which a proxy may make of this one. The whole header value must equal
    // one of the two forms; anything else gets the full answer.
    if (match && (*match == etag || *match == "W/" + etag)) {
        r.status = 304;
        return r;
    }
    r.status = 200;
    if (made || v.bytes) {
        r.body = made ? std::move(made) : v.bytes;
        return r;
    }
    // A duplicate of the kept descriptor: the library closes it after the answer, and reads at
    // offsets of its own, so answers at once share the one open file.
    r.file_fd = ::fcntl(v.fd, F_DUPFD_CLOEXEC, 0);
    if (r.file_fd < 0) return std::nullopt;
    r.file_size = static_cast<uint64_t>(v.st.st_size);
    return r;
}

std::optional<HttpResponse> WebFolder::Serve(const HttpRequest& req) const {
    const auto decoded = DecodePathSegment(req.path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    const double now = monotonic_();
    std::shared_ptr<const Entry> entry = Cached(*decoded);
    // With recheck_seconds 2 and a lookup at 10, a request at 11.9 uses the entry and one at 12
    // looks it up again.
    const bool due = !entry || cache_limits_.recheck_seconds <= 0 ||
                     !(now - entry->checked < cache_limits_.recheck_seconds);
    if (due && !Refresh(*decoded, entry, now)) return std::nullopt;
    std::string accept;
    // For other types accept stays empty, which leads Choose to the plain file and skips the gzip
    // copy.
    if (entry->type && entry->type->compressible && req.header)
        accept = req.header("Accept-Encoding").value_or("");
    const Variant* v = Choose(*entry, accept);
    // Between the lookups, one stat of the file about to be sent: a file replaced or changed is
    // looked up again at once (a file that appeared beside it waits for the next lookup).
    if (!due) {
        struct stat st {};
        if (::fstatat(AT_FDCWD, v->path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(st, v->st)) {
            if (!Refresh(*decoded, entry, now)) return std::nullopt;
            // The old v pointed into the entry that Refresh has just replaced, which may be gone
            // by now.
            v = Choose(*entry, accept);
        }
    }
    std::shared_ptr<const std::string> made;  // a gzip copy of the file, made in the background
    // Asked only when no compressed sibling was chosen; while made is null the plain file is sent.
    if (v == entry->plain.get() && !accept.empty() && Accepts(accept, "gzip"))
        made = gzip_->Find(v->fd, v->st);
    return Answer(req, *entry, *v, std::move(made));
}

}  // namespace server
