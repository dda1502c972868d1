// SDL2 drawing: window and offscreen targets, shapes from anti-aliased disc textures, atlas text,
// clipping and PNG screenshots through SDL2_image.
#include "engine/render/sdl_renderer.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine::render {

namespace {

// Draws shapes, textures and text through an SDL renderer that CreateWindow ties to a window and
// CreateOffscreen to a surface; Init then adds the glyph atlas. A pass starts in one of three
// ways: BeginFrame clears everything, BeginFrameIn repaints one area of the kept picture, and
// BeginNoting draws nothing but lists the calls in the form ChangedArea compares. Drawing calls
// first check ClippedOut, then give way to noting, and then reach SDL. The clip stack, partial_
// and noting_ decide the clip together, so SetClip has to follow a change to them.
SDL_Rect Snap(const RectF& r) {
    // The edges are rounded, not the size, so two rectangles that share an edge meet without a gap
    // or an overlap. The size can differ from the rounded one: x 0.6 with w 1.8 ends at 2.4, which
    // gives x 1 and a width of 1.
    int x0 = static_cast<int>(std::lround(r.x)), y0 = static_cast<int>(std::lround(r.y));
    int x1 = static_cast<int>(std::lround(r.right())), y1 = static_cast<int>(std::lround(r.bottom()));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

SDL_Vertex Vertex(float x, float y, Colour c) {
    return SDL_Vertex{{x, y}, {c.r, c.g, c.b, c.a}, {0, 0}};
}

constexpr int kMaxDisc = 512;  // bigger radii are drawn from the 512 disc, scaled

}  // namespace

// Proves a candidate by opening its regular face and closing it again; the bold file is not tried
// here. A face that does not open is struck from the list and the search runs again on the rest,
// so the loop ends after at most one round per candidate.
std::optional<FontChoice> SdlRenderer::DefaultFont(const std::filesystem::path& shippedDir,
                                                   std::string* error) {
    // A candidate that exists but does not open as a font (a damaged file, a wrong GI_FONT) is
    // passed over for the next one.
    if (!TTF_WasInit()) TTF_Init();
    std::vector<FontChoice> left = FontCandidates(shippedDir);
    std::string skipped;
    while (auto found = FindCjkFont(left, error)) {
        if (TTF_Font* f = TTF_OpenFontIndex(found->regular.file.c_str(), 12, found->regular.index)) {
            TTF_CloseFont(f);
            return found;
        }
        skipped += (skipped.empty() ? "" : "、") + found->regular.file.string();
        // The search must hit, since erasing end() is undefined; it relies on FindCjkFont handing
        // back one of the candidates it was given.
        left.erase(std::find_if(left.begin(), left.end(),
                                [&](const FontChoice& c) { return c.regular.file == found->regular.file; }));
    }
    // Added to the text the last FindCjkFont call left, so the message names the files that would
    // not open as well as those that were looked for.
    if (error && !skipped.empty()) *error += "；无法打开：" + skipped;
    return std::nullopt;
}

namespace {

// True for a GL renderer whose driver rasterises on the CPU (Mesa's llvmpipe and softpipe, as on a
// virtual display or a machine without a graphics driver).
bool RasterisesOnTheCpu(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // This and the other early exits answer false, so a renderer that cannot be identified is kept
    // rather than replaced.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
    if (std::strncmp(info.name, "opengl", 6) != 0) return false;  // "opengl", "opengles2"
    using GetString = const unsigned char* (*)(unsigned int);
    // Fetched through SDL, so this code needs no GL library at link time. glGetString answers for
    // the context current on this thread, which is why the check comes straight after the renderer
    // is created.
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    constexpr unsigned int kGlRenderer = 0x1F01;
    const unsigned char* name = getString(kGlRenderer);
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* cpu : {"llvmpipe", "softpipe", "Software Rasterizer"})
        if (text.find(cpu) != std::string::npos) return true;
    return false;
}

}  // namespace

