// The drawing interface every screen goes through, and the plain types it speaks: pixel rectangles,
// colours, textures and laid-out text. Backends: SDL2 (a window, or an offscreen surface for
// headless screenshots) in sdl_renderer.hpp, and a recording null backend in null_renderer.hpp.
//
// Index:
//   PointF, RectF, SizeI          pixel geometry (origin top-left, Y down)
//   TextureId                     a texture owned by a renderer
//   Renderer                      frame, shapes, textures, clipping, text, screenshots
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/text_layout.hpp"
#include "engine/render/theme.hpp"

namespace engine::render {

using Colour = engine::ui::Colour;  // 8-bit RGBA, shared with the UI theme

struct PointF {
    float x = 0;
    float y = 0;
};

// Output pixels; x, y is the top-left corner and Y grows downwards (the UI flips its canvas).
struct RectF {
    float x = 0;
    float y = 0;
    float w = 0;
    float h = 0;
    float right() const { return x + w; }
    float bottom() const { return y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    RectF Intersect(const RectF& o) const;
    friend bool operator==(const RectF& a, const RectF& b) {
        return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
    }
};

struct SizeI {
    int w = 0;
    int h = 0;
};

using TextureId = std::uint32_t;  // 0 means "no texture"

enum class GradientDirection { Vertical, Horizontal };  // Vertical: `from` at the top

class Renderer {
  public:
    virtual ~Renderer() = default;

    // --- Frame -------------------------------------------------------------------------------
    virtual SizeI OutputSize() const = 0;       // drawable size in pixels
    virtual void BeginFrame(Colour clear) = 0;  // clears, resets the clip stack
    virtual void EndFrame() = 0;                // presents (window) or keeps (offscreen)

    // --- Shapes ------------------------------------------------------------------------------
    virtual void FillRect(const RectF& r, Colour c) = 0;
    virtual void FillRoundedRect(const RectF& r, float radius, Colour c) = 0;
    virtual void StrokeRoundedRect(const RectF& r, float radius, float width, Colour c) = 0;
    virtual void FillGradient(const RectF& r, Colour from, Colour to, GradientDirection d) = 0;
    virtual void FillCircle(PointF centre, float radius, Colour c) = 0;
    // A triangle fan: points[0] is the hub, each later pair of neighbours closes one triangle.
    virtual void FillFan(const std::vector<PointF>& points, Colour c) = 0;
    // An anti-aliased stroke `width` wide along the circle of `radius` around `centre`, from angle
    // `from` to `to` (turns clockwise from twelve o'clock, 0 ≤ from < to ≤ 1), with flat ends; its
    // colour goes evenly from `start` to `end` along the way.
    virtual void StrokeArc(PointF centre, float radius, float width, float from, float to, Colour start,
                           Colour end) = 0;

    // --- Textures ----------------------------------------------------------------------------
    // Pixels are RGBA bytes, row by row, `w * h * 4` of them. 0 when the texture cannot be made.
    virtual TextureId CreateTexture(int w, int h, const std::uint8_t* rgba) = 0;
    virtual TextureId LoadTexture(const std::filesystem::path& file) = 0;  // PNG/JPG; 0 on failure
    virtual void DestroyTexture(TextureId id) = 0;
    virtual SizeI TextureSize(TextureId id) const = 0;  // {0,0} when unknown
    // Draws the src part of the texture (the whole texture when src is empty) into dst, tinted.
    virtual void DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) = 0;
    // How many textures this renderer has made so far (a figure for drawing costs and tests).
    std::uint64_t TexturesCreated() const { return texturesCreated_; }
    // A number no other renderer of this process has had: a cache of one renderer's textures
    // keys them by it, since a new renderer may reuse a destroyed one's address.
    std::uint64_t Serial() const { return serial_; }

    // --- Clipping ----------------------------------------------------------------------------
    // Clips nest: a pushed rectangle is intersected with the one in force.
    virtual void PushClip(const RectF& r) = 0;
    virtual void PopClip() = 0;

    // --- Text --------------------------------------------------------------------------------
    // The metrics the layout uses; glyph sizes are output pixels, so lay out at the drawn size.
    virtual FontMetrics& Metrics() = 0;
    // Draws a layout with its box's top-left at `origin`. Runs without a colour of their own take
    // `colour`; every run's alpha is multiplied by colour's alpha.
    virtual void DrawText(const TextLayout& layout, PointF origin, Colour colour) = 0;

    // --- Screenshots -------------------------------------------------------------------------
    // Writes what the last frame drew as PNG. Returns an empty string or the reason it failed.
    virtual std::string SaveScreenshot(const std::filesystem::path& file) = 0;
    // The last frame's pixels as RGBA bytes (empty when the backend has none).
    virtual std::vector<std::uint8_t> ReadPixels() = 0;

  protected:
    std::uint64_t texturesCreated_ = 0;  // each backend counts the textures it makes

  private:
    static std::uint64_t NextSerial() {
        static std::uint64_t next = 0;
        return ++next;
    }
    const std::uint64_t serial_ = NextSerial();
};

}  // namespace engine::render
