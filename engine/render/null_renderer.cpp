// The recording null backend.
#include "engine/render/null_renderer.hpp"

#include <algorithm>
#include <cfloat>

namespace engine::render {

// Turns drawing calls into DrawCommand records and touches no pixels. The calls end in Record,
// which stamps them with the clip on top of the stack, while textures are just sizes in a map
// under ids that count up from 1, with 0 for failure. BeginFrame empties the commands and the clip
// stack together, so a frame's records have to be read before the next one starts.
void NullRenderer::BeginFrame(Colour) {
    commands_.clear();
    clips_.clear();
}

RectF NullRenderer::CurrentClip() const {
    return clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
}

void NullRenderer::Record(DrawCommand::Kind k, const RectF& r, Colour c, std::string text, TextureId t) {
    commands_.push_back(DrawCommand{k, r, c, std::move(text), t, CurrentClip()});
}

// Records the bounding box of the points; fewer than three enclose no triangle and leave no
// record.
void NullRenderer::FillFan(const std::vector<PointF>& points, Colour c) {
    if (points.size() < 3) return;
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (auto p : points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    Record(DrawCommand::Fan, {x0, y0, x1 - x0, y1 - y0}, c);
}

TextureId NullRenderer::CreateTexture(int w, int h, const std::uint8_t* rgba) {
    if (w <= 0 || h <= 0 || !rgba) return 0;
    textures_[next_] = {w, h};
    ++texturesCreated_;
    return next_++;
}

TextureId NullRenderer::LoadTexture(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    textures_[next_] = {1, 1};  // the null backend does not decode images
    return next_++;
}

SizeI NullRenderer::TextureSize(TextureId id) const {
    auto it = textures_.find(id);
    return it == textures_.end() ? SizeI{} : it->second;
}

void NullRenderer::DrawTexture(TextureId id, const RectF& dst, const RectF&, Colour tint) {
    if (!textures_.count(id)) return;
    Record(DrawCommand::Texture, dst, tint, {}, id);
}

void NullRenderer::PushClip(const RectF& r) {
    // Stored already cut to the clip below it, so the top alone is the clip in force and a pop
    // brings the outer one back.
    clips_.push_back(CurrentClip().Intersect(r));
}

void NullRenderer::PopClip() {
    if (!clips_.empty()) clips_.pop_back();
}

void NullRenderer::DrawText(const TextLayout& layout, PointF origin, Colour colour) {
    if (layout.glyphs.empty()) return;
    std::string text;
    float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
    for (const auto& line : layout.lines) {
        for (std::size_t k = line.first; k < line.first + line.count; ++k) {
            const auto& g = layout.glyphs[k];
            AppendUtf8(text, g.codepoint);
            x0 = std::min(x0, g.x), x1 = std::max(x1, g.x + g.advance);
        }
        // An empty line still has a top and a height but draws nothing, so it does not stretch the
        // box.
        if (line.count) y0 = std::min(y0, line.top), y1 = std::max(y1, line.top + line.height);
        // A break goes between lines and not after the last: "ab" over "c" is recorded as ab,
        // newline, c.
        if (&line != &layout.lines.back()) text += '\n';
    }
    Record(DrawCommand::Text, {origin.x + x0, origin.y + y0, x1 - x0, y1 - y0}, colour, std::move(text));
}

std::string NullRenderer::SaveScreenshot(const std::filesystem::path&) {
    return "the null renderer keeps no pixels";
}

}  // namespace engine::render
