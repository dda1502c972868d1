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

// A tolerant read. While a FieldReport is active on this thread (ReportScope), a record field that
// is missing, unknown or unreadable, and a map entry that cannot be read, is noted here with its
// place instead of failing the whole value; it keeps what it held before the read. Without one,
// the first such problem throws (the strict read of a file that is checked before it is used).
struct FieldReport {
    std::vector<std::string> damaged;  // "资源数据/太阳能帆板/等级: missing"
    std::vector<std::string> held;     // whole numbers held to their field's range
    std::vector<std::string> place;    // where the reader is: field names and map keys
};
inline FieldReport*& ActiveReport() {
    thread_local FieldReport* report = nullptr;
    return report;
}
class ReportScope {
  public:
    explicit ReportScope(FieldReport& r) : previous_(ActiveReport()) { ActiveReport() = &r; }
    ~ReportScope() { ActiveReport() = previous_; }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

  private:
    FieldReport* previous_;
};
// Names the field or entry being read while it lives (for the report's places).
class PlaceGuard {
  public:
    explicit PlaceGuard(const std::string& name) : on_(ActiveReport() != nullptr) {
        if (on_) ActiveReport()->place.push_back(name);
    }
    ~PlaceGuard() {
        if (on_ && ActiveReport()) ActiveReport()->place.pop_back();
    }
    PlaceGuard(const PlaceGuard&) = delete;
    PlaceGuard& operator=(const PlaceGuard&) = delete;

  private:
    bool on_;
};
inline std::string PlaceText(const std::string& last) {
    std::string out;
    if (FieldReport* r = ActiveReport())
        for (const auto& p : r->place) out += p + "/";
    return out + last;
}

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
    if constexpr (std::is_same_v<T, bool>) {
        if (!j.is_boolean()) Wrong(j, "a boolean");
        out = j.template get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (j.is_number_unsigned()) {
            auto v = j.template get<unsigned long long>();
            if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max()))
                Wrong(j, "a smaller whole number");
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            auto v = j.template get<long long>();
            if constexpr (std::is_unsigned_v<T>) {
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
        // An entry starts from what `out` held under its key, so a field it lacks keeps that.
        if (!j.is_object()) Wrong(j, "a map");
        T entries;
        for (auto it = j.begin(); it != j.end(); ++it) {
            typename T::mapped_type value{};
            const auto old = out.find(it.key());
            if (old != out.end()) value = old->second;
            if (FieldReport* report = ActiveReport()) {
                PlaceGuard place(it.key());
                try {
                    ReadValue(it.value(), value);
                } catch (const nlohmann::json::exception& e) {
                    report->damaged.push_back(PlaceText(std::string(": ") + e.what()));
                    if (old == out.end()) continue;  // an entry new here is left out
                }
            } else {
                ReadValue(it.value(), value);
            }
            entries[it.key()] = std::move(value);
        }
        out = std::move(entries);
    } else {
        j.get_to(out);  // records (their own from_json), texts, and other types
    }
}

}  // namespace engine::save::detail
