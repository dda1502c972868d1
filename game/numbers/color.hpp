// A colour with components in 0..1 and the HTML hexadecimal colour parser of the game's texts.
#pragma once

#include <optional>
#include <string_view>

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// "#RGB", "#RGBA", "#RRGGBB" or "#RRGGBBAA" (either case); nothing for any other text.
std::optional<Color> ParseHtmlColor(std::string_view text);
