// Reading stored values back without silent conversions: a whole number must be a JSON integer in
// the target's range, a flag a JSON boolean, a float a finite number in range. nlohmann's own
// conversions would turn 1e300 into an int (undefined behaviour) or true into 1.
#pragma once

#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <tsl/ordered_map.h>
#include <nlohmann/json.hpp>

namespace engine::save::detail {

// ReadValue picks a branch at compile time from the target's type and recurses through vectors and
// string-keyed maps down to single values. A mismatch goes to Wrong, which throws. The branches
// for flags, numbers, lists and maps write to the target only after their checks pass, so a failed
// read there leaves the old value in place.
template <class X>
struct IsVector : std::false_type {};
template <class V, class A>
struct IsVector<std::vector<V, A>> : std::true_type {};

// Only std::string keys match; a map with other keys falls through to get_to in ReadValue and is
// not read entry by entry here.
template <class X>
struct IsTextMap : std::false_type {};
template <class V, class C, class A>
struct IsTextMap<std::map<std::string, V, C, A>> : std::true_type {};
template <class V, class H, class E, class A, class C, class I>
struct IsTextMap<tsl::ordered_map<std::string, V, H, E, A, C, I>> : std::true_type {};

template <class J>
[[noreturn]] void Wrong(const J& j, const std::string& expected) {
    throw nlohmann::detail::type_error::create(302, "expected " + expected + ", found " + j.type_name(), &j);
}

template <class J, class T>
void ReadValue(const J& j, T& out) {
    // Bool has to be tested before the integers because std::is_integral_v<bool> is also true, and
    // that branch would refuse a JSON boolean.
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) Wrong(j, "a boolean");
        out = j.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        // Unsigned storage is tested first since is_number_integer is true for it too, and a value
        // above the long long range would not survive being read as signed.
        if (j.is_number_unsigned()) {
            auto v = j.template get<unsigned long long>();
            if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                Wrong(j, "a smaller whole number");
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            auto v = j.template get<long long>();
            if constexpr (std::is_unsigned_v<T>) {
                // Must precede the cast below, which would turn -1 into a huge value and report it
                // as too large.
                if (v < 0) Wrong(j, "a non-negative whole number");
                if (static_cast<unsigned long long>(v) > std::numeric_limits<T>::max())
                    Wrong(j, "a smaller whole number");
            } else {
                if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
                    v > static_cast<long long>(std::numeric_limits<T>::max()))
                    Wrong(j, "a whole number in range");
            }
            out = static_cast<T>(v);
        } else {
            Wrong(j, "a whole number");
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!j.is_number()) Wrong(j, "a number");
        double v = j.template get<double>();
        // NaN fails both comparisons, so the negation rejects it along with the infinities; 1e39
        // for a float target exceeds about 3.4e38 and throws too.
        if (!(v >= -static_cast<double>(std::numeric_limits<T>::max()) &&
              v <= static_cast<double>(std::numeric_limits<T>::max())))
            Wrong(j, "a finite number in range");
        out = static_cast<T>(v);
    } else if constexpr (IsVector<T>::value) {
        if (!j.is_array()) Wrong(j, "a list");
        T items;
        items.reserve(j.size());
        for (const auto& e : j) {
            typename T::value_type item{};
            ReadValue(e, item);
            items.push_back(std::move(item));
        }
        out = std::move(items);
    } else if constexpr (IsTextMap<T>::value) {
        if (!j.is_object()) Wrong(j, "a map");
        T entries;
        for (auto it = j.begin(); it != j.end(); ++it) {
            typename T::mapped_type value{};
            ReadValue(it.value(), value);
            entries[it.key()] = std::move(value);
        }
        out = std::move(entries);
    } else {
        j.get_to(out);  // records (their own from_json), texts, and other types
    }
}

}  // namespace engine::save::detail
