// A path from UTF-8 text whatever the platform's narrow encoding: the C++20 spelling of the
// deprecated std::filesystem::u8path. File names of the game (save files, exported texts) are
// Chinese, and the path must name those characters, not their bytes in some locale.
#pragma once

#include <filesystem>
#include <string_view>

namespace engine {

inline std::filesystem::path Utf8Path(std::string_view text) {
    return std::filesystem::path(
        std::u8string_view(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

}  // namespace engine
