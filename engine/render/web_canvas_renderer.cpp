// Canvas drawing through short JavaScript snippets. The page state (context, textures, colour
// strings) lives in Module.giCanvas; every call is one small snippet, and what the C++ side can
// decide alone (culling against the clip, the fill colour in force, character widths) never
// crosses over.
#include "engine/render/web_canvas_renderer.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

namespace engine::render {

namespace {

std::uint32_t Pack(Colour c) {
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

// clang-format off
EM_JS(int, gi_canvas_init, (), {
    var canvas = document.getElementById('canvas');
    if (!canvas || !canvas.getContext) return 0;
    var ctx = canvas.getContext('2d', {alpha: false});
    if (!ctx) return 0;
    var g = Module.giCanvas = {canvas: canvas, ctx: ctx, tex: {}, colours: new Map(), fonts: new Map(),
                               shots: (window.giScreenshots = window.giScreenshots || {})};
    // A CJK font stack: Noto on Debian and Android, the system faces elsewhere.
    g.family = '"Noto Sans CJK SC", "Noto Sans SC", "Source Han Sans SC", "WenQuanYi Micro Hei", ' +
               '"PingFang SC", "Hiragino Sans GB", "Microsoft YaHei", sans-serif';
    g.colour = function(rgba) {
        var s = g.colours.get(rgba);
        if (s === undefined) {
            s = 'rgba(' + (rgba >>> 24) + ',' + ((rgba >>> 16) & 255) + ',' + ((rgba >>> 8) & 255) + ',' +
                ((rgba & 255) / 255) + ')';
            if (g.colours.size > 4096) g.colours.clear();
            g.colours.set(rgba, s);
        }
        return s;
    };
    g.font = function(size, bold) {
        var key = size * 2 + (bold ? 1 : 0);
        var s = g.fonts.get(key);
        if (s === undefined) {
            s = (bold ? 'bold ' : "") + size + 'px ' + g.family;
            g.fonts.set(key, s);
        }
        if (g.fontInForce !== s) {
            g.ctx.font = s;
            g.fontInForce = s;
        }
    };
    ctx.textBaseline = 'alphabetic';
    return 1;
});

// Sets the backing store to the element's CSS size times the device pixel ratio; returns w << 16 | h.
EM_JS(int, gi_canvas_fit, (), {
    var g = Module.giCanvas;
    var dpr = window.devicePixelRatio || 1;
    var w = Math.max(1, Math.round(g.canvas.clientWidth * dpr));
    var h = Math.max(1, Math.round(g.canvas.clientHeight * dpr));
    if (g.canvas.width !== w || g.canvas.height !== h) {
        g.canvas.width = w;
        g.canvas.height = h;
        g.fontInForce = null;  // a resized canvas resets its context state
        g.ctx.textBaseline = 'alphabetic';
    }
    return (w << 16) | h;
});

EM_JS(void, gi_canvas_begin, (int depth, int rgba), {
    var g = Module.giCanvas;
    for (var i = 0; i < depth; ++i) g.ctx.restore();
    g.ctx.globalAlpha = 1;
    g.ctx.fillStyle = g.colour(rgba);
    g.ctx.fillRect(0, 0, g.canvas.width, g.canvas.height);
});

EM_JS(void, gi_canvas_fill_style, (int rgba), {
    Module.giCanvas.ctx.fillStyle = Module.giCanvas.colour(rgba);
});

EM_JS(void, gi_canvas_rect, (float x, float y, float w, float h), {
    Module.giCanvas.ctx.fillRect(x, y, w, h);
});

EM_JS(void, gi_canvas_round_rect, (float x, float y, float w, float h, float r), {
    var ctx = Module.giCanvas.ctx;
    ctx.beginPath();
    ctx.roundRect(x, y, w, h, r);
    ctx.fill();
});

EM_JS(void, gi_canvas_stroke_round_rect, (float x, float y, float w, float h, float r, float width, int rgba), {
    var g = Module.giCanvas;
    g.ctx.beginPath();
    g.ctx.roundRect(x, y, w, h, r);
    g.ctx.lineWidth = width;
    g.ctx.strokeStyle = g.colour(rgba);
    g.ctx.stroke();
});

EM_JS(void, gi_canvas_gradient, (float x, float y, float w, float h, int from, int to, int vertical), {
    var g = Module.giCanvas;
    var grad = vertical ? g.ctx.createLinearGradient(0, y, 0, y + h) : g.ctx.createLinearGradient(x, 0, x + w, 0);
    grad.addColorStop(0, g.colour(from));
    grad.addColorStop(1, g.colour(to));
    g.ctx.fillStyle = grad;
    g.ctx.fillRect(x, y, w, h);
});

EM_JS(void, gi_canvas_circle, (float x, float y, float r), {
    var ctx = Module.giCanvas.ctx;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    ctx.fill();
});

// points: x0, y0, x1, y1, ... as floats in the module's memory.
EM_JS(void, gi_canvas_fan, (const float* points, int count), {
    var ctx = Module.giCanvas.ctx;
    var p = points >> 2;
    ctx.beginPath();
    ctx.moveTo(HEAPF32[p], HEAPF32[p + 1]);
    for (var i = 1; i < count; ++i) ctx.lineTo(HEAPF32[p + 2 * i], HEAPF32[p + 2 * i + 1]);
    ctx.closePath();
    ctx.fill();
});

// The browser strokes the arc (anti-aliased, flat ends); the colour runs along it as a conic
// gradient starting at the arc's start (where the browser has no conic gradients: the end colour).
EM_JS(void, gi_canvas_arc, (float x, float y, float radius, float width, float from, float to, int start, int end), {
    var g = Module.giCanvas, ctx = g.ctx, turn = 2 * Math.PI;
    var a0 = from * turn - Math.PI / 2, a1 = to * turn - Math.PI / 2;
    var style = g.colour(end >>> 0);
    if (start !== end && ctx.createConicGradient) {
        style = ctx.createConicGradient(a0, x, y);
        style.addColorStop(0, g.colour(start >>> 0));
        style.addColorStop(Math.min(1, to - from), g.colour(end >>> 0));
        style.addColorStop(1, g.colour(end >>> 0));
    }
    ctx.beginPath();
    ctx.arc(x, y, radius, a0, a1);
    ctx.lineWidth = width;
    ctx.lineCap = 'butt';
    ctx.strokeStyle = style;
    ctx.stroke();
});

EM_JS(void, gi_canvas_clip, (float x, float y, float w, float h), {
    var ctx = Module.giCanvas.ctx;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
});

EM_JS(void, gi_canvas_unclip, (), {
    var g = Module.giCanvas;
    g.ctx.restore();
    g.fontInForce = null;
});

EM_JS(void, gi_canvas_texture_rgba, (int id, int w, int h, const unsigned char* rgba), {
    var c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    var data = new ImageData(new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + w * h * 4)), w, h);
    c.getContext('2d').putImageData(data, 0, 0);
    Module.giCanvas.tex[id] = {image: c, w: w, h: h, tinted: new Map()};
});

EM_JS(void, gi_canvas_texture_file, (int id, const char* path), {
    var g = Module.giCanvas;
    var name = UTF8ToString(path);
    var bytes;
    try {
        bytes = FS.readFile(name);
    } catch (e) {
        return;
    }
    var lower = name.toLowerCase();
    var type = lower.endsWith('.jpg') || lower.endsWith('.jpeg') ? 'image/jpeg' : 'image/png';
    g.tex[id] = {image: null, w: 0, h: 0, tinted: new Map()};
    createImageBitmap(new Blob([bytes], {type: type})).then(function(img) {
        if (!g.tex[id]) return;  // destroyed meanwhile
        g.tex[id].image = img;
        g.tex[id].w = img.width;
        g.tex[id].h = img.height;
    }, function(e) { console.warn('image ' + name + ': ' + e); });
});

EM_JS(void, gi_canvas_texture_free, (int id), {
    delete Module.giCanvas.tex[id];
});

EM_JS(int, gi_canvas_texture_size, (int id), {
    var t = Module.giCanvas.tex[id];
    return t ? (t.w << 16) | t.h : 0;
});

// Tinting a texture needs a tinted copy; copies are kept per colour (textures are few here).
EM_JS(void, gi_canvas_texture_draw,
      (int id, float dx, float dy, float dw, float dh, float sx, float sy, float sw, float sh, int rgba), {
    var g = Module.giCanvas;
    var t = g.tex[id];
    if (!t || !t.image) return;
    var image = t.image;
    var rgb = rgba >>> 8;
    if (rgb !== 0xFFFFFF) {
        image = t.tinted.get(rgb);
        if (!image) {
            image = document.createElement('canvas');
            image.width = t.w;
            image.height = t.h;
            var c = image.getContext('2d');
            c.drawImage(t.image, 0, 0);
            c.globalCompositeOperation = 'multiply';
            c.fillStyle = g.colour((rgba | 255) >>> 0);
            c.fillRect(0, 0, t.w, t.h);
            c.globalCompositeOperation = 'destination-in';
            c.drawImage(t.image, 0, 0);
            if (t.tinted.size > 32) t.tinted.clear();
            t.tinted.set(rgb, image);
        }
    }
    if (sw <= 0 || sh <= 0) {
        sx = 0;
        sy = 0;
        sw = t.w;
        sh = t.h;
    }
    g.ctx.globalAlpha = (rgba & 255) / 255;
    g.ctx.drawImage(image, sx, sy, sw, sh, dx, dy, dw, dh);
    g.ctx.globalAlpha = 1;
});

EM_JS(float, gi_canvas_measure, (int cp, int size, int bold), {
    var g = Module.giCanvas;
    g.font(size, bold);
    return g.ctx.measureText(String.fromCodePoint(cp)).width;
});

// The font's ascent and descent at `size` (its design box, not one string's ink).
EM_JS(void, gi_canvas_line_metrics, (int size, float* out), {
    var g = Module.giCanvas;
    g.font(size, 0);
    var m = g.ctx.measureText('国Ag');
    var ascent = m.fontBoundingBoxAscent, descent = m.fontBoundingBoxDescent;
    if (!(ascent > 0)) ascent = size * 1.16;
    if (!(descent > 0)) descent = size * 0.29;
    HEAPF32[out >> 2] = ascent;
    HEAPF32[(out >> 2) + 1] = descent;
});

EM_JS(void, gi_canvas_text, (const char* text, float x, float y, int size, int bold, int rgba), {
    var g = Module.giCanvas;
    g.font(size, bold);
    g.ctx.fillStyle = g.colour(rgba);
    g.ctx.fillText(UTF8ToString(text), x, y);
});

EM_JS(void, gi_canvas_screenshot, (const char* name), {
    var g = Module.giCanvas;
    g.shots[UTF8ToString(name)] = g.canvas.toDataURL('image/png');
});

EM_JS(int, gi_canvas_read_pixels, (unsigned char* out, int w, int h), {
    var g = Module.giCanvas;
    if (g.canvas.width !== w || g.canvas.height !== h) return 0;
    HEAPU8.set(g.ctx.getImageData(0, 0, w, h).data, out);
    return 1;
});
// clang-format on

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

int ClampSize(int size) {
    return std::clamp(size, 4, 400);
}

}  // namespace