// The object owns the window and the renderer from the moment they are made, so an early return
// lets the destructor release whatever exists so far. The steps depend on each other: video before
// the display query, the window before its renderer, and the renderer before Init, whose atlas
// needs it.
std::unique_ptr<SdlRenderer> SdlRenderer::CreateWindow(const WindowOptions& options, const FontChoice& font,
                                                       std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return std::unique_ptr<SdlRenderer>();
    };
    // The dummy and offscreen drivers would otherwise start EGL for a framebuffer nobody sees;
    // real displays keep SDL's own choice.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("无法初始化显示：") + SDL_GetError());
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());

    // Start as tall as 90 % of the usable screen allows, in the reference shape.
    int w = options.reference.w / 2, h = options.reference.h / 2;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // The tighter side sets the scale. With a reference of 1080 by 1920 and 1920 by 1040
        // usable, the height gives 936 / 1920 = 0.4875 and the width 1.6, so the window opens at
        // about 526 by 936.
        double s = std::min(usable.h * 0.9 / options.reference.h, usable.w * 0.9 / options.reference.w);
        w = std::max(1, int(options.reference.w * s)), h = std::max(1, int(options.reference.h * s));
    }
    // The minimum wins over the fit. Each side is raised separately, so on a small screen the
    // window can lose the reference shape or pass the 90 % mark.
    w = std::max(w, options.minimum.w);
    h = std::max(h, options.minimum.h);
    r->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                  SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!r->window_) return fail(std::string("无法创建窗口：") + SDL_GetError());
    SDL_SetWindowMinimumSize(r->window_, options.minimum.w, options.minimum.h);
    if (!options.forceSoftware) {
        Uint32 flags = SDL_RENDERER_ACCELERATED | (options.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
        r->renderer_ = SDL_CreateRenderer(r->window_, -1, flags);
        if (r->renderer_ && RasterisesOnTheCpu(r->renderer_)) {
            // No graphics processor behind the GL: SDL's own software renderer on the window's
            // framebuffer draws this UI with less work than the GL rasteriser spread over threads.
            SDL_DestroyRenderer(r->renderer_);
            // Null sends the code into the software branch below and keeps the destructor from
            // destroying the same renderer twice.
            r->renderer_ = nullptr;
        }
    }
    // Reached when software was asked for, when no accelerated renderer could be made, and when
    // the one made turned out to draw on the CPU.
    if (!r->renderer_) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // the window's own pixels, not a GL texture
        r->renderer_ = SDL_CreateRenderer(r->window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!r->renderer_) return fail(std::string("无法创建渲染器：") + SDL_GetError());
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(r->renderer_, &info) == 0) {
        // Read back because the creation flags are a request and the fallback uses other ones.
        // software_ later decides how EndFrame shows a partial frame, where StrokeArc puts its
        // vertices and how DrawText colours glyphs.
        r->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        r->software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    }
    if (!r->Init(font, error)) return nullptr;
    return r;
}

// Both sides are raised to at least 1, so an empty size still gives a surface. The one test on
// renderer_ covers a failed surface too, as no renderer is tried without one.
std::unique_ptr<SdlRenderer> SdlRenderer::CreateOffscreen(SizeI size, const FontChoice& font,
                                                          std::string* error) {
    std::unique_ptr<SdlRenderer> r(new SdlRenderer());
    r->surface_ = SDL_CreateRGBSurfaceWithFormat(0, std::max(1, size.w), std::max(1, size.h), 32,
                                                 SDL_PIXELFORMAT_ARGB8888);
    if (r->surface_) r->renderer_ = SDL_CreateSoftwareRenderer(r->surface_);
    if (!r->renderer_) {
        if (error) *error = std::string("无法创建离屏渲染器：") + SDL_GetError();
        return nullptr;
    }
    r->software_ = true;
    if (!r->Init(font, error)) return nullptr;
    return r;
}

