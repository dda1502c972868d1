// The colonisation page's pictures (planet, progress ring), its press pulse and its celebration.
#include "game/features/colony_look.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/core/scene.hpp"
#include "engine/render/renderer.hpp"
#include "engine/time/frame_clock.hpp"
#include "engine/ui/props.hpp"
#include "engine/ui/ui_draw.hpp"

using engine::GameObject;
using engine::ui::Colour;
using engine::ui::RectOf;
using engine::ui::RectTransform;
namespace rd = engine::render;

namespace {

constexpr float kPi = 3.14159265358979f;

// NaN passes both comparisons and comes out unchanged, so a caller that may hold one has to filter
// it first, as the ring does with its progress.
float Clamp01(float v) {
    return v < 0 ? 0 : v > 1 ? 1 : v;
}
// An S-shaped ramp from 0 at a to 1 at b with flat ends. It needs a < b, since equal bounds divide
// by zero. Smooth(0.75, 1, 0.875) has t = 0.5 and gives 0.5.
float Smooth(float a, float b, float x) {
    float t = Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

struct Rgb {
    float r = 0, g = 0, b = 0;
};
// Takes 0xRRGGBB: 0x3FC1FF becomes 63/255, 193/255 and 255/255, about (0.25, 0.76, 1).
Rgb Of(std::uint32_t hex) {
    return {((hex >> 16) & 255) / 255.f, ((hex >> 8) & 255) / 255.f, (hex & 255) / 255.f};
}
Rgb Of(Colour c) {
    return {c.r / 255.f, c.g / 255.f, c.b / 255.f};
}
Rgb Mix(Rgb a, Rgb b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb Scale(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
// Sums are not limited here, so added light may pass 1 until Paint::Store clamps it.
Rgb Add(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}

// A straight-alpha colour being composed, source over destination.
struct Paint {
    Rgb c;
    float a = 0;
    // The result is divided by the combined alpha because the colour is kept unmultiplied. With
    // 0.5 over an existing 0.5, out is 0.75, and the new colour weighs 0.5/0.75 = 2/3 against 1/3
    // for the old one.
    void Over(Rgb src, float srcA) {
        if (srcA <= 0) return;
        float out = srcA + a * (1 - srcA);
        if (out <= 0) return;
        c = Scale(Add(Scale(src, srcA), Scale(c, a * (1 - srcA))), 1 / out);
        a = out;
    }
    void Store(std::uint8_t* px) const {
        // Clamping comes before the conversion: a rim-lit channel above 1 would otherwise wrap
        // round in the byte and show as a dark speck.
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(Clamp01(v) * 255)); };
        px[0] = byte(c.r);
        px[1] = byte(c.g);
        px[2] = byte(c.b);
        px[3] = byte(a);
    }
};

// Smooth value noise on a lattice, for the bands' turbulence: the same picture on every run.
float Lattice(int x, int y) {
    // The casts to unsigned let negative coordinates and overflowing products wrap in a defined
    // way, so the hash is the same on every platform.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    // Keeps 16 mixed bits, which gives a value from 0 to 1 inclusive.
    return static_cast<float>((h ^ (h >> 16)) & 0xFFFF) / 65535.f;
}
float Noise(float x, float y) {
    // Rounding down rather than towards zero keeps the fraction in 0..1 for negative coordinates
    // too; longitude and latitude are negative over half the disc.
    float fx = std::floor(x), fy = std::floor(y);
    int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    float tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    float a = Lattice(ix, iy), b = Lattice(ix + 1, iy), c = Lattice(ix, iy + 1), d = Lattice(ix + 1, iy + 1);
    // Bilinear blend of the four corners, multiplied out: at tx = ty = 1 everything cancels except
    // d, so neighbouring cells meet without a seam.
    return a + (b - a) * tx + (c - a) * ty + (a - b - c + d) * tx * ty;
}
float Turbulence(float x, float y) {
    // The weights 0.6, 0.3 and 0.1 add up to 1, so the sum stays in 0..1 like a single Noise. The
    // offsets keep the three layers from lining up at the origin.
    return Noise(x, y) * 0.6f + Noise(x * 2.1f + 7.3f, y * 2.1f + 1.9f) * 0.3f +
           Noise(x * 4.3f + 3.1f, y * 4.3f + 5.7f) * 0.1f;
}

// Band colours from dark to light, the atmosphere and the rim light.
struct Palette {
    Rgb bands[4];
    Rgb air;
    Rgb rim;
};
const Palette& PaletteOf(int index) {
    static const Palette palettes[] = {
        {{Of(0x1B3A8C), Of(0x2F7BF5), Of(0x69B7FF), Of(0xBFE8FF)}, Of(0x3FC1FF), Of(0xA6E6FF)},  // blue
        {{Of(0x6E3512), Of(0xC06A26), Of(0xE8A95A), Of(0xF7DDB0)}, Of(0xFFB35C), Of(0xFFE2AC)},  // amber
        {{Of(0x0E4A50), Of(0x1F8F8A), Of(0x5CCBB5), Of(0xC8F4E6)}, Of(0x54E0C8), Of(0xB4FFF0)},  // teal
        {{Of(0x35206E), Of(0x6645C4), Of(0xA07BFF), Of(0xE2D6FF)}, Of(0xB08CFF), Of(0xE6DAFF)},  // violet
        {{Of(0x661C2C), Of(0xB3424E), Of(0xE7847A), Of(0xF8D2C4)}, Of(0xFF8A7A), Of(0xFFD6CC)},  // rose
    };
    constexpr int count = static_cast<int>(sizeof palettes / sizeof palettes[0]);
    int i = index % count;
    // The remainder of a negative index is negative in C++, so it is lifted back into the table: 7
    // picks row 2 and -1 picks row 4.
    return palettes[i < 0 ? i + count : i];
}

Rgb BandColour(const Palette& p, float t) {
    t = Clamp01(t) * 3;
    // The limit of 2 matters at t = 1, where the scaled value is 3 and bands[i + 1] would read
    // past the fourth colour. For t = 0.5 the scaled value is 1.5, halfway between bands 1 and 2.
    int i = std::min(2, static_cast<int>(t));
    return Mix(p.bands[i], p.bands[i + 1], Smooth(0, 1, t - static_cast<float>(i)));
}

}  // namespace

// Must equal the number of rows in PaletteOf, which counts its own table. The planet's texture key
// is reduced modulo this number, so a value that is too low would give two palettes the same key.
int Fun_星球配色数量() {
    return 5;
}

// Each pixel is treated as a point on a unit sphere seen from the front: glow first, then the
// surface colour from latitude and longitude, then the lighting, laid over the glow by the disc's
// coverage. A side of zero or less gives an empty vector.
像素 Fun_星球像素(int n, int 配色) {
    // The first factor is widened to size_t, so the whole product is computed in that type. The
    // max stops a negative side from turning into a huge size.
    像素 out(static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0) * 4, 0);
    if (n <= 0) return out;
    const Palette& pal = PaletteOf(配色);
    const float half = n / 2.f;
    const float R = kPlanetRadius * n;
    // Light from the upper left and a little in front (x right, y down, z towards the viewer).
    const float lx = -0.62f, ly = -0.52f, lz = 0.59f;
    const float tilt = -0.38f, ct = std::cos(tilt), st = std::sin(tilt);
    // Room left for the glow between disc and picture edge: for n = 100, half is 50 and R is 44,
    // which leaves 6 pixels.
    const float glowReach = half - R;
    // Shifts the noise and the waves, so palettes differ in pattern as well as in colour.
    const float phase = static_cast<float>(配色) * 1.7f;
    for (int py = 0; py < n; ++py) {
        for (int px = 0; px < n; ++px) {
            // The half pixel samples at pixel centres, which keeps the disc symmetric for odd and
            // even sides.
            const float dxp = px + 0.5f - half, dyp = py + 0.5f - half;
            const float x = dxp / R, y = dyp / R;
            const float d = std::sqrt(x * x + y * y);
            const float dpx = d * R;  // distance from the centre in pixels
            Paint paint;
            // The atmosphere: a glow round the disc, stronger on the lit side, gone at the edge.
            if (dpx > R - 2 && glowReach > 0) {
                // 0 at the rim and 1 at the picture's edge. The glow starts two pixels inside the
                // disc so that the softened rim blends into glow and not into transparency; max
                // holds those inner pixels at 0.
                const float out = std::max(0.f, dpx - R) / glowReach;
                // The cosine between the pixel's direction and the light's direction in the plane,
                // moved to 0..1; 0.8 is roughly the length of (lx, ly). The centre has no
                // direction and gets the middle value.
                const float lit = d > 0 ? Clamp01(0.5f + 0.5f * (x * lx + y * ly) / (d * 0.8f)) : 0.5f;
                // The exponential alone would still leave about 1.5% at the edge, a visible
                // square; the last factor brings it to exactly zero there.
                float g = std::exp(-out * 4.2f) * (0.22f + 0.38f * lit) * (1 - Smooth(0.75f, 1.f, out));
                paint.Over(pal.air, g);
            }
            // Share of the pixel inside the disc, a ramp one pixel wide: 0.5 exactly on the rim
            // and 1 from half a pixel inwards.
            const float cover = Clamp01(R - dpx + 0.5f);
            if (cover > 0) {
                // Height of the sphere above the disc. Rim pixels can have d slightly above 1, and
                // the max keeps the root from giving NaN.
                const float z = std::sqrt(std::max(0.f, 1 - d * d));
                // Bands follow latitude on a tilted sphere, stirred by a little turbulence.
                const float xr = x * ct - y * st, yr = x * st + y * ct;
                // y grows downwards, so the sign is turned to make the upper half north. The clamp
                // is for the same rim pixels, for which asin has no value.
                const float lat = std::asin(std::clamp(-yr, -1.f, 1.f));
                const float lon = std::atan2(xr, std::max(z, 1e-4f));
                const float stir = Turbulence(lon * 2.2f + phase, lat * 6.5f + phase);
                const float b = lat * 3.4f + 0.3f * std::sin(lon * 1.4f + lat * 2.2f + phase) + 0.6f * stir;
                // One light-dark cycle per 2 units of b. Latitude spans about ±1.57, times 3.4 is
                // ±5.3, so some five cycles fit from pole to pole before the stirring.
                float t = 0.5f + 0.5f * std::sin(b * kPi);
                Rgb base = BandColour(pal, t);
                base = Scale(base, 0.92f + 0.16f * std::sin(b * 3.1f * kPi + 1.f));
                // A storm: a pale oval with a darker edge in the southern bands.
                const float sx = (lon - 0.45f) / 0.34f, sy = (lat + 0.42f) / 0.15f;
                // Squared distance in units of the oval's half axes: 0 at its centre, 1 on its
                // outline.
                const float s = sx * sx + sy * sy;
                if (s < 1.6f) {
                    const float core = 1 - Smooth(0.f, 1.f, s);
                    // Climbs to full strength on the outline and falls to zero at s = 1.6, the
                    // same limit as the test above, so the storm ends without a visible cut.
                    const float edge = Smooth(0.7f, 1.f, s) * (1 - Smooth(1.f, 1.6f, s));
                    base = Mix(base, pal.bands[3], core * 0.85f);
                    base = Mix(base, pal.bands[0], edge * 0.45f);
                }
                // Soft terminator, limb darkening, haze at the limb and the rim light.
                const float lambert = x * lx + y * ly + z * lz;
                // The ramp starts at -0.25, so the light reaches a little past the geometric
                // shadow line, and 0.07 keeps the night side from going black.
                const float light = 0.07f + 1.0f * Smooth(-0.25f, 0.9f, lambert);
                Rgb c = Scale(base, light * (0.78f + 0.22f * z));
                // z is 1 at the centre and 0 at the rim, so the power holds the haze to a narrow
                // border: at z = 0.5 it is only 0.125.
                const float limb = std::pow(1 - z, 3.f);
                c = Mix(c, Scale(pal.air, 0.35f + 0.65f * light), limb * 0.55f);
                const float rimSide = Clamp01(0.35f + 0.9f * Clamp01(lambert + 0.45f));
                c = Add(c, Scale(pal.rim, std::pow(1 - z, 4.f) * rimSide * 0.75f));
                paint.Over(c, cover);
            }
            paint.Store(&out[(static_cast<std::size_t>(py) * n + px) * 4]);
        }
    }
    return out;
}

