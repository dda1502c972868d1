// SDL events to UI input.
#include "engine/ui/sdl_input.hpp"

#include <SDL.h>

#include "engine/ui/event_system.hpp"

namespace engine::ui {

namespace {
// Translates SDL events into calls on the EventSystem singleton, with pointer positions converted
// to canvas space first. This variable keeps the latest pointer position between events, because
// the wheel case takes its position from here. Typed characters arrive as text events, while key
// events carry only editing keys and shortcuts; pasted text joins the typed path. Text events
// depend on SDL text input being on, which the callback installed by ConnectSdlTextInput switches.
Vec2 g_last{-1, -1};

// Scaling comes before the fit, which expects output pixels: at 2 pixels per point, window
// position (400, 300) enters it as (800, 600).
Vec2 ToCanvas(const CanvasFit& fit, float pixelsPerPoint, int x, int y) {
    return fit.ToCanvas({static_cast<float>(x) * pixelsPerPoint, static_cast<float>(y) * pixelsPerPoint});
}
}  // namespace

bool HandleSdlInput(const SDL_Event& e, SDL_Window*, const CanvasFit& fit, float pixelsPerPoint) {
    auto& es = EventSystem::Get();
    switch (e.type) {
        case SDL_MOUSEMOTION:
            g_last = ToCanvas(fit, pixelsPerPoint, e.motion.x, e.motion.y);
            es.PointerMove(g_last);
            return true;
        case SDL_MOUSEBUTTONDOWN:
            // Other buttons return false and leave g_last as it was.
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            g_last = ToCanvas(fit, pixelsPerPoint, e.button.x, e.button.y);
            es.PointerDown(g_last);
            return true;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            g_last = ToCanvas(fit, pixelsPerPoint, e.button.x, e.button.y);
            es.PointerUp(g_last);
            return true;
        case SDL_MOUSEWHEEL: {
            float dy = static_cast<float>(e.wheel.y), dx = static_cast<float>(e.wheel.x);
            // A flipped direction means SDL reports the deltas reversed, as with natural
            // scrolling; negating them gives the same sign on each setup.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dx = -dx;
                dy = -dy;
            }
            es.Wheel(g_last, {dx, dy});
            return true;
        }
        case SDL_TEXTINPUT:
            es.TextInput(e.text.text);
            return true;
        // SDL repeats this event while a key is held, and repeats are passed on, so holding
        // Backspace keeps deleting.
        case SDL_KEYDOWN: {
            using K = EventSystem::Key;
            switch (e.key.keysym.sym) {
                case SDLK_BACKSPACE:
                    es.KeyDown(K::Backspace);
                    return true;
                case SDLK_DELETE:
                    es.KeyDown(K::Delete);
                    return true;
                case SDLK_LEFT:
                    es.KeyDown(K::Left);
                    return true;
                case SDLK_RIGHT:
                    es.KeyDown(K::Right);
                    return true;
                case SDLK_HOME:
                    es.KeyDown(K::Home);
                    return true;
                case SDLK_END:
                    es.KeyDown(K::End);
                    return true;
                case SDLK_RETURN:
                case SDLK_KP_ENTER:
                    es.KeyDown(K::Enter);
                    return true;
                case SDLK_ESCAPE:
                // Android's back button arrives as SDLK_AC_BACK and acts as Escape.
                case SDLK_AC_BACK:
                    es.KeyDown(K::Escape);
                    return true;
                case SDLK_SPACE:
                    es.KeyDown(K::Space);
                    return true;
                case SDLK_1:
                case SDLK_2:
                case SDLK_3:
                case SDLK_4:
                case SDLK_5:
                case SDLK_6:
                case SDLK_7:
                case SDLK_8:
                    // Relies on the digit keys being consecutive in both enums: SDLK_4 - SDLK_1 is
                    // 3, three past Digit1. Reordering the Key enum would break this.
                    es.KeyDown(static_cast<K>(static_cast<int>(K::Digit1) + (e.key.keysym.sym - SDLK_1)));
                    return true;
                case SDLK_s:
                    // A plain S is not consumed here; its letter comes through SDL_TEXTINPUT.
                    // KMOD_CTRL matches either Ctrl key.
                    if (!(e.key.keysym.mod & KMOD_CTRL)) return false;
                    es.KeyDown(K::CtrlS);
                    return true;
                case SDLK_v:
                    if ((e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
                        if (char* clip = SDL_GetClipboardText()) {
                            es.TextInput(clip);
                            // SDL allocates the clipboard string and the caller must release it
                            // with SDL_free, after TextInput has read it.
                            SDL_free(clip);
                        }
                        return true;
                    }
                    return false;
                default:
                    return false;
            }
        }
        default:
            return false;
    }
}

void ConnectSdlTextInput() {
    SDL_StopTextInput();  // SDL starts with text input on; only a focused field wants it
    // The lambda captures nothing, so it can outlive this call. Assigning it replaces an earlier
    // handler.
    EventSystem::Get().onTextInputWanted = [](bool on) {
        if (on)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    };
}

}  // namespace engine::ui