// Needs renderer_ to exist, since the atlas draws with it. The atlas opens no font when
// constructed, so Check is what turns an unusable font file into an error here instead of at the
// first text.
bool SdlRenderer::Init(const FontChoice& font, std::string* error) {
    if (!TTF_WasInit() && TTF_Init() != 0) {
        if (error) *error = std::string("无法初始化字体库：") + TTF_GetError();
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    atlas_ = std::make_unique<GlyphAtlas>(renderer_, font);
    if (std::string why = atlas_->Check(); !why.empty()) {
        if (error) *error = why;
        return false;
    }
    return true;
}

// The order matters: textures, those of the atlas included, belong to the renderer and go before
// it, and the surface or window it draws into must outlive it. The tests for null let this run on
// an object whose creation stopped halfway.
SdlRenderer::~SdlRenderer() {
    atlas_.reset();
    for (auto& [k, t] : discs_) SDL_DestroyTexture(t);
    for (auto& [k, t] : textures_) SDL_DestroyTexture(t);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
    if (window_) SDL_DestroyWindow(window_);
}

SizeI SdlRenderer::OutputSize() const {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {w, h};
}

void SdlRenderer::BeginFrame(Colour clear) {
    // Cleared before SetClip, which would otherwise keep clipping to the area of an earlier
    // partial frame.
    partial_ = false;
    clips_.clear();
    SetClip();
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

// Starts a redraw of one area; the target must still hold the last picture, because nothing
// outside the area is repainted. The area is rounded once and kept, so the background fill, the
// clip and the update in EndFrame cover the same pixels.
void SdlRenderer::BeginFrameIn(Colour clear, const RectF& area) {
    partial_ = true;
    const SDL_Rect s = Snap(area);
    area_ = RectF{float(s.x), float(s.y), float(s.w), float(s.h)};
    clips_.clear();
    SetClip();
    if (ClippedOut()) return;
    // Without blending the background replaces the old pixels. Blended, a translucent clear colour
    // would let the last picture show through. SDL_RenderClear would not do here, as it ignores
    // the clip and wipes the whole target.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderFillRect(renderer_, &s);
}

// SDL queues drawing commands, so both branches without a present flush them: the partial one
// before the window's surface is sent out, the offscreen one so that the surface holds the
// finished picture.
void SdlRenderer::EndFrame() {
    if (window_ && partial_ && software_) {
        // The software renderer draws into the window's surface: only the redrawn area goes out.
        SDL_RenderFlush(renderer_);
        const SDL_Rect s = Snap(area_);
        if (s.w > 0 && s.h > 0) SDL_UpdateWindowSurfaceRects(window_, &s, 1);
    } else if (window_) {
        SDL_RenderPresent(renderer_);
    } else {
        SDL_RenderFlush(renderer_);
    }
}

// From here to EndNoting the drawing calls leave fingerprints instead of pixels. noting_ is set
// before SetClip so that SDL's own clip stays untouched, and the output size is taken once because
// ClipInForce needs it for the noted calls. Dropping partial_ makes the clips those of a whole
// frame; otherwise the last redrawn area would enter the fingerprints and equal frames would look
// different.
void SdlRenderer::BeginNoting() {
    noting_ = true;
    noted_.clear();
    notingSize_ = OutputSize();
    partial_ = false;
    clips_.clear();
    SetClip();
}

std::vector<NotedDraw> SdlRenderer::EndNoting() {
    // Switched off before SetClip, so this call reaches SDL again and lifts its clip. The list is
    // moved out, and BeginNoting clears what is left of it.
    noting_ = false;
    clips_.clear();
    SetClip();
    return std::move(noted_);
}

// The top of the stack was already cut to everything beneath it, so no walk down the stack is
// needed; without a pushed clip the redrawn area bounds the drawing, and failing that the whole
// output.
RectF SdlRenderer::ClipInForce() const {
    if (!clips_.empty()) return clips_.back();
    if (partial_) return area_;
    const SizeI out = noting_ ? notingSize_ : OutputSize();
    return RectF{0, 0, float(out.w), float(out.h)};
}

// True tells the caller that noting is on and it must not draw, even if the call fell outside the
// clip and was left out of the list.
bool SdlRenderer::Noted(std::uint64_t what, const RectF& touches) {
    if (!noting_) return false;
    const RectF clip = ClipInForce();
    DrawFingerprint f;
    // Hashing goes on from the caller's fingerprint and adds the clip, so the same shape under
    // another clip counts as a different call.
    f.h = what;
    f.Put(clip);
    // A pixel of margin for the snapping and anti-aliased edges of every shape.
    const RectF grown{touches.x - 2, touches.y - 2, touches.w + 4, touches.h + 4};
    // With x 10 and w 20 the noted range is 8 to 32, cut to the clip, so ChangedArea does not ask
    // for pixels the call could not reach.
    const RectF on = grown.Intersect(clip);
    if (!on.empty()) noted_.push_back({f.h, on});
    return true;
}

// --- Shapes ----------------------------------------------------------------------------------

void SdlRenderer::SetFill(Colour c) {
    // Opaque fills skip blending: the software renderer then fills rows like memset.
    SDL_SetRenderDrawBlendMode(renderer_, c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
}

namespace {
// The fingerprint of a call of `kind` with these parameters.
template <class... T>
std::uint64_t Fingerprint(int kind, const T&... parts) {
    // The parts are hashed as raw bytes in order, so a part must be a plain value without padding,
    // or equal calls could get different prints. The kind keeps calls with the same parameters
    // apart, which means a new drawing call needs a number not yet used by the others, including
    // those FillFan and DrawText put in by hand.
    DrawFingerprint f;
    f.Put(kind);
    (f.Put(parts), ...);
    return f.h;
}
}  // namespace

void SdlRenderer::FillRect(const RectF& r, Colour c) {
    if (ClippedOut() || c.a == 0) return;
    if (Noted(Fingerprint(1, r, c), r)) return;
    SDL_Rect s = Snap(r);
    // A thin rectangle can round away: x 10.1 with w 0.3 has both edges at 10 and draws nothing.
    if (s.w <= 0 || s.h <= 0) return;
    SetFill(c);
    SDL_RenderFillRect(renderer_, &s);
}

// Gives a white disc of the radius, or with `ring` above 0 just its outermost `ring` pixels, made
// on first use and then cached. A ring as thick as the radius has no hole and shares the filled
// disc. The texture stays owned by the cache, and a later call may empty it, so callers use the
// pointer at once and do not keep it.
SDL_Texture* SdlRenderer::Disc(int radius, int ring) {
    radius = std::clamp(radius, 1, kMaxDisc);
    ring = ring <= 0 || ring >= radius ? 0 : ring;
    auto key = std::make_pair(radius, ring);
    if (auto it = discs_.find(key); it != discs_.end()) return it->second;
    if (discs_.size() >= 256) {  // animated radii make new sizes; keep the cache bounded
        for (auto& [k, t] : discs_) SDL_DestroyTexture(t);
        discs_.clear();
    }
    int n = radius * 2;
    std::vector<std::uint32_t> px(std::size_t(n) * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double dx = x + 0.5 - radius, dy = y + 0.5 - radius;
            double d = std::sqrt(dx * dx + dy * dy);
            // Coverage falls from full to none over one pixel across the edge, measured from the
            // pixel's centre. For radius 10 a distance of 9.5 gives 1, 10 gives 0.5 and 10.5 gives
            // 0. The ring's inner edge does the same in reverse: with ring 2 it lies at 8, and 7.5
            // is already clear.
            double a = std::clamp(radius - d + 0.5, 0.0, 1.0);
            if (ring) a *= std::clamp(d - (radius - ring) + 0.5, 0.0, 1.0);
            auto alpha = static_cast<std::uint32_t>(std::lround(a * 255));
            // White texels with the coverage as alpha let one texture serve any colour, which the
            // callers set as colour and alpha modulation.
            px[std::size_t(y) * n + x] = (alpha << 24) | 0x00FFFFFFu;
        }
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, n, n);
    if (t) {
        SDL_UpdateTexture(t, nullptr, px.data(), n * 4);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    }
    discs_.emplace(key, t);
    return t;
}

// The four quarter discs of radius `radius` in the corners of s.
void SdlRenderer::Corners(const RectF& rf, int radius, int ring, Colour c) {
    SDL_Rect s = Snap(rf);
    SDL_Texture* t = Disc(radius, ring);
    if (!t) return;
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    // The quarters are cut from a texture 2R wide, so callers cap the radius at kMaxDisc first;
    // Disc would otherwise return a smaller texture than these rectangles assume. They also cap it
    // at half of each side, which keeps the quarters from overlapping.
    int R = radius;
    SDL_Rect src[4] = {{0, 0, R, R}, {R, 0, R, R}, {0, R, R, R}, {R, R, R, R}};
    SDL_Rect dst[4] = {{s.x, s.y, R, R},
                       {s.x + s.w - R, s.y, R, R},
                       {s.x, s.y + s.h - R, R, R},
                       {s.x + s.w - R, s.y + s.h - R, R, R}};
    for (int i = 0; i < 4; ++i) SDL_RenderCopy(renderer_, t, &src[i], &dst[i]);
}

void SdlRenderer::FillRoundedRect(const RectF& r, float radius, Colour c) {
    if (ClippedOut() || c.a == 0) return;
    if (Noted(Fingerprint(2, r, radius, c), r)) return;
    SDL_Rect s = Snap(r);
    // Half the shorter side is the limit, so radius 30 on 100 by 40 becomes 20. The middle band
    // then has no height and the shape is a pill.
    int R = std::min({static_cast<int>(std::lround(radius)), s.w / 2, s.h / 2, kMaxDisc});
    if (R <= 0) return FillRect(r, c);
    if (s.w <= 0 || s.h <= 0) return;
    Corners(r, R, 0, c);
    SetFill(c);
    // The bands and the corners do not overlap, since a translucent colour would come out darker
    // where it was laid twice. For 100 by 40 with R 10 they are 80 by 10, 100 by 20 and 80 by 10.
    SDL_Rect bands[3] = {{s.x + R, s.y, s.w - 2 * R, R},
                         {s.x, s.y + R, s.w, s.h - 2 * R},
                         {s.x + R, s.y + s.h - R, s.w - 2 * R, R}};
    for (const auto& b : bands)
        if (b.w > 0 && b.h > 0) SDL_RenderFillRect(renderer_, &b);
}

void SdlRenderer::StrokeRoundedRect(const RectF& r, float radius, float width, Colour c) {
    if (ClippedOut() || c.a == 0) return;
    if (Noted(Fingerprint(3, r, radius, width, c), r)) return;
    SDL_Rect s = Snap(r);
    int W = std::max(1, static_cast<int>(std::lround(width)));
    int R = std::min({static_cast<int>(std::lround(radius)), s.w / 2, s.h / 2, kMaxDisc});
    if (s.w <= 0 || s.h <= 0) return;
    SetFill(c);
    // Disc fills a ring that is as thick as its radius, so corners drawn this way would be solid
    // quarters instead of a stroke.
    if (R <= W) {  // square corners: four plain edges
        R = 0;
    } else {
        Corners(r, R, W, c);
        SetFill(c);
    }
    // The stroke lies wholly inside the rectangle. The side edges begin below the corner or the
    // top edge, whichever reaches further, so no pixel is blended twice: 100 by 40 with R 10 and W
    // 2 has sides 20 high, and with R 0 they are 36.
    SDL_Rect edges[4] = {{s.x + R, s.y, s.w - 2 * R, W},
                         {s.x + R, s.y + s.h - W, s.w - 2 * R, W},
                         {s.x, s.y + std::max(R, W), W, s.h - 2 * std::max(R, W)},
                         {s.x + s.w - W, s.y + std::max(R, W), W, s.h - 2 * std::max(R, W)}};
    for (const auto& e : edges)
        if (e.w > 0 && e.h > 0) SDL_RenderFillRect(renderer_, &e);
}

void SdlRenderer::FillGradient(const RectF& r, Colour from, Colour to, GradientDirection d) {
    if (ClippedOut()) return;
    if (Noted(Fingerprint(4, r, from, to, d), r)) return;
    SDL_Rect s = Snap(r);
    if (s.w <= 0 || s.h <= 0) return;
    // Bands of one 8-bit colour each: as exact as per-pixel interpolation, and each band is a
    // plain fill (interpolated triangles cost the software renderer ten times more).
    bool vertical = d == GradientDirection::Vertical;
    int n = vertical ? s.h : s.w;
    auto at = [&](int i) {
        // Dividing by n - 1 gives the first line exactly `from` and the last exactly `to`; a
        // single line takes `from`.
        float t = n > 1 ? float(i) / float(n - 1) : 0.f;
        auto mix = [t](std::uint8_t a, std::uint8_t b) {
            return static_cast<std::uint8_t>(std::lround(a + (float(b) - float(a)) * t));
        };
        return Colour{mix(from.r, to.r), mix(from.g, to.g), mix(from.b, to.b), mix(from.a, to.a)};
    };
    int start = 0;
    Colour band = at(0);
    // Runs one step past the end so that the last band is drawn too; the empty colour used there
    // is not painted. A channel going from 0 to 2 over 9 lines rounds to 0 0 1 1 1 1 2 2 2, which
    // makes three fills instead of nine.
    for (int i = 1; i <= n; ++i) {
        Colour c = i < n ? at(i) : Colour{};
        if (i < n && c == band) continue;
        SDL_Rect part = vertical ? SDL_Rect{s.x, s.y + start, s.w, i - start}
                                 : SDL_Rect{s.x + start, s.y, i - start, s.h};
        if (band.a) {
            SetFill(band);
            SDL_RenderFillRect(renderer_, &part);
        }
        start = i;
        band = c;
    }
}

void SdlRenderer::FillCircle(PointF centre, float radius, Colour c) {
    if (ClippedOut() || c.a == 0 || radius <= 0) return;
    if (Noted(Fingerprint(5, centre, radius, c),
              RectF{centre.x - radius - 1, centre.y - radius - 1, 2 * radius + 2, 2 * radius + 2}))
        return;
    // Centre and radius are rounded separately, so the circle sits on whole pixels and is at least
    // 2 across. Beyond kMaxDisc the texture is stretched: radius 800 draws the 1024 pixel disc
    // into a square of 1600.
    int R = std::max(1, static_cast<int>(std::lround(radius)));
    SDL_Texture* t = Disc(std::min(R, kMaxDisc), 0);
    if (!t) return;
    SDL_SetTextureColorMod(t, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(t, c.a);
    SDL_Rect dst{static_cast<int>(std::lround(centre.x)) - R, static_cast<int>(std::lround(centre.y)) - R,
                 2 * R, 2 * R};
    SDL_RenderCopy(renderer_, t, nullptr, &dst);
}

void SdlRenderer::FillFan(const std::vector<PointF>& points, Colour c) {
    if (ClippedOut() || points.size() < 3 || c.a == 0) return;
    // The number of points varies, so the fingerprint is built here point by point rather than by
    // Fingerprint, along with the box around them.
    if (noting_) {
        DrawFingerprint f;
        f.Put(6);
        f.Put(c);
        float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
        for (const PointF& p : points) {
            f.Put(p);
            x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
        }
        Noted(f.h, RectF{x0, y0, x1 - x0, y1 - y0});
        return;
    }
    std::vector<SDL_Vertex> verts;
    verts.reserve(points.size());
    for (auto p : points) verts.push_back(Vertex(p.x, p.y, c));
    std::vector<int> idx;
    idx.reserve((points.size() - 2) * 3);
    // Five points give the triangles 0 1 2, 0 2 3 and 0 3 4, which are the (5 - 2) * 3 = 9 indices
    // reserved.
    for (std::size_t i = 1; i + 1 < points.size(); ++i) {
        idx.push_back(0);
        idx.push_back(static_cast<int>(i));
        idx.push_back(static_cast<int>(i + 1));
    }
    // Geometry without a texture takes the renderer's draw blend mode, and an opaque SetFill
    // before this may have turned blending off, which would drop the vertices' alpha.
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

// Four rings of vertices along the arc: the stroke's inner and outer edges, each with a fringe a
// pixel wide whose outer side is transparent (the anti-aliasing), coloured along the way.
void SdlRenderer::StrokeArc(PointF centre, float radius, float width, float from, float to, Colour start,
                            Colour end) {
    from = std::clamp(from, 0.f, 1.f), to = std::clamp(to, 0.f, 1.f);
    if (ClippedOut() || !(to > from) || width <= 0 || radius <= 0 || (start.a == 0 && end.a == 0)) return;
    // The outermost vertices lie half a pixel beyond the stroke, so the noted square reaches past
    // its edge.
    const float reach = radius + width / 2 + 1;
    if (Noted(Fingerprint(9, centre, radius, width, from, to, start, end),
              RectF{centre.x - reach, centre.y - reach, 2 * reach, 2 * reach}))
        return;
    constexpr float kTurn = 6.28318530718f;
    const float inner = std::max(0.f, radius - width / 2), outer = radius + width / 2;
    // Radius 20 and width 6 put the edges at 17 and 23 and the rings at 16.5, 17.5, 22.5 and 23.5.
    // Alpha runs from 0 to full between the first two and back between the last two, so it is half
    // right on each edge.
    const float radii[4] = {std::max(0.f, inner - 0.5f), inner + 0.5f, outer - 0.5f, outer + 0.5f};
    // Chords stay within a sixteenth of a pixel of the circle: the step shrinks as the radius grows.
    const int steps =
        std::clamp(static_cast<int>(std::ceil((to - from) * kTurn * std::sqrt(outer * 2))), 2, 4096);
    // The software renderer samples a pixel at its corner, not its centre (measured): half a pixel
    // puts the arc where the other backends draw it.
    const float shift = software_ ? 0.5f : 0.f;
    // Strokes narrower than a pixel are drawn a pixel wide and fainter.
    const float cover = std::min(1.f, width);
    std::vector<SDL_Vertex> verts;
    verts.reserve(static_cast<std::size_t>(steps + 1) * 4);
    for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps, a = (from + (to - from) * t) * kTurn;
        // Angle 0 points up, because Y grows downwards: it gives (0, -1), and a quarter turn gives
        // (1, 0), to the right, so angles run clockwise.
        const float sx = std::sin(a), sy = -std::cos(a);
        auto mix = [t](std::uint8_t x, std::uint8_t y) {
            return static_cast<std::uint8_t>(std::lround(x + (y - x) * t));
        };
        const auto alpha = static_cast<std::uint8_t>(std::lround(mix(start.a, end.a) * cover));
        const Colour solid{mix(start.r, end.r), mix(start.g, end.g), mix(start.b, end.b), alpha};
        // The transparent side keeps the stroke's own colour, so only alpha changes across the
        // fringe; a black one would darken the edge.
        const Colour clear{solid.r, solid.g, solid.b, 0};
        for (int k = 0; k < 4; ++k)
            verts.push_back(Vertex(centre.x + sx * radii[k] + shift, centre.y + sy * radii[k] + shift,
                                   k == 0 || k == 3 ? clear : solid));
    }
    std::vector<int> idx;
    idx.reserve(static_cast<std::size_t>(steps) * 18);
    for (int i = 0; i < steps; ++i)
        for (int k = 0; k < 3; ++k) {
            // a and b are neighbouring rings at this step, c and d the same rings at the next, and
            // two triangles fill the space between. The first strip starts with 0 1 4 and 1 5 4.
            // Three strips of two triangles make the 18 indices reserved per step.
            const int a = i * 4 + k, b = a + 1, c = a + 4, d = a + 5;
            idx.insert(idx.end(), {a, b, c, b, d, c});
        }
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()), idx.data(),
                       static_cast<int>(idx.size()));
}

// --- Textures --------------------------------------------------------------------------------

TextureId SdlRenderer::CreateTexture(int w, int h, const std::uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return 0;
    SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!t) return 0;
    // SDL copies the pixels here, so the caller's buffer may go away after the call. RGBA32 means
    // the byte order R, G, B, A on any machine, which is what the interface promises.
    SDL_UpdateTexture(t, nullptr, rgba, w * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    textures_[next_] = t;
    ++texturesCreated_;
    // Ids count up and are not handed out again, so a stale one finds nothing instead of another
    // picture, and an id in a fingerprint keeps its meaning from frame to frame.
    return next_++;
}

TextureId SdlRenderer::LoadTexture(const std::filesystem::path& file) {
    SDL_Texture* t = IMG_LoadTexture(renderer_, file.c_str());
    if (!t) return 0;
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
    textures_[next_] = t;
    ++texturesCreated_;
    return next_++;
}

void SdlRenderer::DestroyTexture(TextureId id) {
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    SDL_DestroyTexture(it->second);
    textures_.erase(it);
}

SizeI SdlRenderer::TextureSize(TextureId id) const {
    auto it = textures_.find(id);
    if (it == textures_.end()) return {};
    int w = 0, h = 0;
    SDL_QueryTexture(it->second, nullptr, nullptr, &w, &h);
    return {w, h};
}

void SdlRenderer::DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) {
    if (ClippedOut() || tint.a == 0) return;
    if (Noted(Fingerprint(7, id, dst, src, tint), dst)) return;
    auto it = textures_.find(id);
    if (it == textures_.end()) return;
    // Modulation stays on the texture after a draw, so it is set again each time, or the last tint
    // would carry over.
    SDL_SetTextureColorMod(it->second, tint.r, tint.g, tint.b);
    SDL_SetTextureAlphaMod(it->second, tint.a);
    SDL_FRect d{dst.x, dst.y, dst.w, dst.h};
    SDL_Rect s = Snap(src);
    // The target keeps its fractions, unlike the shapes, so a picture can move by less than a
    // pixel; the source is rounded to whole texels.
    SDL_RenderCopyF(renderer_, it->second, src.empty() ? nullptr : &s, &d);
}