namespace {

// Where a ring of side n and stroke `粗细` lies: its stroke's width, the head's glow reach beyond
// the stroke, and the radius of the stroke's centre line (inside the picture with the glow).
struct RingShape {
    float half = 0, width = 0, glow = 0, mid = 0;
};
RingShape RingShapeOf(int n, float 粗细) {
    RingShape s;
    s.half = n / 2.f;
    s.width = std::clamp(粗细, 1.f, s.half / 2);
    s.glow = s.width * 0.9f;
    s.mid = s.half - s.width / 2 - std::max(1.f, s.glow * 0.6f);
    return s;
}

// The tail of the fill is this much of the head's brightness; the fill brightens along the sweep.
constexpr float kRingTail = 0.62f;
// How bright the head's spark is, mixed from the fill towards white, and how strong.
constexpr float kSparkWhite = 0.55f, kSparkStrength = 0.7f;
float Spark(float distance) {  // the spark's strength at a distance in units of its reach
    return std::exp(-distance * distance * 3.2f) * kSparkStrength;
}

// Coverage of the stroke at a pixel `off` from the centre line.
float Band(const RingShape& s, float off) {
    return Clamp01(s.width / 2 - off + 0.5f);
}

// A square of side n with white pixels whose alpha is cover(dx, dy) (from the centre).
template <class Cover>
像素 WhitePicture(int n, Cover cover) {
    像素 out(static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0) * 4, 0);
    const float half = n / 2.f;
    for (int py = 0; py < n; ++py)
        for (int px = 0; px < n; ++px) {
            const float a = cover(px + 0.5f - half, py + 0.5f - half);
            if (a <= 0) continue;
            std::uint8_t* p = &out[(static_cast<std::size_t>(py) * n + px) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::lround(Clamp01(a) * 255));
        }
    return out;
}

}  // namespace

