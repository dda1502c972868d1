// TextFormat: the game's one helper for building texts from "{0}：{1}"-style patterns. Arguments
// print as the game shows them: integers plainly, doubles and floats in their shortest exact form
// (42.0 -> "42", 0.5 -> "0.5"), LNumber through ToString, bool as True/False. Never throws: a
// malformed pattern or a missing argument gives the pattern back unchanged.
//
// Placeholder syntax: {index[,alignment][:format]}; "{{" and "}}" are literal braces. Formats
// understood for numbers: F<n> (fixed decimals), N<n> (grouped thousands), D<n> (zero-padded
// integer), P<n> (percent); others print the default text. Alignment pads with spaces counting
// characters, not columns, so keep it out of UI texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "game/numbers/lnumber.hpp"

namespace text_format_detail {

struct Arg {
    enum Kind { kSigned, kUnsigned, kDouble, kFloat, kBool, kChar, kText, kNumber } kind = kText;
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double d = 0;
    float f = 0;
    std::string_view s;
    const LNumber* n = nullptr;
};

template <class T>
Arg MakeArg(const T& v) {
    Arg a;
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, LNumber>) {
        a.kind = Arg::kNumber;
        a.n = &v;
    } else if constexpr (std::is_same_v<U, bool>) {
        a.kind = Arg::kBool;
        a.i = v ? 1 : 0;
    } else if constexpr (std::is_same_v<U, char>) {
        a.kind = Arg::kChar;
        a.s = std::string_view(&v, 1);
    } else if constexpr (std::is_enum_v<U>) {
        return MakeArg(static_cast<std::underlying_type_t<U>>(v));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        a.kind = Arg::kSigned;
        a.i = v;
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = Arg::kUnsigned;
        a.u = v;
    } else if constexpr (std::is_same_v<U, float>) {
        a.kind = Arg::kFloat;
        a.f = v;
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = Arg::kDouble;
        a.d = double(v);
    } else if constexpr (std::is_pointer_v<std::decay_t<U>> &&
                         std::is_convertible_v<std::decay_t<U>, const char*>) {
        a.kind = Arg::kText;
        const char* p = v;
        a.s = p ? std::string_view(p) : std::string_view();
    } else {
        static_assert(std::is_convertible_v<const T&, std::string_view>,
                      "TextFormat prints numbers, LNumber, bool, char and texts");
        a.kind = Arg::kText;
        a.s = std::string_view(v);
    }
    return a;
}

std::string Format(std::string_view pattern, const Arg* args, std::size_t count) noexcept;

}  // namespace text_format_detail

template <class... Args>
std::string TextFormat(std::string_view pattern, const Args&... args) {
    if constexpr (sizeof...(Args) == 0) {
        return text_format_detail::Format(pattern, nullptr, 0);
    } else {
        const text_format_detail::Arg list[] = {text_format_detail::MakeArg(args)...};
        return text_format_detail::Format(pattern, list, sizeof...(Args));
    }
}
