// The browser's clipboard and files for the save export and import: the page's clipboard (the
// async Clipboard API, or a copy command where the page is not a secure context), a download, and
// a file chooser. Built only with emscripten.
#pragma once

#include "engine/save/text_transfer.hpp"

namespace engine::web {

class PageTextTransfer : public TextTransfer {
  public:
    bool SetClipboardText(const std::string& text) override;
    void GetClipboardText(std::function<void(std::string)> done) override;
    // Starts a download of `text` as `name`; returns what the player is told: where it went.
    std::string OfferFile(const std::string& name, const std::string& text) override;
    // Opens the page's file chooser; `name` is only what the chooser suggests (a .txt file).
    void PickFile(const std::string& name, size_t maxBytes,
                  std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace engine::web