像素 Fun_进度环像素(int n, float 粗细, float 进度, Colour 轨道, Colour 填充) {
    像素 out(static_cast<std::size_t>(std::max(n, 0)) * std::max(n, 0) * 4, 0);
    if (n <= 0) return out;
    const RingShape shape = RingShapeOf(n, 粗细);
    const float half = shape.half, width = shape.width, glow = shape.glow, mid = shape.mid;
    const float amount = std::isfinite(进度) ? Clamp01(进度) : 0;
    const float sweep = amount * 2 * kPi;
    const Rgb track = Of(轨道), headColour = Of(填充);
    const Rgb tailColour = Scale(headColour, kRingTail);
    const Rgb spark = Mix(headColour, Rgb{1, 1, 1}, kSparkWhite);
    // Centres of the round ends: twelve o'clock and the head.
    const float sx = 0, sy = -mid;
    const float hx = mid * std::sin(sweep), hy = -mid * std::cos(sweep);
    const bool partial = amount > 0 && amount < 1;
    for (int py = 0; py < n; ++py) {
        for (int px = 0; px < n; ++px) {
            const float dx = px + 0.5f - half, dy = py + 0.5f - half;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float off = std::fabs(r - mid);
            if (off > width / 2 + glow + 1) continue;
            Paint paint;
            const float band = Band(shape, off);
            paint.Over(track, band * 轨道.a / 255.f);
            float fill = 0;
            float along = 0;  // 0 at the start, 1 at the head
            if (amount >= 1) {
                fill = band;
                along = 1;
            } else if (amount > 0) {
                float angle = std::atan2(dx, -dy);
                if (angle < 0) angle += 2 * kPi;
                if (angle <= sweep) fill = band;
                along = sweep > 0 ? std::min(1.f, angle / sweep) : 0;
                const float ds = std::hypot(dx - sx, dy - sy), dh = std::hypot(dx - hx, dy - hy);
                const float capS = Clamp01(width / 2 - ds + 0.5f), capH = Clamp01(width / 2 - dh + 0.5f);
                if (capH > fill) {
                    fill = capH;
                    along = 1;
                }
                if (capS > fill) {
                    fill = capS;
                    along = 0;
                }
            }
            paint.Over(Mix(tailColour, headColour, along), fill * 填充.a / 255.f);
            if (partial) paint.Over(spark, Spark(std::hypot(dx - hx, dy - hy) / (width / 2 + glow)));
            paint.Store(&out[(static_cast<std::size_t>(py) * n + px) * 4]);
        }
    }
    return out;
}

