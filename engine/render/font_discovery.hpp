// Finding the Chinese font at run time: a font file given in GI_FONT, a font shipped under
// assets/Resources/Fonts, Noto Sans CJK SC, then WenQuanYi Micro Hei. Nothing found is a start-up
// error with a message that says what to install, never a crash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace engine::render {

struct FontFace {
    std::filesystem::path file;
    int index = 0;  // face inside a .ttc collection
    std::string name;
};

struct FontChoice {
    FontFace regular;
    std::optional<FontFace> bold;  // none: bold is synthesised from the regular face
};

// The places looked at, in order of preference. `GI_FONT` may be "file" or "file:index";
// `shippedDir` is searched for .ttf/.otf/.ttc files (face 0) when it exists.
std::vector<FontChoice> FontCandidates(const std::filesystem::path& shippedDir = {});

// The first candidate whose files exist. On failure `error` says which files were tried.
std::optional<FontChoice> FindCjkFont(const std::vector<FontChoice>& candidates,
                                      std::string* error = nullptr);

}  // namespace engine::render
