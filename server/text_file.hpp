// One operator-edited text file (version, update log, announcement, group link) served as a
// response body. The file is looked at on every read and loaded again as soon as it changed,
// so an operator edits it in place and the next request already sees the new text.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/platform/online_limits.hpp"

namespace server {

using LogFn = std::function<void(std::string_view line)>;

class TextFile {
  public:
    enum class Trim { Trailing, Both };  // which ends lose their whitespace (spaces, tabs, CR, LF)

    static constexpr std::size_t kMaxBytes = engine::online::kMaxAnswerBytes;  // larger: served empty

    // Looks at a freshly loaded text and returns a warning for the operator, or nothing. The
    // text is served either way: the warning only goes to the log.
    using Check = std::function<std::string(const std::string& text)>;

    TextFile(std::filesystem::path path, Trim trim, LogFn log, Check check = {});

    // The current text: empty when the file is absent, unreadable or too large.
    std::shared_ptr<const std::string> Read();

    const std::filesystem::path& path() const { return path_; }

  private:
    struct Stamp {  // what tells us the file changed without reading it
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        timespec mtime{};
        timespec ctime{};
        bool operator==(const Stamp& o) const;
    };
    Stamp Look() const;
    std::string Load(const Stamp& stamp) const;

    std::filesystem::path path_;
    Trim trim_;
    LogFn log_;
    Check check_;
    std::mutex mutex_;
    bool loaded_ = false;
    Stamp stamp_;
    std::shared_ptr<const std::string> text_;
};

// Removes a leading UTF-8 byte-order mark and the whitespace the trim mode names.
std::string NormaliseText(std::string text, TextFile::Trim trim);

// Checks for the files whose text the game reads as something more than text.
std::string CheckVersionText(const std::string& text);  // "1.3": digits, at most one dot
std::string CheckLinkText(const std::string& text);     // one http:// or https:// link
std::string CheckUtf8Text(const std::string& text);     // any text, as long as it is UTF-8

}  // namespace server
