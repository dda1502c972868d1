// Window events to UI input: mouse buttons at window pixels land on the canvas through the
// letterbox fit (and the high-DPI factor), the wheel scrolls where the pointer is, keys and text
// reach the focused field.
#include <SDL.h>

#include <cstdio>

#include "engine/ui/sdl_input.hpp"
#include "ui_fixture.hpp"

using namespace uitest;

namespace {
SDL_Event Mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
    }
    return e;
}
SDL_Event Key(SDL_Keycode k) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = k;
    return e;
}
}  // namespace

TEST_F(UiWorld, WindowEventsBecomeCanvasInput) {
    int clicks = 0;
    MakeButton("Button_升级", canvas, {0, 1720, 200, 200}, &clicks);  // the canvas's top-left corner
    // A 1000 x 960 output: the canvas is drawn at half size, 230 pixels in from the left.
    const ui::CanvasFit fit = ui::CanvasFit::For(1000, 960);
    auto& es = ui::EventSystem::Get();
    struct Case {
        int x, y;
        float pixelsPerPoint;
        Uint8 button;
        int clicks;
    };
    const Case cases[] = {
        {280, 50, 1, SDL_BUTTON_LEFT, 1},   // inside the button
        {200, 50, 1, SDL_BUTTON_LEFT, 0},   // in the bar left of the canvas
        {140, 25, 2, SDL_BUTTON_LEFT, 1},   // a high-DPI window: points are half the pixels
        {280, 50, 1, SDL_BUTTON_RIGHT, 0},  // only the primary button clicks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        clicks = 0;
        SDL_Event down = Mouse(SDL_MOUSEBUTTONDOWN, c.x, c.y, c.button),
                  up = Mouse(SDL_MOUSEBUTTONUP, c.x, c.y, c.button);
        ui::HandleSdlInput(down, nullptr, fit, c.pixelsPerPoint);
        ui::HandleSdlInput(up, nullptr, fit, c.pixelsPerPoint);
        es.Dispatch();
        EXPECT_EQ(clicks, c.clicks);
    }

    // Text and editing keys go to the focused field; Esc with no field focused to the hook.
    GameObject* go = MakeImage("InputField_兑换码", canvas, {0, 0, 1080, 200});
    Make("Text", go, {0, 0, 1080, 200})->AddComponent<ui::Text>();
    auto* field = go->AddComponent<ui::InputField>();
    TapCentre(go);
    ASSERT_TRUE(field->focused());
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof text.text.text, "%s", "银河88");
    EXPECT_TRUE(ui::HandleSdlInput(text, nullptr, fit, 1));
    EXPECT_TRUE(ui::HandleSdlInput(Key(SDLK_BACKSPACE), nullptr, fit, 1));
    EXPECT_TRUE(ui::HandleSdlInput(Key(SDLK_RETURN), nullptr, fit, 1));
    EXPECT_FALSE(ui::HandleSdlInput(Key(SDLK_F5), nullptr, fit, 1));
    es.Dispatch();
    EXPECT_EQ(field->text(), "银河8");
    EXPECT_FALSE(field->focused());
    int escapes = 0;
    es.escapeHandler = [&] { return ++escapes > 0; };
    ui::HandleSdlInput(Key(SDLK_ESCAPE), nullptr, fit, 1);
    ui::HandleSdlInput(Key(SDLK_AC_BACK), nullptr, fit, 1);  // the phone's back key
    es.Dispatch();
    EXPECT_EQ(escapes, 2);
}