std::unique_ptr<CanvasRenderer> CanvasRenderer::Create(std::string* error) {
    if (!gi_canvas_init()) {
        if (error) *error = "页面没有可用的画布（canvas）";
        return nullptr;
    }
    std::unique_ptr<CanvasRenderer> r(new CanvasRenderer());
    r->FitToPage();
    return r;
}

CanvasRenderer::~CanvasRenderer() = default;

bool CanvasRenderer::FitToPage() {
    int packed = gi_canvas_fit();
    SizeI now{packed >> 16, packed & 0xFFFF};
    bool changed = now.w != size_.w || now.h != size_.h;
    if (changed) {
        size_ = now;
        fill_ = 0;
    }
    return changed;
}

void CanvasRenderer::BeginFrame(Colour clear) {
    gi_canvas_begin(clipDepth_, static_cast<int>(Pack(clear)));
    clipDepth_ = 0;
    clips_.clear();
    fill_ = Pack(clear);
}

void CanvasRenderer::EndFrame() {
    // The browser shows the canvas when the current task ends; open clips are closed at the next
    // BeginFrame.
}

void CanvasRenderer::SetFill(Colour c) {
    std::uint32_t p = Pack(c);
    if (p == fill_) return;
    gi_canvas_fill_style(static_cast<int>(p));
    fill_ = p;
}

