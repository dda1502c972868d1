// Change-detecting cache of one small text file.
#include "server/text_file.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "server/path_text.hpp"

namespace server {

// Keeps one file's cleaned text in memory and reloads it when its stat data changes. Read takes a
// stamp with Look, and if it differs from the stored one, runs Load and NormaliseText, then looks
// again to decide whether the result may be reused. The mutex guards the cached text and stamp;
// callers share an immutable string, so a later reload leaves a text already handed out untouched.
// Two absent stamps are equal, which lets a missing file be cached as empty.
bool TextFile::Stamp::operator==(const Stamp& o) const {
    if (exists != o.exists) return false;
    if (!exists) return true;
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
}

TextFile::TextFile(std::filesystem::path path, Trim trim, LogFn log, Check check)
    : path_(std::move(path)),
      trim_(trim),
      log_(std::move(log)),
      check_(std::move(check)),
      text_(std::make_shared<const std::string>()) {}

TextFile::Stamp TextFile::Look() const {
    Stamp s;
    struct stat st {};
    // A directory, a device or a failed stat gives the default stamp, so each of them counts as an
    // absent file. stat follows symbolic links, so the stamp describes the link's target.
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

std::string TextFile::Load(const Stamp& stamp) const {
    if (!stamp.exists) return {};
    if (static_cast<std::size_t>(stamp.size) > kMaxBytes) {
        if (log_) log_("text file too large, serving it empty: " + path_.string());
        return {};
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (log_) log_("text file unreadable, serving it empty: " + path_.string());
        return {};
    }
    std::string text;
    // The one spare byte reveals a file that grew past the limit after it was stamped: a read that
    // fills the buffer is too large, while gcount cuts a shorter one to its real length.
    text.resize(kMaxBytes + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxBytes) {
        if (log_) log_("text file too large, serving it empty: " + path_.string());
        return {};
    }
    return NormaliseText(std::move(text), trim_);
}

std::shared_ptr<const std::string> TextFile::Read() {
    const Stamp before = Look();
    std::lock_guard lock(mutex_);
    if (loaded_ && before == stamp_) return text_;
    auto text = std::make_shared<const std::string>(Load(before));
    // A file rewritten while we read it may have given us a mix of old and new bytes: serve what
    // we got this once but do not trust it, so the next request reads it again.
    const Stamp after = Look();
    loaded_ = after == before;
    stamp_ = before;
    if (log_ && check_ && !text->empty()) {
        if (const std::string warning = check_(*text); !warning.empty())
            log_("warning: " + path_.string() + ": " + warning + " (served as it is)");
    }
    if (log_ && loaded_) {
        log_(before.exists ? "loaded " + path_.string() + " (" + std::to_string(text->size()) + " bytes)"
                           : "absent " + path_.string() + " (served empty)");
    }
    text_ = std::move(text);
    return text_;
}

// Trailing whitespace goes in both modes. A byte-order mark followed by " 1.3\r\n" becomes "1.3"
// with Both and " 1.3" with Trailing; text of only whitespace ends up empty.
std::string NormaliseText(std::string text, TextFile::Trim trim) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
    if (trim == TextFile::Trim::Both)
        while (begin < text.size() && is_space(text[begin])) ++begin;
    std::size_t end = text.size();
    while (end > begin && is_space(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

std::string CheckUtf8Text(const std::string& text) {
    return IsValidUtf8(text) ? std::string() : "not valid UTF-8";
}

std::string CheckVersionText(const std::string& text) {
    std::size_t digits = 0, dots = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++dots;
        else
            return "not a plain version number like 1.3: the game will show no version notice";
    }
    // The digit count must be tested first: it catches empty text, on which front() and back() are
    // undefined. "1.2.3" fails on its dots, "5." on its last character.
    if (digits == 0 || dots > 1 || text.front() == '.' || text.back() == '.')
        return "not a plain version number like 1.3: the game will show no version notice";
    return {};
}

std::string CheckLinkText(const std::string& text) {
    const bool http = text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0;
    bool blank = false;
    // The cast keeps UTF-8 bytes from 0x80 up from turning negative where char is signed, which
    // would make them count as blanks. Line breaks and other control bytes do count, so two links
    // on two lines are refused.
    for (char c : text) blank |= static_cast<unsigned char>(c) <= ' ';
    if (!http || blank) return "not one http:// or https:// link: the game only opens those";
    return CheckUtf8Text(text);
}

}  // namespace server
