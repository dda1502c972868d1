// Drawing the UI tree with a renderer: the canvas fitted into the output (letterboxed), each
// active object's graphics in tree order, clipped by the masks above them and faded by their
// CanvasGroups. Text is laid out at the drawn pixel size, through a shared layout cache.
#pragma once

#include <cstdint>

#include "engine/core/geometry.hpp"

namespace engine::render {
class Renderer;
class FontMetrics;
class TextLayoutCache;
}  // namespace engine::render

namespace engine::ui {

struct DrawContext {
    engine::render::Renderer& renderer;
    CanvasFit fit;
    Rect world;  // the object's canvas rectangle
    float alpha = 1;
    float scale = 1;  // the object's own scale into the canvas (its and its parents' localScale)
};

// Draws every root's UI into the renderer's output. Does not begin or end the frame.
void DrawUi(engine::render::Renderer& renderer);
// A fingerprint of everything DrawUi would draw (rectangles, colours, fills, texts, clips). Equal
// fingerprints draw the same picture, so a window can skip drawing and presenting unchanged frames.
std::uint64_t DrawSignature(const engine::render::Renderer& renderer);
// The fit of the reference canvas into the renderer's output. The canvas takes the output's shape
// (taller than 1920 on a screen taller than 9:16); when that changed, the UI is laid out again.
CanvasFit FitFor(const engine::render::Renderer& renderer);

// The font measurements Text uses for its preferred size (the renderer's once one exists; a
// fixed test font otherwise). The pointer must outlive its use; nullptr restores the test font.
void SetTextMetrics(engine::render::FontMetrics* metrics);
engine::render::FontMetrics& TextMetrics();
engine::render::TextLayoutCache& TextCache();

}  // namespace engine::ui
