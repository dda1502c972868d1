// The SDL2 backend: a resizable window with SDL_Renderer (accelerated when it works, software
// otherwise), or an offscreen software surface for headless runs and screenshots. Text goes
// through the glyph atlas; rounded corners and circles are cached anti-aliased discs.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/changed_area.hpp"
#include "engine/render/font_discovery.hpp"
#include "engine/render/glyph_atlas.hpp"
#include "engine/render/renderer.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;
union SDL_Event;

namespace engine::render {

struct WindowOptions {
    std::string title = "银河放置";
    SizeI reference{1080, 1920};  // the shape the window starts with, fitted to the screen
    // The smallest window: the game's smallest text (34 units of the 1080-wide canvas) still
    // draws 12 px high there, as on a 390-wide phone; smaller, nothing would be readable.
    SizeI minimum{390, 694};
    bool vsync = true;
    bool forceSoftware = false;
};

class SdlRenderer : public Renderer {
  public:
    // Initialises SDL's video and opens the window. Null with the reason in `error` on failure
    // (no display, no usable font, ...).
    static std::unique_ptr<SdlRenderer> CreateWindow(const WindowOptions& options, const FontChoice& font,
                                                     std::string* error);
    // A software renderer drawing into a w x h surface; needs no display.
    static std::unique_ptr<SdlRenderer> CreateOffscreen(SizeI size, const FontChoice& font,
                                                        std::string* error);
    // The first of FontCandidates(shippedDir) that exists and opens as a font, or an error.
    static std::optional<FontChoice> DefaultFont(const std::filesystem::path& shippedDir, std::string* error);
    ~SdlRenderer() override;

    SizeI OutputSize() const override;
    void BeginFrame(Colour clear) override;
    void EndFrame() override;

    void FillRect(const RectF& r, Colour c) override;
    void FillRoundedRect(const RectF& r, float radius, Colour c) override;
    void StrokeRoundedRect(const RectF& r, float radius, float width, Colour c) override;
    void FillGradient(const RectF& r, Colour from, Colour to, GradientDirection d) override;
    void FillCircle(PointF centre, float radius, Colour c) override;
    void FillFan(const std::vector<PointF>& points, Colour c) override;
    void StrokeArc(PointF centre, float radius, float width, float from, float to, Colour start,
                   Colour end) override;

    TextureId CreateTexture(int w, int h, const std::uint8_t* rgba) override;
    TextureId LoadTexture(const std::filesystem::path& file) override;
    void DestroyTexture(TextureId id) override;
    SizeI TextureSize(TextureId id) const override;
    void DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) override;

    void PushClip(const RectF& r) override;
    void PopClip() override;

    FontMetrics& Metrics() override { return *atlas_; }
    void DrawText(const TextLayout& layout, PointF origin, Colour colour) override;

    // Offscreen: the surface as last drawn. Window: the frame being drawn, so call it before EndFrame.
    std::string SaveScreenshot(const std::filesystem::path& file) override;
    std::vector<std::uint8_t> ReadPixels() override;

    // --- Redrawing only what changed ------------------------------------------------------------
    // True when the picture stays from one frame to the next (software drawing into the window's
    // or the offscreen surface), so a frame may redraw part of it.
    bool KeepsPicture() const { return software_; }
    // Between these two the draw calls draw nothing: each is noted with a fingerprint of what it
    // would draw (its parameters and the clip in force) and the pixels it may touch, in order.
    void BeginNoting();
    std::vector<NotedDraw> EndNoting();
    // A frame that redraws only `area` of the kept picture: cleared there, every draw clipped to
    // it. EndFrame presents that area alone (a window), and the next BeginFrame draws all again.
    void BeginFrameIn(Colour clear, const RectF& area);

    // --- SDL specifics -----------------------------------------------------------------------
    SDL_Window* window() const { return window_; }  // null offscreen
    bool offscreen() const { return window_ == nullptr; }
    bool vsync() const { return vsync_; }
    bool software() const { return software_; }
    GlyphAtlas& atlas() { return *atlas_; }

  private:
    SdlRenderer() = default;
    bool Init(const FontChoice& font, std::string* error);
    void SetClip();
    void SetFill(Colour c);
    RectF ClipInForce() const;
    // Notes a draw call while noting (its fingerprint so far in `what`): true when it was noted and
    // must draw nothing.
    bool Noted(std::uint64_t what, const RectF& touches);
    bool ClippedOut() const { return clipEmpty_; }
    // An anti-aliased white disc of radius r (or a ring of that radius and `ring` thickness).
    SDL_Texture* Disc(int radius, int ring);
    void Corners(const RectF& r, int radius, int ring, Colour c);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Surface* surface_ = nullptr;  // offscreen target
    bool vsync_ = false, software_ = false;
    std::unique_ptr<GlyphAtlas> atlas_;
    std::vector<RectF> clips_;
    bool clipEmpty_ = false;
    bool noting_ = false;
    std::vector<NotedDraw> noted_;
    SizeI notingSize_;
    bool partial_ = false;  // this frame redraws area_ alone
    RectF area_;
    std::map<std::pair<int, int>, SDL_Texture*> discs_;
    std::map<TextureId, SDL_Texture*> textures_;
    TextureId next_ = 1;
};

}  // namespace engine::render
