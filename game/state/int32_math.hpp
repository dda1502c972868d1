// 32-bit signed arithmetic that wraps like the game's original integer formulas instead of
// overflowing (which would be undefined behaviour in C++): each step is done in 64 bits and cut
// back to 32 bits modulo 2^32. Division truncates toward zero as C++ integer division does.
#pragma once

#include <cstdint>

inline std::int32_t Wrap32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

// a × b × ... with every intermediate product wrapped to 32 bits.
inline std::int32_t Mul32(std::int32_t a, std::int32_t b) {
    return Wrap32(std::int64_t{a} * b);
}
template <class... Rest>
std::int32_t Mul32(std::int32_t a, std::int32_t b, Rest... rest) {
    return Mul32(Mul32(a, b), static_cast<std::int32_t>(rest)...);
}
inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
    return Wrap32(std::int64_t{a} + b);
}
inline std::int32_t Sub32(std::int32_t a, std::int32_t b) {
    return Wrap32(std::int64_t{a} - b);
}

// 64-bit difference that wraps instead of overflowing (time stamps read from a damaged file).
inline std::int64_t Sub64(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
