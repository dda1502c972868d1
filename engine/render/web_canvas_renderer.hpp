// The browser backend: drawing on the page's 2D canvas, sized to the device's pixels (CSS size x
// devicePixelRatio, at most two a CSS pixel) so text stays crisp on phones. Text is drawn with the browser's
// own CJK fonts; the renderer is also the text metrics, measured once per character and size and then cached.
// Built only with emscripten; the drawing itself lives in small JavaScript snippets beside the C++.
//
// A frame's draws are recorded, not drawn at once: EndFrame compares them with the frame on the
// canvas and paints again only the rectangle around what changed (every recorded draw that
// touches it, in order, clipped to it). The browser rasterises a canvas on the page's main thread,
// so a press that changes a button repaints that button, not three million pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/renderer.hpp"

namespace engine::render {

class CanvasRenderer : public Renderer, public FontMetrics {
  public:
    // Binds the page's <canvas id="canvas">. Null with the reason when the page has none.
    static std::unique_ptr<CanvasRenderer> Create(std::string* error);
    ~CanvasRenderer() override;

    // The canvas's backing store has at most this many pixels a CSS pixel. After every changed
    // frame the browser hands the whole canvas to its compositor, a cost that grows with its
    // pixels however little changed: a phone's third device pixel a CSS pixel would cost 2.25
    // times the pixels of two, for a sharpness hardly seen at arm's length. The browser scales
    // the canvas up to the screen.
    static constexpr double kMostPixelsPerCssPixel = 2;

    // Follows the page: the canvas's backing store is set to its CSS size times devicePixelRatio
    // (at most kMostPixelsPerCssPixel). True when the size changed (the whole picture must be
    // drawn again).
    bool FitToPage();
    // Canvas pixels a CSS pixel, as the last FitToPage set them: what turns a place on the canvas
    // into a place on the page.
    double PixelsPerCssPixel() const { return cssScale_; }
    // The next frame paints the whole canvas (after anything else drew on it).
    void RepaintAll() { whole_ = true; }
    // Paints the frame on the canvas again from scratch and counts the pixels that come out plainly
    // other than they were: 0 when the partial repaints left the canvas as a whole one (a check).
    long RepaintCheck();
    // The share of the canvas the last frame painted (1 = all of it), for the figures.
    float LastPaintedShare() const { return painted_; }

    SizeI OutputSize() const override { return size_; }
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
    // Images decode in the background: the texture draws nothing and has no size until decoded.
    TextureId LoadTexture(const std::filesystem::path& file) override;
    void DestroyTexture(TextureId id) override;
    SizeI TextureSize(TextureId id) const override;
    void DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) override;

    void PushClip(const RectF& r) override;
    void PopClip() override;

    FontMetrics& Metrics() override { return *this; }
    void DrawText(const TextLayout& layout, PointF origin, Colour colour) override;

    // The canvas as a PNG: kept in the page under the file's name (window.giScreenshots), where a
    // driver reads it; there is no disk to write it to.
    std::string SaveScreenshot(const std::filesystem::path& file) override;
    std::vector<std::uint8_t> ReadPixels() override;

    // --- FontMetrics -------------------------------------------------------------------------
    float Advance(char32_t cp, int pixelSize, bool bold) override;
    float LineHeight(int pixelSize) override;
    float Ascent(int pixelSize) override;
    std::uint64_t FontId() const override { return 0x7765620000000001ull; }

  private:
    // One recorded draw, with the parameters the page's snippet takes and the rectangle of the
    // canvas it can touch (its anti-aliasing included, within the clip in force).
    struct Draw {
        enum Kind : std::uint8_t {
            Rect,
            Round,
            Stroke,
            Gradient,
            Circle,
            Fan,
            Arc,
            Texture,
            Text,
            Clip,
            Unclip
        };
        Kind kind = Rect;
        float f[9] = {};
        std::uint32_t c0 = 0, c1 = 0;
        int i0 = 0, i1 = 0;
        std::string text;
        std::vector<PointF> points;
        RectF bounds;
        bool operator==(const Draw& o) const;
    };
    void Record(Draw d, RectF bounds);
    // What differs between the recorded frame and the shown one, a rectangle per band of rows.
    void Changed(std::vector<RectF>& marks) const;
    void Paint(const RectF* within);  // plays the recorded frame onto the canvas, all or a part
    void SetFill(Colour c);
    bool Culled(const RectF& r) const;  // wholly outside the clip in force (or empty)
    struct LineMetrics {
        float lineHeight, ascent;
    };
    const LineMetrics& LineFor(int pixelSize);

    SizeI size_;
    // Changes are marked per band of about kBandHeight rows: band k covers rows_[k] to rows_[k + 1].
    static constexpr float kBandHeight = 120;
    std::vector<int> rows_;
    std::vector<RectF> marks_;  // what the frame repaints, a rectangle per band, then merged
    double cssScale_ = 1;
    std::vector<RectF> clips_;         // the clip stack, intersected, for culling
    std::uint32_t fill_ = 0;           // RGBA of the fill style in force; 0 = unknown
    std::vector<Draw> frame_, shown_;  // the frame being recorded, the one on the canvas
    Colour clear_{};
    bool whole_ = true;  // the next frame paints the whole canvas
    float painted_ = 1;
    std::unordered_map<std::uint64_t, float> advances_;
    std::unordered_map<int, LineMetrics> lines_;
    TextureId next_ = 1;
};

}  // namespace engine::render