// --- Clipping --------------------------------------------------------------------------------

void SdlRenderer::SetClip() {
    if (clips_.empty() && !partial_) {
        clipEmpty_ = false;
        if (!noting_) SDL_RenderSetClipRect(renderer_, nullptr);
        return;
    }
    SDL_Rect s = Snap(clips_.empty() ? area_ : clips_.back());
    // An empty clip is just remembered: SDL keeps its former rectangle, so a drawing call has to
    // stop by itself before it reaches SDL.
    clipEmpty_ = s.w <= 0 || s.h <= 0;
    if (!clipEmpty_ && !noting_) SDL_RenderSetClipRect(renderer_, &s);
}

void SdlRenderer::PushClip(const RectF& r) {
    // The clip is stacked unrounded and snapped when handed to SDL, so nested clips do not add up
    // rounding errors.
    clips_.push_back(ClipInForce().Intersect(r));
    SetClip();
}

void SdlRenderer::PopClip() {
    // A pop without a push does nothing and leaves the area of a partial frame in force.
    if (clips_.empty()) return;
    clips_.pop_back();
    SetClip();
}

// --- Text ------------------------------------------------------------------------------------

void SdlRenderer::DrawText(const TextLayout& layout, PointF origin, Colour colour) {
    if (ClippedOut() || colour.a == 0) return;
    if (noting_) {
        // Each glyph with its place, size, face and colour; the pixels around the pen positions
        // with room for any glyph's ink (ascent, descent, overhang).
        DrawFingerprint f;
        f.Put(8);
        f.Put(origin);
        f.Put(colour);
        bool any = false;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const auto& g : layout.glyphs) {
            f.Put(g.codepoint);
            f.Put(g.x);
            f.Put(g.baseline);
            f.Put(g.size);
            f.Put(g.bold);
            f.Put(g.hasColour);
            f.Put(g.colour);
            const float s = static_cast<float>(g.size);
            // A size 20 glyph at pen position 0 with advance 20 and baseline 30 claims -20 to 40
            // across and -10 to 50 down, counted from the origin. The box comes from the layout
            // alone, so noting rasterises no glyphs.
            const float gx0 = origin.x + g.x - s, gx1 = origin.x + g.x + g.advance + s;
            const float gy0 = origin.y + g.baseline - 2 * s, gy1 = origin.y + g.baseline + s;
            if (!any) {
                x0 = gx0, y0 = gy0, x1 = gx1, y1 = gy1;
                any = true;
            } else {
                x0 = std::min(x0, gx0), y0 = std::min(y0, gy0), x1 = std::max(x1, gx1),
                y1 = std::max(y1, gy1);
            }
        }
        if (any) Noted(f.h, RectF{x0, y0, x1 - x0, y1 - y0});
        return;
    }
    SDL_Texture* lastPage = nullptr;
    Colour lastMod{0, 0, 0, 0};
    // The origin is rounded apart from the glyph offsets, so the gaps between glyphs stay the same
    // while a text slides by fractions of a pixel.
    long ox = std::lround(origin.x), oy = std::lround(origin.y);
    for (const auto& g : layout.glyphs) {
        Colour c = g.hasColour ? g.colour : colour;
        c.a = static_cast<std::uint8_t>((unsigned(c.a) * colour.a + 127) / 255);
        if (g.hasColour && colour.a == 255) c.a = g.colour.a;
        std::uint32_t rgb = (std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | c.b;
        // Software: glyphs rasterised in their colour, so only a fade modulates. Otherwise white
        // glyphs tinted by the GPU.
        const GlyphAtlas::Glyph& a = atlas_->Get(g.codepoint, g.size, g.bold, software_ ? rgb : 0xFFFFFF);
        if (a.page < 0) continue;
        SDL_Texture* page = atlas_->PageTexture(a.page);
        Colour mod = software_ ? Colour{255, 255, 255, c.a} : c;
        // Pages keep their modulation, so it is set when the page or the colour changes; the null
        // lastPage makes the first drawn glyph set it.
        if (page != lastPage || !(mod == lastMod)) {
            SDL_SetTextureColorMod(page, mod.r, mod.g, mod.b);
            SDL_SetTextureAlphaMod(page, mod.a);
            lastPage = page, lastMod = mod;
        }
        SDL_Rect src{a.x, a.y, a.w, a.h};
        // `top` counts upwards from the baseline and Y downwards, hence the minus: baseline 30 and
        // top 18 put the bitmap at 12. Source and target are the same size, so glyph pixels are
        // copied unscaled.
        SDL_Rect dst{int(ox + std::lround(g.x) + a.left), int(oy + std::lround(g.baseline) - a.top), a.w,
                     a.h};
        SDL_RenderCopy(renderer_, page, &src, &dst);
    }
}

