// Canvas drawing through short JavaScript snippets. The page state (context, textures, colour
// strings) lives in Module.giCanvas; every call is one small snippet, and what the C++ side can
// decide alone (culling against the clip, the fill colour in force, character widths) never
// crosses over.
#include "engine/render/web_canvas_renderer.hpp"

#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine::render {

namespace {

// Red lands in the top byte and alpha in the lowest, so {255, 128, 0, 255} packs to 0xFF8000FF. A
// red of 128 or more turns negative once cast to int for the crossing; the page side takes bytes
// out with >>>, which undoes the sign.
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
    var asked = parseFloat(new URLSearchParams(location.search).get('canvas-dpr'));
    g.mostDpr = asked >= 1 && asked <= 4 ? asked : 0;
    ctx.textBaseline = 'alphabetic';
    return 1;
});

// Sets the backing store to the element's CSS size times the device pixel ratio, at most `most`
// device pixels a CSS pixel (the page's ?canvas-dpr=N sets another most, for the figures); returns
// w << 16 | h.
EM_JS(int, gi_canvas_fit, (double most), {
    var g = Module.giCanvas;
    var dpr = Math.min(window.devicePixelRatio || 1, g.mostDpr || most);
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

EM_JS(double, gi_canvas_css_scale, (), {
    var g = Module.giCanvas;
    return g.canvas.clientWidth > 0 ? g.canvas.width / g.canvas.clientWidth : 1;
});

// Starts painting the rectangle (the whole canvas when w is negative): clipped to it, cleared to
// rgba. gi_canvas_end closes it and every clip a frame left open.
EM_JS(void, gi_canvas_begin, (float x, float y, float w, float h, int rgba), {
    var g = Module.giCanvas, ctx = g.ctx;
    ctx.save();
    if (w < 0) {
        x = 0, y = 0, w = g.canvas.width, h = g.canvas.height;
    } else {
        ctx.beginPath();
        ctx.rect(x, y, w, h);
        ctx.clip();
    }
    ctx.globalAlpha = 1;
    ctx.fillStyle = g.colour(rgba);
    ctx.fillRect(x, y, w, h);
});

EM_JS(void, gi_canvas_end, (int depth), {
    var g = Module.giCanvas;
    for (var i = 0; i <= depth; ++i) g.ctx.restore();
    g.fontInForce = null;
});

// True once after an image finished decoding: the frame must be painted whole, since the draws
// that name it are the same as before but it now shows.
EM_JS(int, gi_canvas_take_stale, (), {
    var g = Module.giCanvas;
    var stale = g.stale ? 1 : 0;
    g.stale = false;
    return stale;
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

// A canvas gradient varies only along the line between its two points, so the other coordinate can
// be 0. The gradient object stays behind as the context's fillStyle, so the caller must forget its
// remembered fill colour.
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

// Each clip takes one save(), to be matched by one restore(). A canvas clip can only shrink, so
// restoring is the way back to a larger one.
EM_JS(void, gi_canvas_clip, (float x, float y, float w, float h), {
    var ctx = Module.giCanvas.ctx;
    ctx.save();
    ctx.beginPath();
    ctx.rect(x, y, w, h);
    ctx.clip();
});

// restore() also brings back the font that was set at the matching save(), so the remembered font
// no longer tells the truth and is dropped.
EM_JS(void, gi_canvas_unclip, (), {
    var g = Module.giCanvas;
    g.ctx.restore();
    g.fontInForce = null;
});

// The Uint8ClampedArray constructor copies the pixels out of the module's memory, so the caller
// may free or reuse its buffer as soon as this returns. The buffer must hold w * h * 4 bytes.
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
        g.stale = true;
    }, function(e) { console.warn('image ' + name + ': ' + e); });
});

EM_JS(void, gi_canvas_texture_free, (int id), {
    delete Module.giCanvas.tex[id];
});

