// Drawing of the UI tree: shapes, sprites, fills and texts in canvas order.
#include "engine/ui/ui_draw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "engine/assets/assets.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/log.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/text_layout.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_tree.hpp"
#include "engine/ui/widgets.hpp"

namespace engine::ui {

namespace rd = engine::render;

namespace {

rd::FontMetrics* g_metrics = nullptr;

// The focused field's caret blinks: half a second on, half off.
bool CaretVisible() {
    return std::fmod(engine::Time::unscaledTime, 1.0) < 0.5;
}

rd::RectF ToPixels(const CanvasFit& fit, const Rect& r) {
    Rect w = fit.ToWindow(r);
    return {w.x, w.y, w.w, w.h};
}

Colour Multiply(Colour c, Colour tint, float alpha) {
    auto mul = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * b + 127) / 255); };
    Colour out{mul(c.r, tint.r), mul(c.g, tint.g), mul(c.b, tint.b), mul(c.a, tint.a)};
    return out.WithAlpha(alpha);
}

// Sprites are loaded once per renderer and path; a missing file is logged once and drawn flat.
struct SpriteCache {
    const rd::Renderer* owner = nullptr;
    std::unordered_map<std::string, rd::TextureId> ids;
    rd::TextureId Get(rd::Renderer& r, const std::string& path) {
        if (owner != &r) {
            ids.clear();
            owner = &r;
        }
        auto it = ids.find(path);
        if (it != ids.end()) return it->second;
        rd::TextureId id = 0;
        if (auto file = engine::assets::Resolve(path, {".png", ".jpg"})) id = r.LoadTexture(*file);
        if (!id) engine::Log("sprite not found: " + path);
        ids.emplace(path, id);
        return id;
    }
};
SpriteCache g_sprites;

// Below this a scaled text is too small to read and is not drawn at all.
constexpr float kMinTextScale = 0.05f;
// How far a text's shadow lies down and to the right, in canvas units.
constexpr float kShadowOffset = 2;
constexpr float kMinShrink = 0.4f;  // a shrinking text keeps at least this share of its font size

// The smaller of the two axis scales of an object's space into the canvas.
float UniformScale(const Affine& toCanvas) {
    return std::min(std::fabs(toCanvas.scale.x), std::fabs(toCanvas.scale.y));
}

rd::TextStyle StyleOf(const Text& t, float scale) {
    rd::TextStyle s;
    s.fontSize = std::max(1, static_cast<int>(std::lround(t.fontSize * scale)));
    s.alignment = static_cast<rd::TextAnchor>(static_cast<int>(t.alignment));
    s.lineSpacing = t.lineSpacing;
    s.wrap = t.wrap;
    s.richText = t.richText;
    s.bold = t.bold;
    s.sizeScale = scale;  // <size=N> tags are in canvas units too
    return s;
}

}  // namespace

void SetTextMetrics(rd::FontMetrics* metrics) {
    g_metrics = metrics;
}

rd::FontMetrics& TextMetrics() {
    static rd::FixedMetrics fixed;
    return g_metrics ? *g_metrics : fixed;
}

rd::TextLayoutCache& TextCache() {
    static rd::TextLayoutCache cache(4096);
    return cache;
}

CanvasFit FitFor(const rd::Renderer& renderer) {
    rd::SizeI s = renderer.OutputSize();
    CanvasFit fit = CanvasFit::Filling(s.w, s.h);
    // The screen changed shape: the canvas follows and what is laid out is redone at once, so
    // nothing is drawn or hit-tested on the old shape.
    if (fit.scale > 0 && SetReferenceCanvasHeight(fit.refH)) RunLayout();
    return fit;
}

namespace {

// The rectangle a backdrop covers and how much of its alpha shows: its own rectangle at scale 1
// (scaling keeps the pivot in place) and the scale itself as the fade.
Rect BackdropArea(const engine::GameObject& go, const Rect& world, float& fade) {
    fade = 1;
    RectTransform* rt = RectOf(&go);
    if (!rt) return world;
    const float s = std::min(std::fabs(rt->localScale.x), std::fabs(rt->localScale.y));
    if (s >= 1) return world;
    fade = s;
    if (s <= 0) return {};
    const Vec2 p = rt->position();
    return {p.x - (p.x - world.x) / s, p.y - (p.y - world.y) / s, world.w / s, world.h / s};
}

}  // namespace