像素 Fun_圆点像素(int n) {
    const float r = n / 2.f;
    return WhitePicture(n, [&](float dx, float dy) { return Clamp01(r - std::hypot(dx, dy)); });
}

像素 Fun_光晕像素(int n) {
    const float r = n / 2.f;
    // Faded out over the last quarter of its reach, so the picture's square edge never shows.
    return WhitePicture(n, [&](float dx, float dy) {
        const float d = std::hypot(dx, dy) / r;
        return Spark(d) * Clamp01((1 - d) * 4);
    });
}

// ---- textures ---------------------------------------------------------------------------------
namespace {

// Generated pictures, kept per renderer and key; the least recently drawn goes first when full.
struct Generated {
    std::uint64_t owner = 0;  // the renderer's serial
    std::string key;
    rd::TextureId id = 0;
    std::uint64_t used = 0;
};
std::vector<Generated>& Cache() {
    static std::vector<Generated> cache;
    return cache;
}
constexpr std::size_t kCacheSize = 12;

rd::TextureId Picture(rd::Renderer& r, const std::string& key, int n, const std::function<像素()>& make) {
    static std::uint64_t clock = 0;
    auto& cache = Cache();
    // Textures of another renderer are that renderer's business; forget them.
    cache.erase(
        std::remove_if(cache.begin(), cache.end(), [&](const Generated& g) { return g.owner != r.Serial(); }),
        cache.end());
    for (auto& g : cache)
        if (g.key == key) {
            g.used = ++clock;
            return g.id;
        }
    像素 px = make();
    rd::TextureId id = r.CreateTexture(n, n, px.data());
    if (!id) return 0;
    if (cache.size() >= kCacheSize) {
        auto oldest =
            std::min_element(cache.begin(), cache.end(),
                             [](const Generated& a, const Generated& b) { return a.used < b.used; });
        r.DestroyTexture(oldest->id);
        cache.erase(oldest);
    }
    cache.push_back({r.Serial(), key, id, ++clock});
    return id;
}

// The drawn square in output pixels and its side at the object's own scale (a pulse or a box
// growing in does not make a new picture each frame).
struct Square {
    rd::RectF dst;
    int side = 0;
};
// Centres the largest square that fits: a 300 × 200 box gives a side of 200, moved 50 to the
// right.
Square SquareOf(const engine::ui::DrawContext& ctx) {
    engine::ui::Rect w = ctx.fit.ToWindow(ctx.world);
    const float s = std::min(w.w, w.h);
    Square sq;
    sq.dst = {w.x + (w.w - s) / 2, w.y + (w.h - s) / 2, s, s};
    // Divides the current scale out again: a side of 184 during a pulse at 0.92 gives 200, the
    // same key as at rest. A scale near zero, as when a box starts to grow, is not divided by.
    const float own = ctx.scale > 1e-3f ? s / ctx.scale : s;
    // Above 2048 the picture stops growing and is stretched to the square when drawn.
    sq.side = std::clamp(static_cast<int>(std::lround(own)), 0, 2048);
    return sq;
}

Colour Tinted(Colour c, Colour tint, float alpha) {
    // Rounds to the nearest value and makes 255 neutral: (200 × 255 + 127) / 255 is 200.
    auto mul = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>((a * b + 127) / 255); };
    return Colour{mul(c.r, tint.r), mul(c.g, tint.g), mul(c.b, tint.b), mul(c.a, tint.a)}.WithAlpha(alpha);
}

