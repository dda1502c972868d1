// Colour parsing for scene files: hex texts and the theme's named colours.
#include "engine/render/theme.hpp"

#include <utility>

#include "engine/platform/hex_digit.hpp"

namespace engine::ui {

namespace {
// Resolves a colour text by looking through this fixed table of names first and reading it as hex
// digits only when no name matches; a theme colour without a row here cannot be asked for by name.
constexpr std::pair<std::string_view, Colour> kNamed[] = {
    {"backgroundTop", theme::backgroundTop},
    {"backgroundBottom", theme::backgroundBottom},
    {"card", theme::card},
    {"cardBorder", theme::cardBorder},
    {"popupCard", theme::popupCard},
    {"dim", theme::dim},
    {"primary", theme::primary},
    {"primaryPressed", theme::primaryPressed},
    {"disabled", theme::disabled},
    {"disabledText", theme::disabledText},
    {"secondary", theme::secondary},
    {"text", theme::text},
    {"textSecondary", theme::textSecondary},
    {"working", theme::working},
    {"resting", theme::resting},
    {"red", theme::red},
    {"orange", theme::orange},
    {"track", theme::track},
    {"fill", theme::fill},
    {"gain", theme::gain},
    {"loss", theme::loss},
    {"white", Hex(0xFFFFFF)},
    {"black", Hex(0x000000)},
    {"clear", Hex(0x000000, 0)},
};
}  // namespace

std::optional<Colour> ParseColour(std::string_view text) {
    // Names must match exactly, case included, and before any '#' is removed: "#red" misses here,
    // shrinks to "red" and fails the length test.
    for (const auto& [name, c] : kNamed)
        if (name == text) return c;
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // Either length is even, which keeps text[i + 1] in range and i / 2 at most 3.
    if (text.size() != 6 && text.size() != 8) return std::nullopt;
    // Alpha stays 255 when only six digits follow.
    std::uint8_t v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = HexValue(text[i]), lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "2F" gives 2 * 16 + 15 = 47.
        v[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return Colour{v[0], v[1], v[2], v[3]};
}

}  // namespace engine::ui
