// Rasterising glyphs with SDL2_ttf and shelf-packing them into atlas pages.
#include "engine/render/glyph_atlas.hpp"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>

namespace engine::render {

namespace {
// Get answers from a cache keyed by character, size, weight and colour. On a miss it takes a sized
// font from FontFor, renders the glyph, crops it to its ink, asks Place for room and uploads the
// pixels to that page. Advances and line metrics have caches of their own that do not depend on
// the pages. The fonts are shared and resized in place, so a font pointer has the requested size
// only until the next FontFor call for the same face.
std::atomic<std::uint64_t> nextAtlasId{100};

// A code point up to 0x10FFFF fills the low 21 bits, and a size of at most 400 needs 9 more, so
// size and weight stay apart. Callers pass the size already clamped, which lets 400 and 500 share
// one entry.
std::uint64_t GlyphKey(char32_t cp, int size, bool bold) {
    return std::uint64_t(cp) | (std::uint64_t(size) << 21) | (std::uint64_t(bold) << 40);  // colour above
}

constexpr int kPad = 1;  // empty pixels around each glyph so linear filtering never bleeds
}  // namespace

GlyphAtlas::GlyphAtlas(SDL_Renderer* renderer, FontChoice font)
    : renderer_(renderer), choice_(std::move(font)), id_(nextAtlasId++) {
    if (!TTF_WasInit()) TTF_Init();
}

// The renderer is borrowed and has to outlive the atlas, because the page textures belong to it.
// SDL_ttf must also still be initialised here for the fonts to be closed.
GlyphAtlas::~GlyphAtlas() {
    for (auto& face : faces_)
        if (face.font) TTF_CloseFont(face.font);
    for (auto& p : pages_)
        if (p.texture) SDL_DestroyTexture(p.texture);
}

int GlyphAtlas::Clamp(int size) {
    return std::clamp(size, kMinSize, kMaxSize);
}

std::string GlyphAtlas::Check() {
    // The face opened here stays open and is resized for later text. A failure is remembered as
    // well, so calling Check again does not retry the file.
    if (!FontFor(34, false))
        return "无法打开字体 " + choice_.regular.file.string() + "（" + SDL_GetError() + "）";
    return {};
}

TTF_Font* GlyphAtlas::FontFor(int pixelSize, bool bold) {
    Face& f = faces_[bold ? 1 : 0];
    int size = Clamp(pixelSize);
    if (!f.tried) {
        // Set before opening, so a face that fails is not reopened for each character; from then
        // on FontFor returns null for it.
        f.tried = true;
        const FontFace& src = bold && choice_.bold ? *choice_.bold : choice_.regular;
        f.font = TTF_OpenFontIndex(src.file.c_str(), size, src.index);
        bool synthesise = bold && !choice_.bold;
        if (!f.font && bold && choice_.bold) {  // a broken bold file: synthesise from the regular one
            f.font = TTF_OpenFontIndex(choice_.regular.file.c_str(), size, choice_.regular.index);
            synthesise = true;
        }
        if (f.font) {
            if (synthesise) TTF_SetFontStyle(f.font, TTF_STYLE_BOLD);
            TTF_SetFontHinting(f.font, TTF_HINTING_LIGHT);
            f.size = size;
        }
    }
    // The size is recorded only when the change succeeds, so a failed resize is tried again on the
    // next call.
    if (f.font && f.size != size && TTF_SetFontSize(f.font, size) == 0) f.size = size;
    return f.font;
}

const GlyphAtlas::LineMetrics& GlyphAtlas::LineFor(int pixelSize) {
    int size = Clamp(pixelSize);
    if (auto it = lines_.find(size); it != lines_.end()) return it->second;
    LineMetrics m{size * 1.25f, float(size)};
    if (TTF_Font* f = FontFor(size, false)) m = {float(TTF_FontLineSkip(f)), float(TTF_FontAscent(f))};
    return lines_.emplace(size, m).first->second;
}

float GlyphAtlas::Advance(char32_t cp, int pixelSize, bool bold) {
    std::uint64_t key = GlyphKey(cp, Clamp(pixelSize), bold);
    if (auto it = advances_.find(key); it != advances_.end()) return it->second;
    int adv = Clamp(pixelSize) / 2;
    if (TTF_Font* f = FontFor(pixelSize, bold)) {
        int minx, maxx, miny, maxy;
        // A failed lookup falls back to half the size, the same estimate as with no font: 17
        // pixels at size 34.
        if (TTF_GlyphMetrics32(f, cp, &minx, &maxx, &miny, &maxy, &adv) != 0) adv = Clamp(pixelSize) / 2;
    }
    float a = static_cast<float>(adv);
    advances_.emplace(key, a);
    return a;
}

float GlyphAtlas::LineHeight(int pixelSize) {
    return LineFor(pixelSize).lineHeight;
}

float GlyphAtlas::Ascent(int pixelSize) {
    return LineFor(pixelSize).ascent;
}

// Finds a free w by h rectangle and returns its page and top left corner. Pages are tried in
// order, and a new shelf on an early page is preferred to an existing shelf on a later one. False
// means that the rectangle exceeds a page or that no texture could be created.
bool GlyphAtlas::Place(int w, int h, int& page, int& x, int& y) {
    if (w > kPageSize || h > kPageSize) return false;
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        AtlasPage& pg = pages_[p];
        for (auto& s : pg.shelves) {
            // A 40 pixel shelf takes heights from 30 to 40. Lower glyphs would waste too much of
            // it and go to another shelf.
            if (h <= s.h && h * 4 >= s.h * 3 && s.x + w <= kPageSize) {  // a shelf of about this height
                page = static_cast<int>(p), x = s.x, y = s.y;
                s.x += w;
                return true;
            }
        }
        if (pg.nextY + h <= kPageSize) {
            // The shelf's last field is its next free x, so it starts at the width of the glyph
            // just placed.
            pg.shelves.push_back({pg.nextY, h, w});
            page = static_cast<int>(p), x = 0, y = pg.nextY;
            pg.nextY += h;
            return true;
        }
    }
    if (static_cast<int>(pages_.size()) >= kMaxPages) {
        // Full (many sizes or colours): drop everything rasterised so far. SDL finishes queued
        // draws from a texture before destroying it, so the frame in progress is unharmed.
        for (auto& p : pages_) SDL_DestroyTexture(p.texture);
        pages_.clear();
        // Cached glyphs hold page numbers and positions, so they must go together with the pages.
        // References returned by earlier Get calls end here too.
        glyphs_.clear();
    }
    AtlasPage pg;
    pg.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, kPageSize,
                                   kPageSize);
    if (!pg.texture) return false;
    SDL_SetTextureBlendMode(pg.texture, SDL_BLENDMODE_BLEND);
    // Start transparent: only the glyph rectangles are uploaded later.
    std::vector<std::uint32_t> clear(std::size_t(kPageSize) * kPageSize, 0);
    SDL_UpdateTexture(pg.texture, nullptr, clear.data(), kPageSize * 4);
    pg.shelves.push_back({0, h, w});
    pg.nextY = h;
    pages_.push_back(std::move(pg));
    page = static_cast<int>(pages_.size()) - 1, x = 0, y = 0;
    return true;
}

