// Reading the properties of UI components from their scene-file entries: a missing or wrongly
// typed property keeps the component's current value (the scene loader reports unknown shapes).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/render/theme.hpp"
#include "engine/ui/layout_math.hpp"

namespace engine::ui::props {

using Json = nlohmann::ordered_json;

template <class T>
void Read(const Json& p, const char* key, T& out) {
    auto it = p.find(key);
    if (it == p.end()) return;
    try {
        out = it->get<T>();
    } catch (const nlohmann::json::exception&) {
    }
}

inline void ReadColour(const Json& p, const char* key, Colour& out) {
    auto it = p.find(key);
    if (it == p.end() || !it->is_string()) return;
    if (auto c = ParseColour(it->get<std::string>())) out = *c;
}

inline void ReadColour(const Json& p, const char* key, std::optional<Colour>& out) {
    auto it = p.find(key);
    if (it == p.end() || !it->is_string()) return;
    out = ParseColour(it->get<std::string>());
}

// "UpperLeft" … "LowerRight"; nothing for any other text.
inline std::optional<Align> ParseAlign(const std::string& s) {
    static const char* names[] = {"UpperLeft",   "UpperCenter", "UpperRight",  "MiddleLeft", "MiddleCenter",
                                  "MiddleRight", "LowerLeft",   "LowerCenter", "LowerRight"};
    for (int i = 0; i < 9; ++i)
        if (s == names[i]) return static_cast<Align>(i);
    return std::nullopt;
}

}  // namespace engine::ui::props
