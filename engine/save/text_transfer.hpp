// Handing the player a text and taking one back: the system clipboard, and a file the player can
// keep or pick. The game's save export and import go through it. Each platform installs its own:
//   - the default (`LocalTextTransfer`): clipboard in memory (headless runs, scripts, tests), files
//     in the data folder;
//   - the desktop window (`engine/ui/sdl_text_transfer.hpp`): the SDL clipboard, files in the data
//     folder;
//   - the browser: the page's clipboard, a download, and a file chooser.
// Every call is made and answered on the main thread; the answers take callbacks because a
// browser answers later.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {

class TextTransfer {
  public:
    virtual ~TextTransfer() = default;
    // Puts `text` on the clipboard; false when the platform refused.
    virtual bool SetClipboardText(const std::string& text) = 0;
    // The clipboard's text, empty when it holds none.
    virtual void GetClipboardText(std::function<void(std::string text)> done) = 0;
    // Offers `text` as a file named `name` (a plain name). Returns where the player finds it (a
    // path, or what the browser did), empty when it could not be offered.
    virtual std::string OfferFile(const std::string& name, const std::string& text) = 0;
    // A file's text: the one the player picks, or on the desktop `name` in the data folder.
    // Nothing when there is none or it cannot be read. At most `maxBytes` are accepted.
    virtual void PickFile(const std::string& name, size_t maxBytes,
                          std::function<void(std::optional<std::string> text)> done) = 0;
};

// Clipboard in memory, files in the data folder.
class LocalTextTransfer : public TextTransfer {
  public:
    bool SetClipboardText(const std::string& text) override;
    void GetClipboardText(std::function<void(std::string)> done) override;
    std::string OfferFile(const std::string& name, const std::string& text) override;
    void PickFile(const std::string& name, size_t maxBytes,
                  std::function<void(std::optional<std::string>)> done) override;

  private:
    std::string clipboard_;
};

// The installed service (a LocalTextTransfer until a platform installs its own); null restores it.
TextTransfer& Transfer();
void SetTextTransfer(std::unique_ptr<TextTransfer> transfer);

}  // namespace engine
