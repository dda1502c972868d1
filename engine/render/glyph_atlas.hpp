// Glyphs rasterised once by SDL2_ttf and packed into a few large textures, so a frame's text is
// one textured draw per atlas page instead of one surface per string. Also the FontMetrics of the
// SDL backend (advances are cached: the layout asks for them per character).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/font_discovery.hpp"
#include "engine/render/text_layout.hpp"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace engine::render {

class GlyphAtlas : public FontMetrics {
  public:
    struct Glyph {
        int page = -1;                   // -1: nothing to draw (a space)
        int x = 0, y = 0, w = 0, h = 0;  // the glyph's pixels in its page
        int left = 0;                    // from the pen position to the bitmap's left edge
        int top = 0;                     // from the baseline up to the bitmap's top edge
    };
    static constexpr int kPageSize = 1024;
    static constexpr int kMaxPages = 8;  // 32 MB; a full atlas starts over (glyphs come back on use)
    static constexpr int kMinSize = 4, kMaxSize = 400;  // pixel sizes outside are clamped

    // Opens nothing yet: fonts are opened per pixel size on first use.
    GlyphAtlas(SDL_Renderer* renderer, FontChoice font);
    ~GlyphAtlas() override;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Opens the regular face at one size to prove the file is a usable font; error otherwise.
    std::string Check();

    float Advance(char32_t cp, int pixelSize, bool bold) override;
    float LineHeight(int pixelSize) override;
    float Ascent(int pixelSize) override;
    std::uint64_t FontId() const override { return id_; }

    // The glyph's place in the atlas, rasterising it on first use, in colour `rgb` (0xRRGGBB).
    // Drawing a glyph white and tinting it is the usual way; software renderers blend a
    // pre-coloured glyph several times faster than a tinted one, so they ask for the colour.
    const Glyph& Get(char32_t cp, int pixelSize, bool bold, std::uint32_t rgb = 0xFFFFFF);
    SDL_Texture* PageTexture(int page) const { return pages_[page].texture; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    std::size_t glyphCount() const { return glyphs_.size(); }

  private:
    // One open font per face, resized on demand: opening a CJK collection costs milliseconds,
    // changing the size of an open one microseconds (and the atlas caches what it rasterised).
    struct Face {
        TTF_Font* font = nullptr;
        bool tried = false;
        int size = 0;
    };
    struct LineMetrics {
        float lineHeight, ascent;
    };
    struct Shelf {
        int y, h, x;
    };
    struct AtlasPage {
        SDL_Texture* texture = nullptr;
        std::vector<Shelf> shelves;
        int nextY = 0;
    };
    static int Clamp(int size);
    TTF_Font* FontFor(int pixelSize, bool bold);  // null when the face cannot be opened
    const LineMetrics& LineFor(int pixelSize);
    bool Place(int w, int h, int& page, int& x, int& y);

    SDL_Renderer* renderer_;
    FontChoice choice_;
    std::uint64_t id_;
    Face faces_[2];  // regular, bold
    std::map<int, LineMetrics> lines_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;  // key: cp | size << 21 | bold << 31...
    std::unordered_map<std::uint64_t, float> advances_;
    std::vector<AtlasPage> pages_;
};

}  // namespace engine::render
