// SDL clipboard behind the text transfer.
#include "engine/ui/sdl_text_transfer.hpp"

#include <SDL.h>

namespace engine::ui {

// Passes text to and from the SDL clipboard. Reading is synchronous: the callback runs before
// GetClipboardText returns, with an empty string if SDL gives null.
bool SdlTextTransfer::SetClipboardText(const std::string& text) {
    return SDL_SetClipboardText(text.c_str()) == 0;
}

void SdlTextTransfer::GetClipboardText(std::function<void(std::string)> done) {
    std::string text;
    if (char* got = SDL_GetClipboardText()) {
        text = got;
        SDL_free(got);
    }
    done(std::move(text));
}

}  // namespace engine::ui