// Width goes in the high 16 bits and height in the low 16, so 640 x 480 returns 640 << 16 | 480.
// An unknown id gives 0, which unpacks to 0 x 0.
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
        // The key leaves out alpha, because opacity is applied at draw time through globalAlpha;
        // fading a tinted image therefore reuses one copy.
        image = t.tinted.get(rgb);
        if (!image) {
            image = document.createElement('canvas');
            image.width = t.w;
            image.height = t.h;
            var c = image.getContext('2d');
            c.drawImage(t.image, 0, 0);
            // Multiply scales each channel by the tint: an opaque texel of 200 under a tint of 128
            // becomes about 100.
            c.globalCompositeOperation = 'multiply';
            // The tint is made opaque here so its alpha is not counted twice, and >>> 0 turns the
            // result back into an unsigned number.
            c.fillStyle = g.colour((rgba | 255) >>> 0);
            c.fillRect(0, 0, t.w, t.h);
            // The opaque fill also painted the texture's transparent parts, so the original is
            // drawn once more as a mask to bring its alpha back.
            c.globalCompositeOperation = 'destination-in';
            c.drawImage(t.image, 0, 0);
            // Each copy is as large as the texture itself, so the set is emptied before it can
            // pass 33 copies. The new copy goes in afterwards and survives the clearing.
            if (t.tinted.size > 32) t.tinted.clear();
            t.tinted.set(rgb, image);
        }
    }
    if (sw <= 0 || sh <= 0) {
        // A source rectangle without area means the whole texture.
        sx = 0;
        sy = 0;
        sw = t.w;
        sh = t.h;
    }
    g.ctx.globalAlpha = (rgba & 255) / 255;
    g.ctx.drawImage(image, sx, sy, sw, sh, dx, dy, dw, dh);
    g.ctx.globalAlpha = 1;
});

// Measuring goes through the same g.font as drawing, so widths used for layout belong to the font
// the text is later drawn in.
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

// This sets fillStyle without telling the C++ side, so the caller has to reset its record of the
// fill colour afterwards.
EM_JS(void, gi_canvas_text, (const char* text, float x, float y, int size, int bold, int rgba), {
    var g = Module.giCanvas;
    g.font(size, bold);
    g.ctx.fillStyle = g.colour(rgba);
    g.ctx.fillText(UTF8ToString(text), x, y);
});

// The image is kept as a PNG data URL in window.giScreenshots, where scripts on the page can pick
// it up; a second shot with the same name replaces the first.
EM_JS(void, gi_canvas_screenshot, (const char* name), {
    var g = Module.giCanvas;
    g.shots[UTF8ToString(name)] = g.canvas.toDataURL('image/png');
});

// The size must match the backing store exactly, since `out` was allocated for w * h * 4 bytes and
// a larger canvas would write past its end.
EM_JS(int, gi_canvas_read_pixels, (unsigned char* out, int w, int h), {
    var g = Module.giCanvas;
    if (g.canvas.width !== w || g.canvas.height !== h) return 0;
    HEAPU8.set(g.ctx.getImageData(0, 0, w, h).data, out);
    return 1;
});
// clang-format on

int ClampSize(int size) {
    return std::clamp(size, 4, 400);
}

}  // namespace

// Returns null when the page has no usable 2D canvas, with the reason in `error` if the caller
// passed one. The size is fitted before returning because culling depends on it.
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
    int packed = gi_canvas_fit(kMostPixelsPerCssPixel);
    SizeI now{packed >> 16, packed & 0xFFFF};
    cssScale_ = gi_canvas_css_scale();
    bool changed = now.w != size_.w || now.h != size_.h;
    if (changed) {
        size_ = now;
        fill_ = 0;
        whole_ = true;  // a resized canvas is blank
        const int count = std::max(1, int(std::lround(float(size_.h) / kBandHeight)));
        rows_.resize(count + 1);
        for (int i = 0; i <= count; ++i) rows_[i] = int(std::int64_t(size_.h) * i / count);
    }
    return changed;
}

bool CanvasRenderer::Draw::operator==(const Draw& o) const {
    return kind == o.kind && std::equal(std::begin(f), std::end(f), std::begin(o.f)) && c0 == o.c0 &&
           c1 == o.c1 && i0 == o.i0 && i1 == o.i1 && text == o.text && points.size() == o.points.size() &&
           std::equal(points.begin(), points.end(), o.points.begin(),
                      [](PointF a, PointF b) { return a.x == b.x && a.y == b.y; });
}