std::uint32_t Pack(Colour c) {
    return (std::uint32_t(c.r) << 24) | (std::uint32_t(c.g) << 16) | (std::uint32_t(c.b) << 8) | c.a;
}

// The ring's fill in steps fine enough for a smooth sweep; any progress above zero shows.
int RingStep(float amount) {
    // Written as a negation so that NaN also lands on step 0.
    if (!(amount > 0)) return 0;
    if (amount >= 1) return 2048;
    // Rounding must not reach the two end states: 0.0001 would round to 0 and is shown as 1,
    // 0.9999 would round to 2048 and stays at 2047, so only a complete ring looks closed.
    return std::clamp(static_cast<int>(std::lround(amount * 2048)), 1, 2047);
}

}  // namespace

void Mod_星球画面::Load(const nlohmann::ordered_json& props) {
    Image::Load(props);
    engine::ui::props::Read(props, "palette", palette);
}

void Mod_星球画面::Draw(const engine::ui::DrawContext& ctx) {
    Colour c = Tinted(color, tint, ctx.alpha);
    // Colour and alpha are applied at drawing time and are not part of the picture, so a fade
    // reuses one texture.
    if (c.a == 0) return;
    Square sq = SquareOf(ctx);
    if (sq.side < 4) return;
    const int n = sq.side, pal = palette;
    std::string key = "星球/" + std::to_string(n) + "/" + std::to_string(pal % Fun_星球配色数量());
    if (rd::TextureId id = Picture(ctx.renderer, key, n, [n, pal] { return Fun_星球像素(n, pal); }))
        ctx.renderer.DrawTexture(id, sq.dst, {}, c);
}

void Mod_进度环::Load(const nlohmann::ordered_json& props) {
    Image::Load(props);
    engine::ui::props::ReadColour(props, "trackColor", trackColor);
    engine::ui::props::Read(props, "thickness", thickness);
    // Set after the base load, so the ring stays radial whatever that left in the field.
    fillMethod = engine::ui::FillMethod::Radial360;
}

// Changes when the ring would look different: track colour in the upper half, fill step from bit
// 8, thickness in quarter units at the bottom. Using the step instead of the raw amount means that
// progress too small to move the fill leaves the key alone.
std::uint64_t Mod_进度环::DrawKey() const {
    return (static_cast<std::uint64_t>(Pack(trackColor)) << 32) ^
           (static_cast<std::uint64_t>(RingStep(fillAmount)) << 8) ^
           static_cast<std::uint64_t>(std::lround(thickness * 4));
}

