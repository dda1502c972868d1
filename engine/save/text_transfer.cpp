// The default text transfer: clipboard in memory, files in the data folder.
#include "engine/save/text_transfer.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "engine/platform/app_info.hpp"
#include "engine/platform/utf8_path.hpp"
#include "engine/save/save.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {
// A function-local static is built on the first call, so code running during static initialisation
// can use it too.
std::unique_ptr<TextTransfer>& Installed() {
    static std::unique_ptr<TextTransfer> transfer;
    return transfer;
}

// A ".." anywhere is refused, so "a..b.txt" fails just as "../b.txt" does.
bool PlainName(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}
}  // namespace

bool LocalTextTransfer::SetClipboardText(const std::string& text) {
    clipboard_ = text;
    return true;
}

// `done` runs before this returns, so the caller's state must be ready for the answer beforehand.
void LocalTextTransfer::GetClipboardText(std::function<void(std::string)> done) {
    done(clipboard_);
}

std::string LocalTextTransfer::OfferFile(const std::string& name, const std::string& text) {
    if (!PlainName(name)) return {};
    fs::path path = DataFolder() / engine::Utf8Path(name);
    try {
        // A failed write arrives as an exception and becomes the empty string that the interface
        // uses for "could not be offered".
        save::WriteFileAtomic(path, text);
    } catch (const std::exception&) {
        return {};
    }
    return path.string();
}

void LocalTextTransfer::PickFile(const std::string& name, size_t maxBytes,
                                 std::function<void(std::optional<std::string>)> done) {
    if (!PlainName(name)) return done(std::nullopt);
    fs::path path = DataFolder() / engine::Utf8Path(name);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return done(std::nullopt);
    auto size = fs::file_size(path, ec);
    if (ec) return done(std::nullopt);
    std::ifstream in(path, std::ios::binary);
    // One byte beyond the limit is enough to show an oversized file without loading it: with
    // maxBytes 100, a 5000-byte file yields 101 characters.
    std::string text(static_cast<size_t>(std::min<std::uintmax_t>(size, maxBytes + 1)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return done(std::nullopt);
    // Drops the zero padding if the file shrank after it was measured.
    text.resize(static_cast<size_t>(in.gcount()));
    done(std::move(text));  // over maxBytes: the caller sees it is too long
}

TextTransfer& Transfer() {
    if (!Installed()) Installed() = std::make_unique<LocalTextTransfer>();
    return *Installed();
}

// Destroys the previous service, so a reference kept from Transfer() must not outlive this call.
void SetTextTransfer(std::unique_ptr<TextTransfer> transfer) {
    Installed() = std::move(transfer);
}

}  // namespace engine
