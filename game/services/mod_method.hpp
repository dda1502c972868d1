// Mod_方法: small static helpers shared by the features: Unix time stamps, hexadecimal colours,
// the countdown text, the random split of an amount and the percentage roll. The random helpers
// draw from one generator per thread, seeded from the clock unless a test sets the seed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/numbers/color.hpp"

namespace engine {
class GameObject;
}

class Mod_方法 {
  public:
    // Current Unix time from engine::WallClock: seconds when bflag is true, else milliseconds,
    // rounded to the nearest whole number (halves to even).
    static std::int64_t Fun_获取时间戳(bool bflag = true);

    // Hexadecimal colour text without "#" ("E53C3C"). Text that is not a colour gives opaque white,
    // so that a text coloured with it stays readable.
    static Color Fun_转换颜色(std::string_view color);

    // Seconds as "时：分：秒" with full-width colons and no padding: 3725 -> "1：2：5".
    static std::string Fun_转换时间(int m);

    // `copies` random parts of at least 1 that add up to `number`, in cut order; nothing when
    // copies >= number, copies < 1 or copies is beyond any sensible split (over a million).
    static std::optional<std::vector<int>> Fun_随机拆分N份(int number, int copies);

    // True with a chance of a percent: a draw from 1 … 100 is at most a.
    static bool Fun_随机概率_单_整(int a);

    // Fixes the sequence of this thread's generator (tests, replays).
    static void SetRandomSeed(std::uint64_t seed);
    // A whole number drawn uniformly from lo … hi inclusive (hi < lo gives lo).
    static int RandomRange(int lo, int hi);

    // Placement of a UI object just created under a parent: back to the parent's origin; then
    // filling the parent at scale one.
    static void Fun_UI位置初始化(engine::GameObject* obj);
    static void Fun_UI缩放初始化(engine::GameObject* obj);
};