// --- Screenshots -----------------------------------------------------------------------------

std::vector<std::uint8_t> SdlRenderer::ReadPixels() {
    SizeI s = OutputSize();
    std::vector<std::uint8_t> px(std::size_t(s.w) * s.h * 4);
    if (px.empty()) return px;
    SDL_RenderFlush(renderer_);
    SDL_RenderSetClipRect(renderer_, nullptr);
    // A failed read empties the buffer, which is how SaveScreenshot learns of it.
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, px.data(), s.w * 4) != 0) px.clear();
    // The clip was lifted for the read; this returns to the one in force, so drawing may go on in
    // the same frame.
    SetClip();
    return px;
}

std::string SdlRenderer::SaveScreenshot(const std::filesystem::path& file) {
    SizeI s = OutputSize();
    std::vector<std::uint8_t> px = ReadPixels();
    if (px.empty()) return std::string("无法读取画面：") + SDL_GetError();
    // The surface borrows the memory of px and does not copy it, so px has to live until the
    // surface is freed, and freeing the surface leaves px alone.
    SDL_Surface* surf =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), s.w, s.h, 32, s.w * 4, SDL_PIXELFORMAT_RGBA32);
    if (!surf) return SDL_GetError();
    int rc = IMG_SavePNG(surf, file.c_str());
    SDL_FreeSurface(surf);
    if (rc != 0) return "无法写入截图 " + file.string() + "：" + IMG_GetError();
    return {};
}

}  // namespace engine::render
