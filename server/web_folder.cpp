// Static files of the browser build, opened one path component at a time below the folder.
#include "server/web_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <vector>

#include "server/path_text.hpp"

namespace server {
namespace {

// Turns a request path into a file response while holding directory descriptors, so each lookup
// starts from a folder already opened. Serve decodes and checks the path, walks down to the file,
// picks a compressed form if the type and client allow one, then builds the validators and answers
// 304 or 200. Fd closes each descriptor on every early return; only a 200 sent from a file hands
// its descriptor on to the response.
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

const Type* TypeOf(std::string_view name) {
    for (const Type& t : kTypes) {
        const std::string_view ext = t.ext;
        // The name must be longer than the extension, so a bare ".js" has no type. The match is
        // case-sensitive: "A.PNG" finds none and goes out as application/octet-stream.
        if (name.size() > ext.size() && name.substr(name.size() - ext.size()) == ext) return &t;
    }
    return nullptr;
}

// Sole owner of a descriptor, with -1 for none. Copying is deleted because two owners would close
// the same number twice, and the second close could hit a descriptor opened in between.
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
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. Directories and special
    // files open as well, so the caller has to check st before using the result as a file.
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
    while (pos <= accept.size()) {
        std::size_t end = accept.find(',', pos);
        if (end == std::string::npos) end = accept.size();
        std::string_view item(accept.data() + pos, end - pos);
        const std::size_t semi = item.find(';');
        std::string_view name = item.substr(0, semi);
        while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
        // The first entry that names the coding decides. For "gzip;q=0, br", gzip is found with
        // the value 0 and refused, while br has no parameters and is accepted.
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

}  // namespace

const char* ContentTypeFor(std::string_view name) {
    const Type* t = TypeOf(name);
    return t ? t->type : "application/octet-stream";
}

std::optional<HttpResponse> WebFolder::Serve(const HttpRequest& req) const {
    // Decoding comes before splitting and checking, so "%2e%2e" is judged as ".." and "%2F"
    // separates parts like a plain slash.
    const auto decoded = DecodePathSegment(req.path);
    if (!decoded || decoded->empty() || decoded->front() != '/') return std::nullopt;
    std::vector<std::string> parts;
    std::size_t pos = 1;
    bool directory = false;
    // "/" gives no parts and "/a/" gives one part, both with directory set by the empty last
    // piece; "/a" gives one part and leaves it unset.
    while (pos <= decoded->size()) {
        std::size_t end = decoded->find('/', pos);
        if (end == std::string::npos) end = decoded->size();
        std::string part = decoded->substr(pos, end - pos);
        if (part.empty()) {
            if (end != decoded->size()) return std::nullopt;  // "//" inside a path
            directory = true;
            break;
        }
        // No "." or "..", no hidden names, nothing that is not a plain UTF-8 name.
        if (part.front() == '.' || !IsValidUtf8(part)) return std::nullopt;
        // A zero byte has to be refused here because c_str() would end the name at it, and openat
        // would then look up a shorter name than the one checked.
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '\\') return std::nullopt;
        parts.push_back(std::move(part));
        pos = end + 1;
    }
    // The root is opened without O_NOFOLLOW, so the configured folder may itself be a symbolic
    // link; only names below it may not.
    Fd dir(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) return std::nullopt;
    // O_NOFOLLOW covers just the last component of a path, so each folder is opened separately,
    // relative to the one before. The final part is left out because it may be a file.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        Fd next(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0) return std::nullopt;
        dir = std::move(next);
    }
    std::string name = parts.empty() ? "index.html" : parts.back();
    struct stat st {};
    Fd file;
    if (!parts.empty()) {
        file = OpenFile(dir.get(), name, st);
        if (file.get() < 0) return std::nullopt;
        if (S_ISDIR(st.st_mode)) {
            // A folder is served by its index page; "/a" and "/a/" alike.
            Fd sub(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() < 0) return std::nullopt;
            dir = std::move(sub);
            name = "index.html";
            file = Fd();
        } else if (directory) {
            return std::nullopt;  // "file.js/" is no folder
        }
    }
    if (file.get() < 0) {
        file = OpenFile(dir.get(), name, st);
        if (file.get() < 0) return std::nullopt;
    }
    // Catches what OpenFile lets through, such as a FIFO or a directory that is itself named
    // index.html.
    if (!S_ISREG(st.st_mode)) return std::nullopt;

    const Type* type = TypeOf(name);
    HttpResponse r;
    r.headers.emplace_back("Content-Type", type ? type->type : "application/octet-stream");
    std::string encoding;
    std::shared_ptr<const std::string> made;  // a gzip copy of the file, made here
    if (type && type->compressible) {
        // Sent even when the plain file is chosen, because a cache must know that another client
        // could get different bytes for the same address.
        r.headers.emplace_back("Vary", "Accept-Encoding");
        const std::string accept = req.header ? req.header("Accept-Encoding").value_or("") : "";
        // br is tried before gzip whatever weights the client gave; a q value only rules a coding
        // out.
        for (const auto& [coding, ext] : {std::pair{"br", ".br"}, std::pair{"gzip", ".gz"}}) {
            if (!Accepts(accept, coding)) continue;
            struct stat cst {};
            Fd packed = OpenFile(dir.get(), name + ext, cst);
            if (packed.get() < 0 || !S_ISREG(cst.st_mode)) continue;
            file = std::move(packed);
            // Size, ETag and Last-Modified below must describe the packed file that is sent.
            // Content-Type was set from the original name, so app.js.br still goes out as
            // JavaScript.
            st = cst;
            encoding = coding;
            r.headers.emplace_back("Content-Encoding", coding);
            break;
        }
        if (encoding.empty() && Accepts(accept, "gzip") && (made = gzip_->Find(file.get(), st))) {
            encoding = "gzip";
            r.headers.emplace_back("Content-Encoding", "gzip");
        }
    }
    char etag[96];
    // Inode 26, size 256 and a time of exactly one second give "1a-100-3b9aca00", with "-gzip"
    // added for a gzip answer. The suffix separates a copy made here from the plain file, since
    // both use the same stat data.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx%s%s\"", static_cast<unsigned long long>(st.st_ino),
                  static_cast<unsigned long long>(st.st_size),
                  static_cast<unsigned long long>(st.st_mtim.tv_sec) * 1000000000ull +
                      static_cast<unsigned long long>(st.st_mtim.tv_nsec),
                  encoding.empty() ? "" : "-", encoding.c_str());
    r.headers.emplace_back("ETag", etag);
    r.headers.emplace_back("Last-Modified", HttpDate(st.st_mtim.tv_sec));
    // Every load asks again; an unchanged file costs a 304 without a body.
    r.headers.emplace_back("Cache-Control", "no-cache");
    const auto match = req.header ? req.header("If-None-Match") : std::nullopt;
    // Only a single tag is compared, strong or weak; a list of tags matches nothing and gets the
    // full answer.
    if (match && (*match == etag || *match == std::string("W/") + etag)) {
        r.status = 304;
        return r;
    }
    r.status = 200;
    if (made) {
        r.body = std::move(made);
        return r;
    }
    r.file_size = static_cast<uint64_t>(st.st_size);
    // release() stops Fd from closing the descriptor at return, so from here the response carries
    // it and its receiver must close it.
    r.file_fd = file.release();
    return r;
}

}  // namespace server