// The ring is drawn each frame from the renderer's arcs: the track all round, the fill from
// twelve o'clock brightening from its tail to its head, round ends (a white dot picture, tinted)
// and the head's spark (a white picture, tinted). Only the two small pictures are made, once per
// size: a new fill amount makes no picture.
void Fun_画进度环(rd::Renderer& r, const rd::RectF& dst, const 进度环画法& look) {
    const int n = look.side, step = RingStep(look.进度);
    if (n < 4 || dst.w <= 0) return;
    const RingShape shape = RingShapeOf(n, look.粗细);
    // The shape is worked out at the object's own scale (n pixels across) and drawn into dst.
    const float k = dst.w / static_cast<float>(n);
    const rd::PointF centre{dst.x + dst.w / 2, dst.y + dst.h / 2};
    const float mid = shape.mid * k, width = shape.width * k;
    auto tinted = [&](Colour c, float alpha) {
        const float a = Clamp01(alpha) * look.不透明度 * (look.色调.a / 255.f);
        return Colour{static_cast<std::uint8_t>((c.r * look.色调.r + 127) / 255),
                      static_cast<std::uint8_t>((c.g * look.色调.g + 127) / 255),
                      static_cast<std::uint8_t>((c.b * look.色调.b + 127) / 255),
                      static_cast<std::uint8_t>(std::lround(Clamp01(a) * 255))};
    };
    const Colour track = tinted(look.轨道, look.轨道.a / 255.f);
    r.StrokeArc(centre, mid, width, 0, 1, track, track);
    if (step == 0) return;
    const Colour head = tinted(look.填充, 1);
    if (step >= 2048) {
        r.StrokeArc(centre, mid, width, 0, 1, head, head);
        return;
    }
    const float amount = static_cast<float>(step) / 2048.f;
    auto shade = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * kRingTail)); };
    const Colour tail{shade(head.r), shade(head.g), shade(head.b), head.a};
    r.StrokeArc(centre, mid, width, 0, amount, tail, head);
    auto at = [&](float turn, float side) {
        const float a = turn * 2 * kPi;
        const float x = centre.x + mid * std::sin(a), y = centre.y - mid * std::cos(a);
        return rd::RectF{x - side * k / 2, y - side * k / 2, side * k, side * k};
    };
    // A round end covers what lies within half the stroke's width (and half a pixel of edge).
    const float side = shape.width + 1;
    const int dot = std::max(2, static_cast<int>(std::ceil(side)));
    if (rd::TextureId end =
            Picture(r, "环端/" + std::to_string(dot), dot, [=] { return Fun_圆点像素(dot); })) {
        r.DrawTexture(end, at(0, side), {}, tail);
        r.DrawTexture(end, at(amount, side), {}, head);
    }
    const float spread = shape.width + 2 * shape.glow;
    const int reach = std::max(2, static_cast<int>(std::ceil(spread)) + 2);
    auto toward_white = [](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(v + (255 - v) * kSparkWhite));
    };
    const Colour spark = tinted(
        Colour{toward_white(look.填充.r), toward_white(look.填充.g), toward_white(look.填充.b), 255}, 1);
    if (rd::TextureId glow =
            Picture(r, "环光/" + std::to_string(reach), reach, [=] { return Fun_光晕像素(reach); }))
        r.DrawTexture(glow, at(amount, spread), {}, spark);
}

void Mod_进度环::Draw(const engine::ui::DrawContext& ctx) {
    Square sq = SquareOf(ctx);
    if (ctx.alpha <= 0) return;
    进度环画法 look;
    look.side = sq.side;
    look.粗细 = thickness * ctx.fit.scale;  // the pictures are made at the object's own scale
    look.进度 = fillAmount;
    look.轨道 = trackColor;
    look.填充 = color;
    // The fill's alpha (a fading shock ring) is applied when drawing, so fading makes no new picture.
    look.不透明度 = ctx.alpha * (color.a / 255.f);
    look.色调 = tint;
    Fun_画进度环(ctx.renderer, sq.dst, look);
}

// ---- pulse ------------------------------------------------------------------------------------
void Fun_按下脉冲(GameObject& target) {
    RectTransform* rt = RectOf(&target);
    if (!rt) return;
    engine::Handle<RectTransform> h(rt);
    // The closures hold a handle and not the pointer, because the object may be destroyed while
    // the pulse still runs.
    auto get = [h] { return h ? h->localScale.x : 1.f; };
    auto set = [h](float v) {
        if (auto* t = h.get()) t->localScale = {v, v};
    };
    // One pulse at a time on an object: a new press takes over from the running one.
    static std::vector<std::pair<engine::Handle<RectTransform>, engine::Tween>> running;
    // The list is static, so finished pulses and dead objects are dropped at each press to keep it
    // from growing.
    running.erase(std::remove_if(running.begin(), running.end(),
                                 [](const auto& e) { return !e.first || !e.second.IsActive(); }),
                  running.end());
    for (auto& e : running)
        if (e.first.get() == rt) e.second.Kill();
    const engine::Owner owner = engine::OwnerWhileAlive(*rt);
    engine::Sequence s = engine::tweens::Sequence(owner);
    // Down in 0.066 s and back in 0.154 s; OutBack carries the scale a little past 1 before it
    // settles.
    s.Append(engine::tweens::To(owner, get, set, kPulseLow, kPulseSeconds * 0.3));
    s.Append(engine::tweens::To(owner, get, set, 1.f, kPulseSeconds * 0.7).SetEase(engine::Ease::OutBack));
    running.emplace_back(h, s);
}

