// The game's one visual language: colours, font sizes and spacing in reference units of the
// 1080 x 1920 canvas. Scenes and prefabs name these values instead of repeating numbers. It sits
// in render, below the UI toolkit, because the renderer's rich text names its colours
// ("<color=red>"); the names are the UI's (engine::ui), as the widgets read them most.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::ui {

struct Colour {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
    friend bool operator==(Colour x, Colour y) {
        return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
    }
    Colour WithAlpha(float alpha) const {
        float v = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
        return {r, g, b, static_cast<std::uint8_t>(a * v + 0.5f)};
    }
};

constexpr Colour Hex(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
}

// "#RRGGBB", "#RRGGBBAA", "RRGGBB" or a theme colour name ("primary", "text", ...); nothing when
// the text is neither.
std::optional<Colour> ParseColour(std::string_view text);

namespace theme {
// Colours.
inline constexpr Colour backgroundTop = Hex(0x0B1020);
inline constexpr Colour backgroundBottom = Hex(0x121A33);
inline constexpr Colour card = Hex(0x18213D);
inline constexpr Colour cardBorder = Hex(0x2B3A66);
inline constexpr Colour popupCard = Hex(0x1E2A4D);
inline constexpr Colour dim = Hex(0x000000, 153);  // 60 % black behind popups
inline constexpr Colour primary = Hex(0x2F7BF5);
inline constexpr Colour primaryPressed = Hex(0x2461C4);
inline constexpr Colour disabled = Hex(0x3A4360);
inline constexpr Colour disabledText = Hex(0x8A93AD);
inline constexpr Colour secondary = Hex(0x26335C);
inline constexpr Colour text = Hex(0xEAF0FF);
inline constexpr Colour textSecondary = Hex(0x9AA7C7);
inline constexpr Colour working = Hex(0xB7D92C);
inline constexpr Colour resting = Hex(0xD99C2C);
inline constexpr Colour red = Hex(0xE53C3C);
inline constexpr Colour orange = Hex(0xE5942A);
inline constexpr Colour track = Hex(0x26335C);
inline constexpr Colour fill = Hex(0x3FC1FF);
inline constexpr Colour gain = Hex(0x7FE08A);  // production "+…/s"
inline constexpr Colour loss = Hex(0xFF8A8A);  // consumption "-…/s"

// The size rule for a phone. The 1 080-wide canvas is 390 CSS px wide on a typical phone held
// upright (1 CSS px = about 2.8 canvas px): no text is drawn smaller than 12 CSS px, and every
// control a finger presses has a touch area of at least 44 CSS px in its smaller side — grown
// around the control where the control is drawn smaller, never over a neighbour's.
inline constexpr int minTextSize = 34;      // 12 CSS px at 390 CSS px wide
inline constexpr float minTouchSize = 122;  // 44 CSS px at 390 CSS px wide

// Font sizes (none below minTextSize).
inline constexpr int titleSize = 52;
inline constexpr int windowTitleSize = 44;
inline constexpr int bodySize = 34;
inline constexpr int secondarySize = minTextSize;
inline constexpr int floatingTextSize = 36;
inline constexpr int buttonSize = 34;

// Shapes and spacing.
inline constexpr float grid = 8;
inline constexpr float cardPadding = 24;
inline constexpr float cardGap = 16;
inline constexpr float screenMargin = 32;
inline constexpr float radius = 16;
inline constexpr float borderWidth = 2;
inline constexpr float buttonMinHeight = 96;
inline constexpr float redDot = 28;
inline constexpr float topBarHeight = 120;
inline constexpr float navBarHeight = 150;
inline constexpr float popupWidth = 900;
inline constexpr float popupAnimation = 0.25f;

// Button tints multiply the target graphic's colour.
inline constexpr Colour tintNormal = Hex(0xFFFFFF);
inline constexpr Colour tintPressed = Hex(0xC8C8C8);
inline constexpr Colour tintDisabled = Hex(0x9A9A9A, 170);
}  // namespace theme

}  // namespace engine::ui