bool CanvasRenderer::Culled(const RectF& r) const {
    if (r.empty()) return true;
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    return view.Intersect(r).empty();
}

void CanvasRenderer::FillRect(const RectF& r, Colour c) {
    if (c.a == 0 || Culled(r)) return;
    SetFill(c);
    gi_canvas_rect(r.x, r.y, r.w, r.h);
}

void CanvasRenderer::FillRoundedRect(const RectF& r, float radius, Colour c) {
    if (c.a == 0 || Culled(r)) return;
    float R = std::min({radius, r.w / 2, r.h / 2});
    if (R <= 0.5f) return FillRect(r, c);
    SetFill(c);
    gi_canvas_round_rect(r.x, r.y, r.w, r.h, R);
}

void CanvasRenderer::StrokeRoundedRect(const RectF& r, float radius, float width, Colour c) {
    if (c.a == 0 || width <= 0 || Culled(r)) return;
    // The stroke lies inside the rectangle, as the desktop draws it.
    float h = width / 2;
    RectF in{r.x + h, r.y + h, r.w - width, r.h - width};
    if (in.w <= 0 || in.h <= 0) return FillRect(r, c);
    float R = std::max(0.f, std::min({radius - h, in.w / 2, in.h / 2}));
    gi_canvas_stroke_round_rect(in.x, in.y, in.w, in.h, R, width, static_cast<int>(Pack(c)));
}