namespace {
// Anti-aliasing and a glyph's overhang reach a little past a shape's box.
RectF Grown(const RectF& r, float by) {
    return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by};
}
// Equal to well under a pixel: a layer's clip placed through its transforms can miss the canvas's
// edge by a rounding error.
bool SameRect(const RectF& a, const RectF& b) {
    constexpr float kNear = 1e-3f;
    return std::abs(a.x - b.x) < kNear && std::abs(a.y - b.y) < kNear && std::abs(a.w - b.w) < kNear &&
           std::abs(a.h - b.h) < kNear;
}
bool Meets(const RectF& a, const RectF& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
RectF Union(const RectF& a, const RectF& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

void CanvasRenderer::Record(Draw d, RectF bounds) {
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    d.bounds = d.kind == Draw::Clip || d.kind == Draw::Unclip ? bounds : view.Intersect(Grown(bounds, 2));
    frame_.push_back(std::move(d));
}

void CanvasRenderer::BeginFrame(Colour clear) {
    frame_.clear();
    clips_.clear();
    clear_ = clear;
}

// The shown and the recorded frame share a run of draws at the start and one at the end; between
// them the two are walked side by side, and where they part, a draw is looked for a little ahead
// in the other frame, so that a draw added or removed (a floating text rising, a dot shown) marks
// itself, not everything after it. A clip that moved marks all it held. What changed is marked
// per band of rows: a press in the middle of the page and the resource bar's amount at its top
// repaint two rectangles, not the page between them.
void CanvasRenderer::Changed(std::vector<RectF>& marks) const {
    marks.assign(rows_.size() - 1, RectF{});
    const float width = float(size_.w);
    auto mark = [&](const RectF& r) {
        if (r.empty()) return;
        auto k = std::upper_bound(rows_.begin(), rows_.end(), int(std::floor(r.y))) - rows_.begin() - 1;
        for (k = std::max<std::ptrdiff_t>(k, 0);
             k + 1 < std::ptrdiff_t(rows_.size()) && float(rows_[k]) < r.y + r.h; ++k) {
            const RectF band{0, float(rows_[k]), width, float(rows_[k + 1] - rows_[k])};
            marks[k] = Union(marks[k], r.Intersect(band));
        }
    };
    const std::size_t n = shown_.size(), m = frame_.size();
    std::size_t head = 0;
    while (head < n && head < m && shown_[head] == frame_[head]) ++head;
    std::size_t tail = 0;
    while (tail < n - head && tail < m - head && shown_[n - 1 - tail] == frame_[m - 1 - tail]) ++tail;
    constexpr std::size_t kLookAhead = 32;
    const std::size_t iEnd = n - tail, jEnd = m - tail;
    std::size_t i = head, j = head;
    while (i < iEnd && j < jEnd) {
        if (shown_[i] == frame_[j]) {
            ++i, ++j;
            continue;
        }
        std::size_t a = 0, b = 0;  // how far ahead each one's draw comes again in the other
        for (std::size_t k = 1; k <= kLookAhead && i + k < iEnd && !a; ++k)
            if (shown_[i + k] == frame_[j]) a = k;
        for (std::size_t k = 1; k <= kLookAhead && j + k < jEnd && !b; ++k)
            if (frame_[j + k] == shown_[i]) b = k;
        if (a && (!b || a <= b)) {
            for (; a > 0; --a, ++i) mark(shown_[i].bounds);
        } else if (b) {
            for (; b > 0; --b, ++j) mark(frame_[j].bounds);
        } else {
            mark(shown_[i].bounds);
            mark(frame_[j].bounds);
            ++i, ++j;
        }
    }
    for (; i < iEnd; ++i) mark(shown_[i].bounds);
    for (; j < jEnd; ++j) mark(frame_[j].bounds);
}

void CanvasRenderer::EndFrame() {
    RectF whole{0, 0, float(size_.w), float(size_.h)};
    if (gi_canvas_take_stale()) whole_ = true;
    if (whole_) {
        Paint(nullptr);
    } else {
        Changed(marks_);
        // Whole pixels, so that inside each rectangle every pixel comes out as a whole repaint's;
        // bands marked one after another are painted as one rectangle.
        std::vector<RectF>& dirty = marks_;
        std::size_t n = 0;
        float area = 0;
        for (const RectF& m : marks_) {
            if (m.empty()) continue;
            const float x0 = std::floor(m.x), y0 = std::floor(m.y);
            RectF r = whole.Intersect({x0, y0, std::ceil(m.x + m.w) - x0, std::ceil(m.y + m.h) - y0});
            if (n > 0 && dirty[n - 1].y + dirty[n - 1].h >= r.y) {
                const RectF& last = dirty[n - 1];
                area -= last.w * last.h;
                r = Union(last, r);
                --n;
            }
            area += r.w * r.h;
            dirty[n++] = r;
        }
        dirty.resize(n);
        if (area > 0.6f * whole.w * whole.h) {
            Paint(nullptr);
        } else {
            for (const RectF& r : dirty) Paint(&r);
            painted_ = whole.w * whole.h > 0 ? area / (whole.w * whole.h) : 0;
        }
    }
    whole_ = false;
    shown_.swap(frame_);
}

void CanvasRenderer::Paint(const RectF* within) {
    const RectF whole{0, 0, float(size_.w), float(size_.h)};
    const RectF area = within ? *within : whole;
    painted_ = whole.w * whole.h > 0 ? area.w * area.h / (whole.w * whole.h) : 1;
    gi_canvas_begin(area.x, area.y, within ? area.w : -1, area.h, static_cast<int>(Pack(clear_)));
    fill_ = Pack(clear_);
    int depth = 0;
    for (const Draw& d : frame_) {
        if (d.kind == Draw::Clip) {
            gi_canvas_clip(d.f[0], d.f[1], d.f[2], d.f[3]);
            ++depth;
            continue;
        }
        if (d.kind == Draw::Unclip) {
            if (depth == 0) continue;
            gi_canvas_unclip();
            --depth;
            fill_ = 0;  // restore() brought back the fill style of the save()
            continue;
        }
        if (within && !Meets(d.bounds, area)) continue;
        switch (d.kind) {
            case Draw::Rect:
                SetFill(Colour{std::uint8_t(d.c0 >> 24), std::uint8_t(d.c0 >> 16), std::uint8_t(d.c0 >> 8),
                               std::uint8_t(d.c0)});
                gi_canvas_rect(d.f[0], d.f[1], d.f[2], d.f[3]);
                break;
            case Draw::Round:
                SetFill(Colour{std::uint8_t(d.c0 >> 24), std::uint8_t(d.c0 >> 16), std::uint8_t(d.c0 >> 8),
                               std::uint8_t(d.c0)});
                gi_canvas_round_rect(d.f[0], d.f[1], d.f[2], d.f[3], d.f[4]);
                break;
            case Draw::Stroke:
                gi_canvas_stroke_round_rect(d.f[0], d.f[1], d.f[2], d.f[3], d.f[4], d.f[5],
                                            static_cast<int>(d.c0));
                break;
            case Draw::Gradient:
                gi_canvas_gradient(d.f[0], d.f[1], d.f[2], d.f[3], static_cast<int>(d.c0),
                                   static_cast<int>(d.c1), d.i0);
                fill_ = 0;
                break;
            case Draw::Circle:
                SetFill(Colour{std::uint8_t(d.c0 >> 24), std::uint8_t(d.c0 >> 16), std::uint8_t(d.c0 >> 8),
                               std::uint8_t(d.c0)});
                gi_canvas_circle(d.f[0], d.f[1], d.f[2]);
                break;
            case Draw::Fan:
                SetFill(Colour{std::uint8_t(d.c0 >> 24), std::uint8_t(d.c0 >> 16), std::uint8_t(d.c0 >> 8),
                               std::uint8_t(d.c0)});
                gi_canvas_fan(&d.points[0].x, static_cast<int>(d.points.size()));
                break;
            case Draw::Arc:
                gi_canvas_arc(d.f[0], d.f[1], d.f[2], d.f[3], d.f[4], d.f[5], static_cast<int>(d.c0),
                              static_cast<int>(d.c1));
                break;
            case Draw::Texture:
                gi_canvas_texture_draw(d.i0, d.f[0], d.f[1], d.f[2], d.f[3], d.f[4], d.f[5], d.f[6], d.f[7],
                                       static_cast<int>(d.c0));
                break;
            case Draw::Text:
                gi_canvas_text(d.text.c_str(), d.f[0], d.f[1], d.i0, d.i1, static_cast<int>(d.c0));
                fill_ = 0;
                break;
            case Draw::Clip:
            case Draw::Unclip:
                break;
        }
    }
    gi_canvas_end(depth);
    fill_ = 0;
}

long CanvasRenderer::RepaintCheck() {
    std::vector<std::uint8_t> before = ReadPixels();
    std::swap(frame_, shown_);
    Paint(nullptr);
    std::swap(frame_, shown_);
    std::vector<std::uint8_t> after = ReadPixels();
    if (before.size() != after.size()) return -1;
    // Under a clip the browser may rasterise an anti-aliased edge up to some 15 levels differently:
    // what counts is a pixel that differs plainly, as a stale picture does.
    long differ = 0;
    for (std::size_t i = 0; i < before.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(before[i + c]) - int(after[i + c])) > 24) {
                ++differ;
                break;
            }
    return differ;
}

// Skips the crossing when the colour is already in force. Anything that changes the context's
// fillStyle by another route must set fill_ to 0.
void CanvasRenderer::SetFill(Colour c) {
    std::uint32_t p = Pack(c);
    if (p == fill_) return;
    gi_canvas_fill_style(static_cast<int>(p));
    fill_ = p;
}

// Only the top clip is tested, since PushClip stores each one already intersected with those below
// it. With no clip open, the whole canvas is the view.
bool CanvasRenderer::Culled(const RectF& r) const {
    if (r.empty()) return true;
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    return view.Intersect(r).empty();
}

void CanvasRenderer::FillRect(const RectF& r, Colour c) {
    if (c.a == 0 || Culled(r)) return;
    Draw d;
    d.kind = Draw::Rect;
    d.f[0] = r.x, d.f[1] = r.y, d.f[2] = r.w, d.f[3] = r.h;
    d.c0 = Pack(c);
    Record(std::move(d), r);
}

void CanvasRenderer::FillRoundedRect(const RectF& r, float radius, Colour c) {
    if (c.a == 0 || Culled(r)) return;
    float R = std::min({radius, r.w / 2, r.h / 2});
    if (R <= 0.5f) return FillRect(r, c);
    Draw d;
    d.kind = Draw::Round;
    d.f[0] = r.x, d.f[1] = r.y, d.f[2] = r.w, d.f[3] = r.h, d.f[4] = R;
    d.c0 = Pack(c);
    Record(std::move(d), r);
}

void CanvasRenderer::StrokeRoundedRect(const RectF& r, float radius, float width, Colour c) {
    if (c.a == 0 || width <= 0 || Culled(r)) return;
    // The stroke lies inside the rectangle, as the desktop draws it.
    float h = width / 2;
    RectF in{r.x + h, r.y + h, r.w - width, r.h - width};
    if (in.w <= 0 || in.h <= 0) return FillRect(r, c);
    float R = std::max(0.f, std::min({radius - h, in.w / 2, in.h / 2}));
    Draw d;
    d.kind = Draw::Stroke;
    d.f[0] = in.x, d.f[1] = in.y, d.f[2] = in.w, d.f[3] = in.h, d.f[4] = R, d.f[5] = width;
    d.c0 = Pack(c);
    Record(std::move(d), r);
}

void CanvasRenderer::FillGradient(const RectF& r, Colour from, Colour to, GradientDirection g) {
    if ((from.a == 0 && to.a == 0) || Culled(r)) return;
    Draw d;
    d.kind = Draw::Gradient;
    d.f[0] = r.x, d.f[1] = r.y, d.f[2] = r.w, d.f[3] = r.h;
    d.c0 = Pack(from), d.c1 = Pack(to);
    d.i0 = g == GradientDirection::Vertical ? 1 : 0;
    Record(std::move(d), r);
}

void CanvasRenderer::FillCircle(PointF centre, float radius, Colour c) {
    const RectF box{centre.x - radius, centre.y - radius, 2 * radius, 2 * radius};
    if (c.a == 0 || radius <= 0 || Culled(box)) return;
    Draw d;
    d.kind = Draw::Circle;
    d.f[0] = centre.x, d.f[1] = centre.y, d.f[2] = radius;
    d.c0 = Pack(c);
    Record(std::move(d), box);
}

void CanvasRenderer::FillFan(const std::vector<PointF>& points, Colour c) {
    if (c.a == 0 || points.size() < 3) return;
    float x0 = points[0].x, y0 = points[0].y, x1 = x0, y1 = y0;
    for (PointF p : points)
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    const RectF box{x0, y0, x1 - x0, y1 - y0};
    if (Culled(Grown(box, 1))) return;
    static_assert(sizeof(PointF) == 2 * sizeof(float));
    Draw d;
    d.kind = Draw::Fan;
    d.points = points;
    d.c0 = Pack(c);
    Record(std::move(d), box);
}

void CanvasRenderer::StrokeArc(PointF centre, float radius, float width, float from, float to, Colour start,
                               Colour end) {
    from = std::clamp(from, 0.f, 1.f), to = std::clamp(to, 0.f, 1.f);
    const float r = radius + width / 2;
    const RectF box{centre.x - r, centre.y - r, 2 * r, 2 * r};
    if (!(to > from) || width <= 0 || radius <= 0 || (start.a == 0 && end.a == 0) || Culled(box)) return;
    Draw d;
    d.kind = Draw::Arc;
    d.f[0] = centre.x, d.f[1] = centre.y, d.f[2] = radius, d.f[3] = width, d.f[4] = from, d.f[5] = to;
    d.c0 = Pack(start), d.c1 = Pack(end);
    Record(std::move(d), box);
}

TextureId CanvasRenderer::CreateTexture(int w, int h, const std::uint8_t* rgba) {
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF || !rgba) return 0;
    TextureId id = next_++;
    gi_canvas_texture_rgba(static_cast<int>(id), w, h, rgba);
    ++texturesCreated_;
    return id;
}

