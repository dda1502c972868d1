// Mod_方法: time stamps, colours, countdown text, random split, percentage roll and the placement
// of a UI object just created under a parent.
#include "game/services/mod_method.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <unordered_set>

#include "engine/core/game_object.hpp"
#include "engine/core/rect_transform.hpp"
#include "engine/platform/hex_digit.hpp"
#include "engine/time/wall_clock.hpp"
#include "game/numbers/text_format.hpp"

namespace {

using engine::HexValue;

std::mt19937_64& Generator() {
    thread_local std::mt19937_64 generator([] {
        std::random_device device;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        return (std::uint64_t(device()) << 32) ^ std::uint64_t(now);
    }());
    return generator;
}

// Uniform in [0, range) without the bias of a plain modulo; the same sequence on every
// standard library.
std::uint64_t Below(std::uint64_t range) {
    auto& g = Generator();
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
    std::uint64_t v;
    do v = g();
    while (v >= limit);
    return v % range;
}

std::int64_t RoundToInt64(double x) {
    const double r = std::nearbyint(x);
    if (!(r == r)) return 0;
    if (r >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(r);
}

}  // namespace

std::optional<Color> ParseHtmlColor(std::string_view text) {
    if (text.empty() || text[0] != '#') return std::nullopt;
    text.remove_prefix(1);
    const std::size_t n = text.size();
    if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
    int v[8];
    for (std::size_t k = 0; k < n; ++k) {
        v[k] = HexValue(text[k]);
        if (v[k] < 0) return std::nullopt;
    }
    const bool shortForm = n <= 4;
    const std::size_t parts = shortForm ? n : n / 2;
    float out[4] = {1, 1, 1, 1};
    for (std::size_t k = 0; k < parts; ++k) {
        const int byte = shortForm ? v[k] * 17 : v[2 * k] * 16 + v[2 * k + 1];
        out[k] = float(byte) / 255.0f;
    }
    return Color{out[0], out[1], out[2], out[3]};
}

std::int64_t Mod_方法::Fun_获取时间戳(bool bflag) {
    const double seconds = engine::WallClock::Now();
    return RoundToInt64(bflag ? seconds : seconds * 1000.0);
}

Color Mod_方法::Fun_转换颜色(std::string_view color) {
    std::string html = "#";
    html += color;
    return ParseHtmlColor(html).value_or(Color{1, 1, 1, 1});
}

std::string Mod_方法::Fun_转换时间(int m) {
    // Truncating parts, as a span of time reports them: 100 hours stay 100; negative spans give
    // negative parts.
    return TextFormat("{0}：{1}：{2}", m / 3600, (m % 3600) / 60, m % 60);
}

std::optional<std::vector<int>> Mod_方法::Fun_随机拆分N份(int number, int copies) {
    constexpr int kMaxCopies = 1 << 20;
    if (copies >= number || copies < 1 || copies > kMaxCopies) return std::nullopt;
    if (copies == 1) return std::vector<int>{number};
    // copies − 1 distinct cut points drawn uniformly from 1 … number − 1 (a repeated draw is
    // drawn again). When more than half the points are cut, the points left uncut are drawn
    // instead, so that the draws never crawl.
    const int pool = number - 1;
    const int cuts = copies - 1;
    const bool drawKept = cuts > pool / 2;
    const int draws = drawKept ? pool - cuts : cuts;
    std::unordered_set<int> drawn;
    drawn.reserve(std::size_t(draws) * 2);
    while (int(drawn.size()) < draws) drawn.insert(1 + int(Below(std::uint64_t(pool))));
    std::vector<int> points;
    points.reserve(std::size_t(cuts));
    if (drawKept) {
        for (int p = 1; p <= pool; ++p)
            if (!drawn.count(p)) points.push_back(p);
    } else {
        points.assign(drawn.begin(), drawn.end());
        std::sort(points.begin(), points.end());
    }
    std::vector<int> parts;
    parts.reserve(std::size_t(copies));
    parts.push_back(points.front());
    for (std::size_t k = 1; k < points.size(); ++k) parts.push_back(points[k] - points[k - 1]);
    parts.push_back(number - points.back());
    return parts;
}

bool Mod_方法::Fun_随机概率_单_整(int a) {
    return a >= RandomRange(1, 100);
}

void Mod_方法::SetRandomSeed(std::uint64_t seed) {
    Generator().seed(seed);
}

int Mod_方法::RandomRange(int lo, int hi) {
    if (hi <= lo) return lo;
    return int(std::int64_t(lo) + std::int64_t(Below(std::uint64_t(std::int64_t(hi) - lo + 1))));
}

// Back to the parent's origin; then stretched to fill the parent at scale one.
void Mod_方法::Fun_UI位置初始化(engine::GameObject* obj) {
    auto* rt = obj ? engine::ui::RectOf(obj) : nullptr;
    if (!rt) return;
    rt->SetLocalPosition({0, 0});
    rt->SetPosition({0, 0});
    rt->anchoredPosition = {0, 0};
}

void Mod_方法::Fun_UI缩放初始化(engine::GameObject* obj) {
    auto* rt = obj ? engine::ui::RectOf(obj) : nullptr;
    if (!rt) return;
    rt->SetLocalPosition({0, 0});
    rt->localScale = {1, 1};
    rt->SetOffsetMax({0, 0});
    rt->SetOffsetMin({0, 0});
}