void CanvasRenderer::FillGradient(const RectF& r, Colour from, Colour to, GradientDirection d) {
    if ((from.a == 0 && to.a == 0) || Culled(r)) return;
    gi_canvas_gradient(r.x, r.y, r.w, r.h, static_cast<int>(Pack(from)), static_cast<int>(Pack(to)),
                       d == GradientDirection::Vertical ? 1 : 0);
    fill_ = 0;
}

void CanvasRenderer::FillCircle(PointF centre, float radius, Colour c) {
    if (c.a == 0 || radius <= 0 || Culled({centre.x - radius, centre.y - radius, 2 * radius, 2 * radius}))
        return;
    SetFill(c);
    gi_canvas_circle(centre.x, centre.y, radius);
}

void CanvasRenderer::FillFan(const std::vector<PointF>& points, Colour c) {
    if (c.a == 0 || points.size() < 3) return;
    SetFill(c);
    static_assert(sizeof(PointF) == 2 * sizeof(float));
    gi_canvas_fan(&points[0].x, static_cast<int>(points.size()));
}

void CanvasRenderer::StrokeArc(PointF centre, float radius, float width, float from, float to, Colour start,
                               Colour end) {
    from = std::clamp(from, 0.f, 1.f), to = std::clamp(to, 0.f, 1.f);
    const float r = radius + width / 2;
    if (!(to > from) || width <= 0 || radius <= 0 || (start.a == 0 && end.a == 0) ||
        Culled({centre.x - r, centre.y - r, 2 * r, 2 * r}))
        return;
    gi_canvas_arc(centre.x, centre.y, radius, width, from, to, static_cast<int>(Pack(start)),
                  static_cast<int>(Pack(end)));
}

TextureId CanvasRenderer::CreateTexture(int w, int h, const std::uint8_t* rgba) {
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF || !rgba) return 0;
    TextureId id = next_++;
    gi_canvas_texture_rgba(static_cast<int>(id), w, h, rgba);
    ++texturesCreated_;
    return id;
}

TextureId CanvasRenderer::LoadTexture(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return 0;
    TextureId id = next_++;
    gi_canvas_texture_file(static_cast<int>(id), file.c_str());
    return id;
}

void CanvasRenderer::DestroyTexture(TextureId id) {
    gi_canvas_texture_free(static_cast<int>(id));
}

SizeI CanvasRenderer::TextureSize(TextureId id) const {
    int packed = gi_canvas_texture_size(static_cast<int>(id));
    return {packed >> 16, packed & 0xFFFF};
}

