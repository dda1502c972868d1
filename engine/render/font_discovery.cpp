// Font candidates and the first one present on this machine.
#include "engine/render/font_discovery.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

namespace engine::render {

namespace fs = std::filesystem;

namespace {
// Builds an ordered list of font candidates and picks the first whose regular file is on disk.
// FontCandidates adds the GI_FONT and system entries without looking for them. FindCjkFont then
// tests each entry through IsFile, where a filesystem error counts as "not there" instead of
// throwing.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}
}  // namespace

std::vector<FontChoice> FontCandidates(const fs::path& shippedDir) {
    std::vector<FontChoice> out;
    if (const char* env = std::getenv("GI_FONT"); env && *env) {
        std::string v = env;
        FontFace f{v, 0, "GI_FONT"};
        // "file:index" where the part after the last ':' is a small number.
        if (auto colon = v.rfind(':'); colon != std::string::npos && colon + 1 < v.size()) {
            int idx = 0;
            auto [p, ec] = std::from_chars(v.data() + colon + 1, v.data() + v.size(), idx);
            // The digits must run to the end of the string and give 0 to 63; otherwise the whole
            // value stays the path. "/f/a.ttc:2" gives file "/f/a.ttc" and face 2, while
            // "/f/a.ttc:2x" is kept whole with face 0.
            if (ec == std::errc() && p == v.data() + v.size() && idx >= 0 && idx < 64) {
                f.file = v.substr(0, colon);
                f.index = idx;
            }
        }
        out.push_back({f, std::nullopt});
    }
    std::error_code ec;
    if (!shippedDir.empty() && fs::is_directory(shippedDir, ec)) {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(shippedDir, ec)) {
            auto ext = e.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(e.path());
        }
        // Directory iteration has no defined order, so sorting keeps the choice the same from run
        // to run.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) out.push_back({{f, 0, f.filename().string()}, std::nullopt});
    }
    // Face 2 of the Noto collections is Simplified Chinese (0 is Japanese).
    const fs::path noto = "/usr/share/fonts/opentype/noto";
    out.push_back({{noto / "NotoSansCJK-Regular.ttc", 2, "Noto Sans CJK SC"},
                   FontFace{noto / "NotoSansCJK-Bold.ttc", 2, "Noto Sans CJK SC Bold"}});
    out.push_back(
        {{"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc", 0, "WenQuanYi Micro Hei"}, std::nullopt});
    return out;
}

std::optional<FontChoice> FindCjkFont(const std::vector<FontChoice>& candidates, std::string* error) {
    std::string tried;
    for (const auto& c : candidates) {
        if (IsFile(c.regular.file)) {
            FontChoice found = c;
            // A missing bold file does not reject the candidate. The copy loses its bold face, and
            // bold is then synthesised from the regular one.
            if (found.bold && !IsFile(found.bold->file)) found.bold.reset();
            return found;
        }
        tried += (tried.empty() ? "" : "、") + c.regular.file.string();
    }
    // `error` is written only on failure; after a success it keeps its old content.
    if (error)
        *error =
            "找不到中文字体，请安装 fonts-noto-cjk 或 fonts-wqy-microhei，或用 GI_FONT "
            "指定字体文件（已查找：" +
            tried + "）";
    return std::nullopt;
}

}  // namespace engine::render
