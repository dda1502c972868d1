// The drawn parts of the colonisation page: the planet on the big button, the progress ring around
// it, the press pulse and the short celebration of a completed planet or galaxy.
//
// The planet is a picture computed here pixel by pixel (shading, bands, rim light, anti-aliased
// edges) and handed to the renderer as a texture, so every backend (window, headless, browser
// canvas) shows the same picture without image files. The ring is drawn each frame from the
// renderer's arcs and two small pictures, so that a press moving its fill makes no picture. Each
// is an Image, so the UI draws, tints and fingerprints it like any other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/handle.hpp"
#include "engine/render/renderer.hpp"
#include "engine/time/tween.hpp"
#include "engine/ui/widgets.hpp"

// ---- pictures ---------------------------------------------------------------------------------
// RGBA bytes, row by row from the top, of a square picture of side n.
using 像素 = std::vector<std::uint8_t>;

// A banded planet lit from the upper left, with a rim light and a soft atmosphere that fades out
// at the picture's edge. The planet's disc has a radius of `kPlanetRadius` × n. `配色` picks one
// of the palettes (any value; galaxies take turns).
inline constexpr float kPlanetRadius = 0.44f;
像素 Fun_星球像素(int n, int 配色);
int Fun_星球配色数量();

// A ring touching the picture's edge, `粗细` pixels wide: the track all round and, from twelve
// o'clock clockwise, the filled share `进度` (0..1) with round ends and a glowing head. The whole
// ring as one picture: the look that the drawn ring (Fun_画进度环) keeps.
像素 Fun_进度环像素(int n, float 粗细, float 进度, engine::ui::Colour 轨道, engine::ui::Colour 填充);

// The small pictures the page draws that ring with besides its arcs, each made once per size, so
// that a new fill amount makes no new picture: a white dot filling its square (the round ends) and
// the head's white spark.
像素 Fun_圆点像素(int n);
像素 Fun_光晕像素(int n);

// How a ring is drawn: its pictures' side (pixels at the object's own scale) and stroke width, the
// fill amount (0..1), the colours, and the alpha and tint the drawing multiplies in.
struct 进度环画法 {
    int side = 0;
    float 粗细 = 24;
    float 进度 = 0;
    engine::ui::Colour 轨道, 填充;
    float 不透明度 = 1;
    engine::ui::Colour 色调{255, 255, 255, 255};
};
// Draws that ring into the square dst (output pixels) from the layers above, kept per renderer.
void Fun_画进度环(engine::render::Renderer& r, const engine::render::RectF& dst, const 进度环画法& look);

// ---- graphics ---------------------------------------------------------------------------------
// The planet picture on an object ("星球画面" in scene files; property "palette").
class Mod_星球画面 : public engine::ui::Image {
  public:
    int palette = 0;
    void Draw(const engine::ui::DrawContext& ctx) override;
    void Load(const nlohmann::ordered_json& props) override;
    std::uint64_t DrawKey() const override { return static_cast<std::uint64_t>(palette) + 1; }
};

// A progress ring ("进度环"): `fillAmount` of the ring filled in `color`, the rest in
// `trackColor`; `thickness` in canvas units. A slider whose fill is this ring drives it.
class Mod_进度环 : public engine::ui::Image {
  public:
    Mod_进度环() { fillMethod = engine::ui::FillMethod::Radial360; }
    engine::ui::Colour trackColor = engine::ui::theme::track;
    float thickness = 24;
    void Draw(const engine::ui::DrawContext& ctx) override;
    void Load(const nlohmann::ordered_json& props) override;
    std::uint64_t DrawKey() const override;
};

// ---- motion -----------------------------------------------------------------------------------
// The answer to a press: the object dips to `kPulseLow` of its size and springs back, in
// `kPulseSeconds`. A new press restarts it from wherever the last one left the scale.
inline constexpr float kPulseLow = 0.92f;
inline constexpr double kPulseSeconds = 0.22;
void Fun_按下脉冲(engine::GameObject& target);

// The celebration over the page ("常用/殖民庆祝", placed on the layer above the pages and below the
// boxes, so a box opened with it stays readable): a banner with a title and a line, a flash over the planet,
// an expanding ring and particles, gone after `kPlanetCelebration` or `kGalaxyCelebration` seconds. Nothing
// in it takes the pointer, so clicking goes on through it.
inline constexpr double kPlanetCelebration = 1.3;
inline constexpr double kGalaxyCelebration = 2.2;
inline constexpr const char* kCelebrationPath = "常用/殖民庆祝";
inline constexpr const char* kPlanetDone = "星球殖民完成！";
inline constexpr const char* kGalaxyDone = "星系殖民完成！";

class Mod_殖民庆祝 : public engine::Behaviour {
  public:
    // Plays from the start at canvas point `centre`; a galaxy's is longer and fuller. A planet's
    // celebration does not cut a galaxy's short.
    void Fun_播放(const std::string& 标题, const std::string& 说明, bool 星系, engine::ui::Vec2 centre);
    bool Playing() const;
    void Load(const nlohmann::ordered_json&) override {}

  private:
    void Stop();
    std::vector<engine::Tween> tweens_;
    double endsAt_ = -1;
    bool galaxy_ = false;
};

void RegisterColonyLookComponents();