// A non-zero id only means that the file exists; the picture appears once the browser has decoded
// it, and TextureSize gives 0 x 0 until then.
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
    Draw d;
    d.kind = Draw::Texture;
    d.i0 = static_cast<int>(id);
    d.f[0] = dst.x, d.f[1] = dst.y, d.f[2] = dst.w, d.f[3] = dst.h;
    d.f[4] = src.x, d.f[5] = src.y, d.f[6] = src.w, d.f[7] = src.h;
    d.c0 = Pack(tint);
    Record(std::move(d), dst);
}

void CanvasRenderer::PushClip(const RectF& r) {
    RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    clips_.push_back(view.Intersect(r));
    const RectF& c = clips_.back();
    Draw d;
    d.kind = Draw::Clip;
    d.f[0] = c.x, d.f[1] = c.y, d.f[2] = std::max(0.f, c.w), d.f[3] = std::max(0.f, c.h);
    // A clip that leaves the view as it was changes no pixel, come or gone: where the frames part
    // around it, it marks nothing (a full-screen layer's clip would mark the whole canvas).
    Record(std::move(d), SameRect(c, view) ? RectF{} : c);
}

void CanvasRenderer::PopClip() {
    if (clips_.empty()) return;
    const RectF c = clips_.back();
    clips_.pop_back();
    const RectF view = clips_.empty() ? RectF{0, 0, float(size_.w), float(size_.h)} : clips_.back();
    Draw d;
    d.kind = Draw::Unclip;
    Record(std::move(d), SameRect(c, view) ? RectF{} : c);
}

