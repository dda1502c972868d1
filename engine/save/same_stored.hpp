// SameStored(a, b): true when two values would be stored as the same JSON: numbers bit for bit
// (0.0 and -0.0 are written differently), texts, lists and text maps element by element in their
// order, records field by field (ENGINE_SAVE_FIELDS and ENGINE_SAVE_RECORD define their
// comparison; another type gives one as engine_save_same(a, b) beside itself). A type it cannot
// compare is never the same, and Comparable<T>() tells so at compile time.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>

#include "engine/save/strict_read.hpp"

namespace engine::save::detail {

template <class T>
concept HasSame = requires(const T& a) {
    { engine_save_same(a, a) } -> std::convertible_to<bool>;
};

template <class T>
constexpr bool Comparable() {
    if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>)
        return true;
    else if constexpr (IsVector<T>::value)
        return Comparable<typename T::value_type>();
    else if constexpr (IsTextMap<T>::value)
        return Comparable<typename T::mapped_type>();
    else
        return HasSame<T>;
}

template <class T>
bool SameStored(const T& a, const T& b) {
    if constexpr (std::is_floating_point_v<T>) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    } else if constexpr (std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
        return a == b;
    } else if constexpr (IsVector<T>::value) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!SameStored(a[i], b[i])) return false;
        return true;
    } else if constexpr (IsTextMap<T>::value) {
        if (a.size() != b.size()) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
            if (i->first != j->first || !SameStored(i->second, j->second)) return false;
        return true;
    } else if constexpr (HasSame<T>) {
        return engine_save_same(a, b);
    } else {
        return false;
    }
}

}  // namespace engine::save::detail