void CanvasRenderer::DrawTexture(TextureId id, const RectF& dst, const RectF& src, Colour tint) {
    if (tint.a == 0 || Culled(dst)) return;
    gi_canvas_texture_draw(static_cast<int>(id), dst.x, dst.y, dst.w, dst.h, src.x, src.y, src.w, src.h,
                           static_cast<int>(Pack(tint)));
}

void CanvasRenderer::PushClip(const RectF& r) {
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    clips_.push_back(view.Intersect(r));
    const RectF& c = clips_.back();
    gi_canvas_clip(c.x, c.y, std::max(0.f, c.w), std::max(0.f, c.h));
    ++clipDepth_;
}

void CanvasRenderer::PopClip() {
    if (clips_.empty()) return;
    clips_.pop_back();
    gi_canvas_unclip();
    --clipDepth_;
    fill_ = 0;  // restore() brought back the fill style of the save()
}

// --- Text ------------------------------------------------------------------------------------

float CanvasRenderer::Advance(char32_t cp, int pixelSize, bool bold) {
    int size = ClampSize(pixelSize);
    std::uint64_t key = std::uint64_t(cp) | (std::uint64_t(size) << 21) | (std::uint64_t(bold) << 40);
    auto it = advances_.find(key);
    if (it != advances_.end()) return it->second;
    float w = cp == '\n' ? 0.f : gi_canvas_measure(static_cast<int>(cp), size, bold ? 1 : 0);
    advances_.emplace(key, w);
    return w;
}

const CanvasRenderer::LineMetrics& CanvasRenderer::LineFor(int pixelSize) {
    int size = ClampSize(pixelSize);
    auto it = lines_.find(size);
    if (it != lines_.end()) return it->second;
    float m[2] = {0, 0};
    gi_canvas_line_metrics(size, m);
    return lines_.emplace(size, LineMetrics{m[0] + m[1], m[0]}).first->second;
}

float CanvasRenderer::LineHeight(int pixelSize) {
    return LineFor(pixelSize).lineHeight;
}

float CanvasRenderer::Ascent(int pixelSize) {
    return LineFor(pixelSize).ascent;
}

void CanvasRenderer::DrawText(const TextLayout& layout, PointF origin, Colour colour) {
    if (colour.a == 0 || layout.glyphs.empty()) return;
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    if (view.empty()) return;
    // One fillText per run of glyphs that share a line, size, weight and colour: the browser
    // shapes and caches the glyphs, and a run costs one crossing instead of one per character.
    std::string run;
    for (const TextLine& line : layout.lines) {
        float top = origin.y + line.top;
        if (top > view.bottom() || top + line.height < view.y) continue;  // a scrolled-away line
        std::size_t end = std::min(layout.glyphs.size(), line.first + line.count);
        std::size_t i = line.first;
        while (i < end) {
            const PlacedGlyph& g0 = layout.glyphs[i];
            Colour c = g0.hasColour ? g0.colour : colour;
            c.a = static_cast<std::uint8_t>((unsigned(c.a) * colour.a + 127) / 255);
            run.clear();
            std::size_t j = i;
            for (; j < end; ++j) {
                const PlacedGlyph& g = layout.glyphs[j];
                if (g.size != g0.size || g.bold != g0.bold || g.hasColour != g0.hasColour ||
                    (g.hasColour && !(g.colour == g0.colour)) || g.baseline != g0.baseline)
                    break;
                AppendUtf8(run, g.codepoint);
            }
            if (c.a != 0)
                gi_canvas_text(run.c_str(), origin.x + g0.x, origin.y + g0.baseline, ClampSize(g0.size),
                               g0.bold ? 1 : 0, static_cast<int>(Pack(c)));
            i = j;
        }
    }
    fill_ = 0;
}

// --- Screenshots -----------------------------------------------------------------------------

std::string CanvasRenderer::SaveScreenshot(const std::filesystem::path& file) {
    gi_canvas_screenshot(file.c_str());
    return {};
}

std::vector<std::uint8_t> CanvasRenderer::ReadPixels() {
    std::vector<std::uint8_t> px(std::size_t(size_.w) * size_.h * 4);
    if (px.empty() || !gi_canvas_read_pixels(px.data(), size_.w, size_.h)) px.clear();
    return px;
}

}  // namespace engine::render
