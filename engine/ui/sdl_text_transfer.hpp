// The desktop window's text transfer: the SDL clipboard; files in the data folder as by default.
#pragma once

#include "engine/save/text_transfer.hpp"

namespace engine::ui {

class SdlTextTransfer : public LocalTextTransfer {
  public:
    bool SetClipboardText(const std::string& text) override;
    void GetClipboardText(std::function<void(std::string)> done) override;
};

}  // namespace engine::ui