// --- Text ------------------------------------------------------------------------------------

float CanvasRenderer::Advance(char32_t cp, int pixelSize, bool bold) {
    int size = ClampSize(pixelSize);
    // A code point needs at most 21 bits, the clamped size sits above it from bit 21, and bold is
    // bit 40, so the fields cannot overlap.
    std::uint64_t key = std::uint64_t(cp) | (std::uint64_t(size) << 21) | (std::uint64_t(bold) << 40);
    auto it = advances_.find(key);
    if (it != advances_.end()) return it->second;
    // A newline must take no width, but canvas measures it as if it were a space, so it is never
    // sent across.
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
    // Line height is ascent plus descent. Where the browser reports neither, the page's fallbacks
    // apply: size 100 gives 116 + 29 = 145. The result is kept per clamped size, so each size
    // crosses over once.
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
            if (c.a != 0) {
                // The run's box: its pens' span on the line, with room for glyphs that overhang.
                const PlacedGlyph& last = layout.glyphs[j - 1];
                const float size = static_cast<float>(ClampSize(g0.size));
                RectF box{origin.x + g0.x, origin.y + line.top, last.x + last.advance - g0.x, line.height};
                Draw d;
                d.kind = Draw::Text;
                d.text = run;
                d.f[0] = origin.x + g0.x, d.f[1] = origin.y + g0.baseline;
                d.i0 = ClampSize(g0.size), d.i1 = g0.bold ? 1 : 0;
                d.c0 = Pack(c);
                Record(std::move(d), Grown(box, size * 0.3f));
            }
            i = j;
        }
    }
}

// --- Screenshots -----------------------------------------------------------------------------

std::string CanvasRenderer::SaveScreenshot(const std::filesystem::path& file) {
    // No file is written: the path serves only as the name under which the page keeps the image,
    // and the returned string is always empty.
    gi_canvas_screenshot(file.c_str());
    return {};
}

std::vector<std::uint8_t> CanvasRenderer::ReadPixels() {
    std::vector<std::uint8_t> px(std::size_t(size_.w) * size_.h * 4);
    // An empty vector tells the caller that nothing could be read, as when the canvas no longer
    // has the size recorded by the last FitToPage.
    if (px.empty() || !gi_canvas_read_pixels(px.data(), size_.w, size_.h)) px.clear();
    return px;
}

}  // namespace engine::render
