// A renderer that draws nothing and remembers what it was asked to draw, for tests and for runs
// that need layout but no pixels. Text is measured with FixedMetrics.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/render/renderer.hpp"

namespace engine::render {

struct DrawCommand {
    enum Kind { Rect, RoundedRect, Stroke, Gradient, Circle, Fan, Arc, Texture, Text } kind;
    RectF rect;  // the shape's bounds (text: the union of its glyph boxes)
    Colour colour{};
    std::string text;  // Text: the drawn characters as UTF-8
    TextureId texture = 0;
    RectF clip;  // the clip in force (the whole output when none)
};

class NullRenderer : public Renderer {
  public:
    explicit NullRenderer(SizeI size = {1080, 1920}) : size_(size) {}

    SizeI OutputSize() const override { return size_; }
    void SetOutputSize(SizeI s) { size_ = s; }
    void BeginFrame(Colour clear) override;
    void EndFrame() override { ++frames_; }

    void FillRect(const RectF& r, Colour c) override { Record(DrawCommand::Rect, r, c); }
    void FillRoundedRect(const RectF& r, float, Colour c) override { Record(DrawCommand::RoundedRect, r, c); }
    void StrokeRoundedRect(const RectF& r, float, float, Colour c) override {
        Record(DrawCommand::Stroke, r, c);
    }
    void FillGradient(const RectF& r, Colour from, Colour, GradientDirection) override {
        Record(DrawCommand::Gradient, r, from);
    }
    void FillCircle(PointF p, float radius, Colour c) override {
        Record(DrawCommand::Circle, {p.x - radius, p.y - radius, 2 * radius, 2 * radius}, c);
    }
    void FillFan(const std::vector<PointF>& points, Colour c) override;
    void StrokeArc(PointF centre, float radius, float width, float, float, Colour start, Colour) override {
        const float r = radius + width / 2;
        Record(DrawCommand::Arc, {centre.x - r, centre.y - r, 2 * r, 2 * r}, start);
    }

    TextureId CreateTexture(int w, int h, const std::uint8_t* rgba) override;
    TextureId LoadTexture(const std::filesystem::path& file) override;
    void DestroyTexture(TextureId id) override { textures_.erase(id); }
    SizeI TextureSize(TextureId id) const override;
    void DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) override;

    void PushClip(const RectF& r) override;
    void PopClip() override;

    FontMetrics& Metrics() override { return metrics_; }
    void DrawText(const TextLayout& layout, PointF origin, Colour colour) override;

    std::string SaveScreenshot(const std::filesystem::path& file) override;
    std::vector<std::uint8_t> ReadPixels() override { return {}; }

    // What the current frame drew, in order; cleared by BeginFrame.
    const std::vector<DrawCommand>& commands() const { return commands_; }
    int frames() const { return frames_; }  // EndFrame calls so far
    std::size_t clipDepth() const { return clips_.size(); }
    RectF CurrentClip() const;

  private:
    void Record(DrawCommand::Kind k, const RectF& r, Colour c, std::string text = {}, TextureId t = 0);
    SizeI size_;
    FixedMetrics metrics_;
    std::vector<DrawCommand> commands_;
    std::vector<RectF> clips_;
    std::map<TextureId, SizeI> textures_;
    TextureId next_ = 1;
    int frames_ = 0;
};

}  // namespace engine::render