// ---- celebration ------------------------------------------------------------------------------
namespace {
constexpr int kPlanetParticles = 18;
constexpr float kGalaxyBannerRise = 330;
constexpr int kGalaxyParticles = 36;
// The particles pick from these with i % 4, so that number has to follow the size of this table.
const Colour kParticleColours[] = {engine::ui::Hex(0xFFD45C), engine::ui::Hex(0xE5942A),
                                   engine::ui::Hex(0x3FC1FF), engine::ui::Hex(0xFFFFFF)};

template <class T>
T* Part(GameObject& root, const char* path) {
    GameObject* o = root.Find(path);
    return o ? o->GetComponent<T>() : nullptr;
}

// The celebration's tweens, bound to its root; each one is kept in `kept`, so a new showing can
// stop the old one.
struct CelebrationTweens {
    engine::Owner owner;
    std::vector<engine::Tween>& kept;

    // Sets `from` at once, then runs to `to` after `delay`.
    engine::Tween Float(std::function<void(float)> set, float from, float to, double seconds, double delay,
                        engine::Ease ease) {
        set(from);
        auto value = std::make_shared<float>(from);
        engine::Tween t = engine::tweens::To(
            owner, [value] { return *value; },
            [value, set](float v) {
                *value = v;
                set(v);
            },
            to, seconds);
        t.SetEase(ease).SetDelay(delay);
        kept.push_back(t);
        return t;
    }
};

std::function<void(float)> ScaleOf(GameObject* o) {
    engine::Handle<GameObject> h = o ? o->handle() : engine::Handle<GameObject>();
    return [h](float v) {
        if (GameObject* g = h.get())
            if (RectTransform* r = RectOf(g)) r->localScale = {v, v};
    };
}

std::function<void(float)> AlphaOf(engine::ui::Graphic* g, std::uint8_t full) {
    engine::Handle<engine::ui::Graphic> h(g);
    return [h, full](float v) {
        if (auto* x = h.get()) x->color.a = static_cast<std::uint8_t>(std::lround(Clamp01(v) * full));
    };
}

// The whole thing fades out over its last third, then hides.
void FadeOut(CelebrationTweens& tw, GameObject& root, double total) {
    auto* group = root.GetComponent<engine::ui::CanvasGroup>();
    if (!group) return;
    engine::Handle<engine::ui::CanvasGroup> g(group);
    tw.Float(
          [g](float v) {
              if (auto* x = g.get()) x->alpha = v;
          },
          1, 0, total / 3, total * 2 / 3, engine::Ease::InQuad)
        .OnComplete([h = root.handle()] {
            if (GameObject* o = h.get()) o->SetActive(false);
        });
}

// The banner pops in; a galaxy's stands higher, clear of the congratulation box in the middle.
void PopBanner(CelebrationTweens& tw, GameObject& root, bool galaxy) {
    if (GameObject* banner = root.Find("Image_横幅"))
        if (RectTransform* b = RectOf(banner)) b->anchoredPosition = {0, galaxy ? kGalaxyBannerRise : 0.f};
    tw.Float(ScaleOf(root.Find("Image_横幅")), 0.55f, 1, 0.32, 0, engine::Ease::OutBack);
}

// A flash over the planet.
void Flash(CelebrationTweens& tw, GameObject& root, bool galaxy) {
    auto* flash = Part<engine::ui::Image>(root, "Image_闪光");
    if (!flash) return;
    tw.Float(AlphaOf(flash, 150), 1, 0, galaxy ? 0.6 : 0.4, 0, engine::Ease::OutQuad);
    tw.Float(ScaleOf(root.Find("Image_闪光")), 0.85f, 1.12f, 0.4, 0, engine::Ease::OutQuad);
}

// A shock ring running outwards; a galaxy sends a second one.
void ShockRings(CelebrationTweens& tw, GameObject& root, bool galaxy) {
    if (auto* ring = Part<engine::ui::Image>(root, "Image_光环")) {
        tw.Float(AlphaOf(ring, 255), 1, 0, 0.9, 0.05, engine::Ease::InQuad);
        tw.Float(ScaleOf(root.Find("Image_光环")), 0.8f, galaxy ? 1.6f : 1.4f, 0.9, 0,
                 engine::Ease::OutCubic);
    }
    if (auto* ring = Part<engine::ui::Image>(root, "Image_光环2")) {
        ring->gameObject().SetActive(galaxy);
        if (galaxy) {
            tw.Float(AlphaOf(ring, 255), 1, 0, 1.0, 0.45, engine::Ease::InQuad);
            tw.Float(ScaleOf(root.Find("Image_光环2")), 0.7f, 1.75f, 1.1, 0.35, engine::Ease::OutCubic);
        }
    }
}

// Particles burst from the planet in an even spread with a little scatter; the first child of
// "粒子" is copied until there are enough, and the ones left over are hidden.
void BurstParticles(CelebrationTweens& tw, GameObject& root, bool galaxy) {
    GameObject* swarm = root.Find("粒子");
    if (!swarm || swarm->children().empty()) return;
    const int want = galaxy ? kGalaxyParticles : kPlanetParticles;
    while (static_cast<int>(swarm->children().size()) < want)
        engine::Instantiate(swarm->children().front(), swarm);
    auto kids = swarm->children();
    for (int i = 0; i < static_cast<int>(kids.size()); ++i) {
        GameObject* p = kids[static_cast<std::size_t>(i)];
        p->SetActive(i < want);
        if (i >= want) continue;
        RectTransform* prt = RectOf(p);
        auto* img = p->GetComponent<engine::ui::Image>();
        if (!prt || !img) continue;
        const float spread = Lattice(i, 17);
        const float angle = (static_cast<float>(i) + 0.6f * spread) / static_cast<float>(want) * 2 * kPi;
        const float reach = (galaxy ? 430.f : 330.f) + (galaxy ? 260.f : 150.f) * Lattice(i, 5);
        const float size = 12 + 16 * Lattice(i, 9);
        prt->sizeDelta = {size, size};
        img->color = kParticleColours[static_cast<std::size_t>(i) % 4];
        engine::Handle<RectTransform> ph(prt);
        const float dx = std::sin(angle) * reach, dy = std::cos(angle) * reach;
        const double seconds = (galaxy ? 1.5 : 0.95) * (0.8 + 0.4 * Lattice(i, 3));
        const double delay = galaxy ? 0.25 * Lattice(i, 11) : 0;
        tw.Float(
            [ph, dx, dy](float t) {
                if (auto* r = ph.get()) r->anchoredPosition = {dx * t, dy * t};
            },
            0.12f, 1, seconds, delay, engine::Ease::OutCubic);
        tw.Float(AlphaOf(img, 255), 1, 0, seconds, delay, engine::Ease::InQuad);
    }
}
}  // namespace