const GlyphAtlas::Glyph& GlyphAtlas::Get(char32_t cp, int pixelSize, bool bold, std::uint32_t rgb) {
    int size = Clamp(pixelSize);
    rgb &= 0xFFFFFFu;
    std::uint64_t key = GlyphKey(cp, size, bold) | (std::uint64_t(rgb) << 41);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    Glyph g;
    TTF_Font* font = FontFor(size, bold);
    // Control characters, the space and the ideographic space U+3000 are not rendered. They are
    // cached with page -1, so asking again costs one lookup.
    SDL_Surface* raw = font && cp > 0x20 && cp != 0x3000
                           ? TTF_RenderGlyph32_Blended(
                                 font, cp, SDL_Color{Uint8(rgb >> 16), Uint8(rgb >> 8), Uint8(rgb), 255})
                           : nullptr;
    // The fixed 32-bit format lets the loops below read whole pixels with alpha in the top byte.
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ARGB8888, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (s) {
        // Crop to the inked pixels; the surface's top row is the font's ascent above the baseline.
        const auto* px = static_cast<const std::uint32_t*>(s->pixels);
        int pitch = s->pitch / 4;
        // The bounds start inverted, so x1 is still -1 after the scan when no pixel has any alpha.
        int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
        for (int yy = 0; yy < s->h; ++yy)
            for (int xx = 0; xx < s->w; ++xx)
                if (px[yy * pitch + xx] >> 24) {
                    x0 = std::min(x0, xx), x1 = std::max(x1, xx);
                    y0 = std::min(y0, yy), y1 = std::max(y1, yy);
                }
        if (x1 >= 0) {
            int w = x1 - x0 + 1, h = y1 - y0 + 1;
            int page, ax, ay;
            // The request includes the padding on both sides: ink in columns 3 to 12 is 10 wide
            // and takes 12. The stored glyph rectangle leaves the padding out.
            if (Place(w + 2 * kPad, h + 2 * kPad, page, ax, ay)) {
                // Straight (not premultiplied) colour with the coverage in alpha.
                std::vector<std::uint32_t> buf(std::size_t(w + 2 * kPad) * (h + 2 * kPad), 0);
                for (int yy = 0; yy < h; ++yy)
                    for (int xx = 0; xx < w; ++xx)
                        buf[(yy + kPad) * (w + 2 * kPad) + xx + kPad] =
                            (px[(y0 + yy) * pitch + x0 + xx] & 0xFF000000u) | rgb;
                SDL_Rect dst{ax, ay, w + 2 * kPad, h + 2 * kPad};
                SDL_UpdateTexture(pages_[page].texture, &dst, buf.data(), (w + 2 * kPad) * 4);
                g.page = page;
                g.x = ax + kPad, g.y = ay + kPad, g.w = w, g.h = h;
                g.left = x0;
                // With an ascent of 30 and the first inked row at 8, the top edge lies 22 pixels
                // above the baseline. Place does not touch the fonts, so this one still has the
                // size it was rendered at.
                g.top = TTF_FontAscent(font) - y0;
            }
        }
        SDL_FreeSurface(s);
    }
    return glyphs_.emplace(key, g).first->second;
}

}  // namespace engine::render