void Image::Draw(const DrawContext& ctx) {
    Colour c = Multiply(color, tint, ctx.alpha);
    Rect area = ctx.world;
    if (backdrop) {
        float fade = 1;
        area = BackdropArea(gameObject(), ctx.world, fade);
        c = c.WithAlpha(fade);
    }
    if (c.a == 0 && borderWidth <= 0) return;
    rd::Renderer& r = ctx.renderer;
    const float s = ctx.fit.scale * ctx.scale;  // corner radius and border scale with the object
    rd::RectF px = ToPixels(ctx.fit, area);
    if (!sprite.empty()) {
        if (rd::TextureId tex = g_sprites.Get(r, sprite)) {
            r.DrawTexture(tex, px, {}, c);
            return;
        }
    }
    switch (fillMethod) {
        case FillMethod::Horizontal: {
            Rect part = HorizontalFill(ctx.world, fillAmount, fillFromRight);
            if (part.w <= 0) return;
            rd::RectF p = ToPixels(ctx.fit, part);
            if (radius > 0)
                r.FillRoundedRect(p, std::min(radius * s, p.h / 2), c);
            else
                r.FillRect(p, c);
            return;
        }
        case FillMethod::Radial360: {
            std::vector<Vec2> pts = RadialFill(ctx.world, fillAmount, fillClockwise);
            if (pts.size() < 3) return;
            std::vector<rd::PointF> fan;
            fan.reserve(pts.size());
            for (Vec2 p : pts) {
                Vec2 w = ctx.fit.ToWindow(p);
                fan.push_back({w.x, w.y});
            }
            r.FillFan(fan, c);
            return;
        }
        case FillMethod::None:
            break;
    }
    if (circle) {
        r.FillCircle({px.x + px.w / 2, px.y + px.h / 2}, std::min(px.w, px.h) / 2, c);
    } else if (gradientBottom) {
        r.FillGradient(px, c, Multiply(*gradientBottom, tint, ctx.alpha), rd::GradientDirection::Vertical);
    } else if (radius > 0) {
        r.FillRoundedRect(px, std::min(radius * s, std::min(px.w, px.h) / 2), c);
    } else {
        r.FillRect(px, c);
    }
    if (borderWidth > 0) {
        Colour bc = borderColor.WithAlpha(ctx.alpha);
        r.StrokeRoundedRect(px, std::min(radius * s, std::min(px.w, px.h) / 2),
                            std::max(1.f, borderWidth * s), bc);
    }
}

void Text::Draw(const DrawContext& ctx) {
    if (text_.empty()) return;
    Colour c = Multiply(color, tint, ctx.alpha);
    if (c.a == 0) return;
    rd::Renderer& r = ctx.renderer;
    // A scaled object (a box growing in, a shrunken area) draws its text scaled too: the font shrinks
    // with the box, so the lines break where they do at full size instead of re-wrapping narrower.
    if (ctx.scale < kMinTextScale) return;
    rd::RectF px = ToPixels(ctx.fit, ctx.world);
    rd::TextStyle style = StyleOf(*this, ctx.fit.scale * ctx.scale);
    if (shrinkToFit && px.w > 0) {
        // One line that keeps to its box: the font shrinks until the line fits, down to
        // kMinShrink of its size; a line still too long then is clipped to the box.
        style.wrap = false;
        const float natural = TextCache().Get(text_, style, 0, 0, r.Metrics())->width;
        if (natural > px.w) {
            const int full = style.fontSize;
            const int smallest = std::max(1, static_cast<int>(full * kMinShrink));
            style.fontSize = std::max(smallest, static_cast<int>(full * px.w / natural));
            style.sizeScale *= static_cast<float>(style.fontSize) / static_cast<float>(full);
        }
    }
    auto layout = TextCache().Get(text_, style, px.w, px.h, r.Metrics());
    if (shadowColor) {
        const float d = std::max(1.f, kShadowOffset * ctx.fit.scale * ctx.scale);
        r.DrawText(*layout, {px.x + d, px.y + d}, Multiply(*shadowColor, tint, ctx.alpha));
    }
    r.DrawText(*layout, {px.x, px.y}, c);
}

float Text::preferredHeight() const {
    auto* rt = RectOf(&gameObject());
    float w = rt ? rt->rect().w : 0;
    return TextCache().Get(text_, StyleOf(*this, 1), wrap ? w : 0, 0, TextMetrics())->height;
}

float Text::preferredWidth() const {
    return TextCache().Get(text_, StyleOf(*this, 1), 0, 0, TextMetrics())->width;
}

namespace {
struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void Bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void F(float v) { Bytes(&v, sizeof v); }
    void R(const Rect& r) {
        F(r.x);
        F(r.y);
        F(r.w);
        F(r.h);
    }
    void C(Colour c) { Bytes(&c, sizeof c); }
    void S(const std::string& s) {
        size_t n = s.size();
        Bytes(&n, sizeof n);
        Bytes(s.data(), n);
    }
};
}  // namespace