bool Mod_殖民庆祝::Playing() const {
    return gameObject().activeInHierarchy() && engine::Time::time < endsAt_;
}

// Only ends the motion: scale, alpha and visibility stay as they are until Fun_播放 sets new
// starting values.
void Mod_殖民庆祝::Stop() {
    for (auto& t : tweens_) t.Kill();
    tweens_.clear();
}

void Mod_殖民庆祝::Fun_播放(const std::string& 标题, const std::string& 说明, bool 星系,
                            engine::ui::Vec2 centre) {
    if (!星系 && galaxy_ && Playing()) return;
    Stop();
    GameObject& root = gameObject();
    root.SetActive(true);
    root.SetAsLastSibling();
    galaxy_ = 星系;
    const double total = 星系 ? kGalaxyCelebration : kPlanetCelebration;
    endsAt_ = engine::Time::time + total;
    if (RectTransform* rt = RectOf(&root)) {
        rt->localScale = {1, 1};
        rt->SetPosition(centre);
    }
    if (auto* t = Part<engine::ui::Text>(root, "Image_横幅/Text_庆祝")) t->SetText(标题);
    if (auto* t = Part<engine::ui::Text>(root, "Image_横幅/Text_庆祝说明")) t->SetText(说明);

    // The tween kit runs its tweens in the order they were made: the steps keep that order.
    CelebrationTweens tw{engine::OwnerWhileAlive(root), tweens_};
    FadeOut(tw, root, total);
    PopBanner(tw, root, 星系);
    Flash(tw, root, 星系);
    ShockRings(tw, root, 星系);
    BurstParticles(tw, root, 星系);
}

// Scene files refer to the planet and the ring by these strings, so a changed name has to be
// changed there as well.
void RegisterColonyLookComponents() {
    engine::RegisterComponentType<Mod_星球画面>("星球画面");
    engine::RegisterComponentType<Mod_进度环>("进度环");
    engine::RegisterComponentType<Mod_殖民庆祝>("殖民庆祝");
}