std::uint64_t DrawSignature(const rd::Renderer& renderer) {
    Hasher h;
    CanvasFit fit = FitFor(renderer);
    h.F(fit.scale);
    h.F(fit.left);
    h.F(fit.top);
    if (InputField* f = EventSystem::Get().focused()) {
        size_t caret = f->edit().caret();
        bool on = CaretVisible();
        h.Bytes(&caret, sizeof caret);
        h.Bytes(&on, sizeof on);
    }
    ForEachVisible([&](engine::GameObject* go, const VisitState& st) {
        auto graphics = GraphicsOf(go);
        if (graphics.empty()) return;
        for (auto* s : go->GetComponents<Selectable>()) s->ApplyTint();
        h.R(st.world);
        h.R(st.clip);
        h.F(st.alpha);
        for (auto* g : graphics) {
            if (!g->enabled()) continue;
            h.C(g->color);
            h.C(g->tint);
            const std::uint64_t key = g->DrawKey();
            h.Bytes(&key, sizeof key);
            if (auto* img = dynamic_cast<Image*>(g)) {
                h.F(img->fillAmount);
                h.F(img->radius);
                h.S(img->sprite);
                int method = static_cast<int>(img->fillMethod);
                h.Bytes(&method, sizeof method);
            } else if (auto* t = dynamic_cast<Text*>(g)) {
                h.S(t->text());
                h.Bytes(&t->fontSize, sizeof t->fontSize);
                int a = static_cast<int>(t->alignment);
                h.Bytes(&a, sizeof a);
            }
        }
    });
    return h.h;
}

namespace {

// A thin bar before the character at the caret of the focused input field, if `text` shows it.
void DrawCaret(rd::Renderer& r, const DrawContext& ctx, const Text& text) {
    InputField* f = EventSystem::Get().focused();
    if (!f || f->textComponent.get() != &text || !CaretVisible() || ctx.scale < kMinTextScale) return;
    const CanvasFit& fit = ctx.fit;
    rd::RectF px = ToPixels(fit, ctx.world);
    rd::TextStyle style = StyleOf(text, fit.scale * ctx.scale);
    style.richText = false;
    auto layout = TextCache().Get(text.text(), style, px.w, px.h, r.Metrics());
    size_t index = TextEdit::CountChars(std::string_view(f->text()).substr(0, f->edit().caret()));
    float x = 0, top = 0, h = static_cast<float>(style.fontSize) * 1.2f;
    if (!layout->glyphs.empty()) {
        const auto& g = layout->glyphs[std::min(index, layout->glyphs.size() - 1)];
        x = index < layout->glyphs.size() ? g.x : g.x + g.advance;
        top = g.baseline - static_cast<float>(g.size);
        h = static_cast<float>(g.size) * 1.2f;
    } else {
        float ax = AlignX(text.alignment), ay = AlignY(text.alignment);
        x = px.w * ax;
        top = (px.h - h) * ay;
    }
    Colour c = text.color.WithAlpha(ctx.alpha);
    r.FillRect({px.x + x, px.y + top, std::max(2.f, 2 * fit.scale * ctx.scale), h}, c);
}

}  // namespace

void DrawUi(rd::Renderer& renderer) {
    CanvasFit fit = FitFor(renderer);
    if (fit.scale <= 0) return;
    const Rect canvas = ReferenceCanvas();
    ForEachVisible([&](engine::GameObject* go, const VisitState& st) {
        auto graphics = GraphicsOf(go);
        if (graphics.empty() || st.alpha <= 0) return;
        Rect vis = st.world.Intersect(st.clip);
        if (vis.w <= 0 || vis.h <= 0) return;
        for (auto* s : go->GetComponents<Selectable>()) s->ApplyTint();
        // A text may draw past its own box (a long line that does not wrap), so under a mask it is
        // always cut at the mask's edge, even when its box lies inside.
        bool masked = !(st.clip.x <= canvas.x && st.clip.y <= canvas.y && st.clip.xMax() >= canvas.xMax() &&
                        st.clip.yMax() >= canvas.yMax());
        bool clipped = !(st.clip.x <= st.world.x && st.clip.y <= st.world.y &&
                         st.clip.xMax() >= st.world.xMax() && st.clip.yMax() >= st.world.yMax()) ||
                       (masked && go->GetComponent<Text>());
        if (clipped) renderer.PushClip(ToPixels(fit, st.clip));
        DrawContext ctx{renderer, fit, st.world, st.alpha, UniformScale(st.toCanvas)};
        for (auto* g : graphics)
            if (g->enabled()) g->Draw(ctx);
        if (auto* t = go->GetComponent<Text>()) DrawCaret(renderer, ctx, *t);
        if (clipped) renderer.PopClip();
    });
}

}  // namespace engine::ui
