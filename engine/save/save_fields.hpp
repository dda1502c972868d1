// ENGINE_SAVE_FIELDS(Type, field1, field2, ...): the stored form of a record, field by field under the
// fields' own (UTF-8) names in declaration order. Loading keeps the default of a missing field and
// throws on a field of the wrong type. Also the stored form of tsl::ordered_map<std::string, T>.
//
// Index:
//   ENGINE_SAVE_EACH_n, ENGINE_SAVE_FOR_EACH   the macro machinery: one step per field
//   ENGINE_SAVE_FIELDS(Type, ...)             to_json, from_json and SameStored for a record
//   ENGINE_SAVE_RECORD(Type, LIST)            a record declared from one X-macro field list
//   ENGINE_SAVE_COPY(LIST, to, from)          the `live` fields copied between live and stored form
//   adl_serializer<tsl::ordered_map<…>>       a text-keyed ordered map as an ordered JSON object
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <tsl/ordered_map.h>
#include <nlohmann/json.hpp>

#include "engine/save/same_stored.hpp"
#include "engine/save/strict_read.hpp"

namespace engine::save {

// How a stored field is treated when a file is read (see ENGINE_SAVE_RECORD).
struct FieldRule {
    enum Kind { Required, Optional, Retired };
    Kind kind;
    const char* version;  // Optional: first written by; Retired: last written by; "" for Required
};

// One field of a record's list, for tools and tests that walk every stored field.
struct FieldInfo {
    const char* name;
    FieldRule rule;
    bool whole;   // a whole number (not a flag)
    int bits;     // its width, for whole numbers
    bool ranged;  // held to [lo, hi] at load
    long long lo, hi;
};

namespace detail {

struct Range {
    bool on = false;
    long long lo = 0, hi = 0;
};

template <class T>
FieldInfo InfoOf(const char* name, FieldRule rule, Range range) {
    constexpr bool whole = std::is_integral_v<T> && !std::is_same_v<T, bool>;
    return {name, rule, whole, whole ? static_cast<int>(sizeof(T) * 8) : 0, range.on, range.lo, range.hi};
}

// Out of line: the report's texts are built in one place, not in every record's reader.
[[gnu::noinline]] inline void NoteHeld(const char* name, long long value) {
    if (FieldReport* report = ActiveReport())
        report->held.push_back(PlaceText(std::string(name) + ": " + std::to_string(value)));
}

// Reads a record field by field (ENGINE_SAVE_RECORD's from_json): missing `need` fields and names
// the list does not know are reported (or thrown, strictly), whole numbers are held to their range.
class RecordReader {
  public:
    explicit RecordReader(const nlohmann::ordered_json& j) : j_(j) {}

    template <class T>
    void Field(const char* name, FieldRule rule, Range range, T& out) {
        Know(name);
        auto it = j_.find(name);
        if (it == j_.end()) {
            if (rule.kind == FieldRule::Required) Problem(name, "missing");
            return;
        }
        ++seen_;
        if (rule.kind == FieldRule::Retired) return;
        if (FieldReport* report = ActiveReport()) {
            PlaceGuard place(name);
            T value = out;
            try {
                ReadValue(*it, value);
            } catch (const nlohmann::json::exception& e) {
                report->damaged.push_back(PlaceText(std::string(": ") + e.what()));
                return;  // keeps what it held
            }
            out = std::move(value);
        } else {
            ReadValue(*it, out);
        }
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            if (range.on &&
                (static_cast<long long>(out) < range.lo || static_cast<long long>(out) > range.hi)) {
                NoteHeld(name, static_cast<long long>(out));
                out = static_cast<T>(static_cast<long long>(out) < range.lo ? range.lo : range.hi);
            }
        }
    }
    void Retired(const char* name) {
        Know(name);
        if (j_.contains(name)) ++seen_;
    }
    // Names the file holds that the list does not.
    void Finish() {
        if (seen_ == j_.size()) return;
        for (auto it = j_.begin(); it != j_.end(); ++it) {
            bool known = false;
            for (int i = 0; i < count_ && !known; ++i) known = it.key() == names_[i];
            if (!known) Problem(it.key(), "unknown field");
        }
    }

  private:
    void Know(const char* name) {
        if (count_ < kMax) names_[count_++] = name;
    }
    void Problem(const std::string& name, const char* what) {
        if (FieldReport* report = ActiveReport()) {
            report->damaged.push_back(PlaceText(name + ": " + what));
            return;
        }
        throw nlohmann::detail::type_error::create(302, "field '" + name + "': " + what, &j_);
    }
    static constexpr int kMax = 64;
    const nlohmann::ordered_json& j_;
    const char* names_[kMax] = {};
    int count_ = 0;
    size_t seen_ = 0;
};

}  // namespace detail
}  // namespace engine::save

// Calls M(T, field) for each field; up to 64 fields.
#define ENGINE_SAVE_EXPAND(x) x
#define ENGINE_SAVE_GET_MACRO(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, \
                              _18, _19, _20, _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32,  \
                              _33, _34, _35, _36, _37, _38, _39, _40, _41, _42, _43, _44, _45, _46, _47,  \
                              _48, _49, _50, _51, _52, _53, _54, _55, _56, _57, _58, _59, _60, _61, _62,  \
                              _63, _64, NAME, ...)                                                        \
    NAME
#define ENGINE_SAVE_EACH_1(M, T, f) M(T, f)
#define ENGINE_SAVE_EACH_2(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_1(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_3(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_2(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_4(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_3(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_5(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_4(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_6(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_5(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_7(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_6(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_8(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_7(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_9(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_8(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_10(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_9(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_11(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_10(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_12(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_11(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_13(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_12(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_14(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_13(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_15(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_14(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_16(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_15(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_17(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_16(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_18(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_17(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_19(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_18(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_20(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_19(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_21(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_20(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_22(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_21(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_23(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_22(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_24(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_23(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_25(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_24(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_26(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_25(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_27(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_26(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_28(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_27(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_29(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_28(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_30(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_29(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_31(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_30(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_32(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_31(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_33(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_32(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_34(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_33(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_35(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_34(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_36(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_35(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_37(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_36(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_38(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_37(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_39(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_38(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_40(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_39(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_41(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_40(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_42(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_41(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_43(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_42(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_44(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_43(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_45(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_44(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_46(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_45(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_47(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_46(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_48(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_47(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_49(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_48(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_50(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_49(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_51(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_50(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_52(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_51(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_53(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_52(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_54(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_53(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_55(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_54(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_56(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_55(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_57(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_56(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_58(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_57(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_59(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_58(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_60(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_59(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_61(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_60(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_62(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_61(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_63(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_62(M, T, __VA_ARGS__))
#define ENGINE_SAVE_EACH_64(M, T, f, ...) M(T, f) ENGINE_SAVE_EXPAND(ENGINE_SAVE_EACH_63(M, T, __VA_ARGS__))
#define ENGINE_SAVE_FOR_EACH(M, T, ...)                                                                     \
    ENGINE_SAVE_EXPAND(ENGINE_SAVE_GET_MACRO(                                                               \
        __VA_ARGS__, ENGINE_SAVE_EACH_64, ENGINE_SAVE_EACH_63, ENGINE_SAVE_EACH_62, ENGINE_SAVE_EACH_61,    \
        ENGINE_SAVE_EACH_60, ENGINE_SAVE_EACH_59, ENGINE_SAVE_EACH_58, ENGINE_SAVE_EACH_57,                 \
        ENGINE_SAVE_EACH_56, ENGINE_SAVE_EACH_55, ENGINE_SAVE_EACH_54, ENGINE_SAVE_EACH_53,                 \
        ENGINE_SAVE_EACH_52, ENGINE_SAVE_EACH_51, ENGINE_SAVE_EACH_50, ENGINE_SAVE_EACH_49,                 \
        ENGINE_SAVE_EACH_48, ENGINE_SAVE_EACH_47, ENGINE_SAVE_EACH_46, ENGINE_SAVE_EACH_45,                 \
        ENGINE_SAVE_EACH_44, ENGINE_SAVE_EACH_43, ENGINE_SAVE_EACH_42, ENGINE_SAVE_EACH_41,                 \
        ENGINE_SAVE_EACH_40, ENGINE_SAVE_EACH_39, ENGINE_SAVE_EACH_38, ENGINE_SAVE_EACH_37,                 \
        ENGINE_SAVE_EACH_36, ENGINE_SAVE_EACH_35, ENGINE_SAVE_EACH_34, ENGINE_SAVE_EACH_33,                 \
        ENGINE_SAVE_EACH_32, ENGINE_SAVE_EACH_31, ENGINE_SAVE_EACH_30, ENGINE_SAVE_EACH_29,                 \
        ENGINE_SAVE_EACH_28, ENGINE_SAVE_EACH_27, ENGINE_SAVE_EACH_26, ENGINE_SAVE_EACH_25,                 \
        ENGINE_SAVE_EACH_24, ENGINE_SAVE_EACH_23, ENGINE_SAVE_EACH_22, ENGINE_SAVE_EACH_21,                 \
        ENGINE_SAVE_EACH_20, ENGINE_SAVE_EACH_19, ENGINE_SAVE_EACH_18, ENGINE_SAVE_EACH_17,                 \
        ENGINE_SAVE_EACH_16, ENGINE_SAVE_EACH_15, ENGINE_SAVE_EACH_14, ENGINE_SAVE_EACH_13,                 \
        ENGINE_SAVE_EACH_12, ENGINE_SAVE_EACH_11, ENGINE_SAVE_EACH_10, ENGINE_SAVE_EACH_9,                  \
        ENGINE_SAVE_EACH_8, ENGINE_SAVE_EACH_7, ENGINE_SAVE_EACH_6, ENGINE_SAVE_EACH_5, ENGINE_SAVE_EACH_4, \
        ENGINE_SAVE_EACH_3, ENGINE_SAVE_EACH_2, ENGINE_SAVE_EACH_1)(M, T, __VA_ARGS__))

// Appended without the search of operator[]: a record's field names are distinct.
#define ENGINE_SAVE_TO_ONE(T, f) j.get_ref<nlohmann::ordered_json::object_t&>().emplace_back(#f, v.f);
#define ENGINE_SAVE_FROM_ONE(T, f) \
    if (auto it = j.find(#f); it != j.end()) ::engine::save::detail::ReadValue(*it, v.f);
#define ENGINE_SAVE_SAME_ONE(T, f) \
    if (!::engine::save::detail::SameStored(a.f, b.f)) return false;

// Defines to_json/from_json for nlohmann::ordered_json and the field-by-field comparison of
// SameStored (same_stored.hpp); use at namespace scope next to the record.
#define ENGINE_SAVE_FIELDS(Type, ...)                                                              \
    [[maybe_unused]] inline void to_json(nlohmann::ordered_json& j, const Type& v) {               \
        j = nlohmann::ordered_json::object();                                                      \
        ENGINE_SAVE_FOR_EACH(ENGINE_SAVE_TO_ONE, Type, __VA_ARGS__)                                \
    }                                                                                              \
    [[maybe_unused]] inline void from_json(const nlohmann::ordered_json& j, Type& v) {             \
        if (!j.is_object())                                                                        \
            throw nlohmann::detail::type_error::create(302, "a record must be a JSON object", &j); \
        ENGINE_SAVE_FOR_EACH(ENGINE_SAVE_FROM_ONE, Type, __VA_ARGS__)                              \
    }                                                                                              \
    [[maybe_unused]] inline bool engine_save_same(const Type& a, const Type& b) {                  \
        ENGINE_SAVE_FOR_EACH(ENGINE_SAVE_SAME_ONE, Type, __VA_ARGS__)                              \
        return true;                                                                               \
    }

// A record declared from one field list. LIST is an X-macro calling F(kind, type, name, init, rule,
// range) for each field in stored order:
//   kind  — `live`: copied to and from the live record; `kept`: only the stored form carries it
//           (written as it was loaded); `gone`: retired, no member any more, accepted when a file
//           still holds it and dropped at the next save;
//   rule  — `need`: every file of the record holds it, so a file without it is damaged;
//           `since("1.3")`: first written by that game version, so older files lack it and it keeps
//           its default; `retired("1.3")` for a `gone` field: the last version that wrote it;
//   range — `any`, or `in(lo, hi)` for a whole number: a value read outside is held to the range.
//
//   #define ZDY_X_FIELDS(F) F(live, int, 等级, 0, need, in(0, 200)) F(gone, int, 旧字段, 0, retired("1.2"),
//   any) ENGINE_SAVE_RECORD(Zdy_x_存储, ZDY_X_FIELDS) ENGINE_SAVE_COPY(ZDY_X_FIELDS, live, stored);  //
//   stored → live; swap the two for a save
//
// declares the struct with those members and defaults, its stored form and comparison (as
// ENGINE_SAVE_FIELDS), and copies the `live` fields. A type with a comma needs an alias. Reading
// a file, a field the list does not name is damage as much as a missing `need` field; with a
// FieldReport active (engine::save::LoadInto) each is noted and the other fields still read.
// engine_save_fields(static_cast<const Type*>(nullptr)) lists the fields with their rules.
#define ENGINE_SAVE_RULE_need                   \
    ::engine::save::FieldRule {                 \
        ::engine::save::FieldRule::Required, "" \
    }
#define ENGINE_SAVE_RULE_since(version)              \
    ::engine::save::FieldRule {                      \
        ::engine::save::FieldRule::Optional, version \
    }
#define ENGINE_SAVE_RULE_retired(version)           \
    ::engine::save::FieldRule {                     \
        ::engine::save::FieldRule::Retired, version \
    }
#define ENGINE_SAVE_RANGE_any \
    ::engine::save::detail::Range {}
#define ENGINE_SAVE_RANGE_in(lo, hi) \
    ::engine::save::detail::Range {  \
        true, (lo), (hi)             \
    }

#define ENGINE_SAVE_DECL_live(type, name, init) type name = init;
#define ENGINE_SAVE_DECL_kept(type, name, init) type name = init;
#define ENGINE_SAVE_DECL_gone(type, name, init)
#define ENGINE_SAVE_TOK_live(name) ENGINE_SAVE_TO_ONE(, name)
#define ENGINE_SAVE_TOK_kept(name) ENGINE_SAVE_TO_ONE(, name)
#define ENGINE_SAVE_TOK_gone(name)
#define ENGINE_SAVE_SAMEK_live(name) ENGINE_SAVE_SAME_ONE(, name)
#define ENGINE_SAVE_SAMEK_kept(name) ENGINE_SAVE_SAME_ONE(, name)
#define ENGINE_SAVE_SAMEK_gone(name)
#define ENGINE_SAVE_FROMK_live(name, rule, range) \
    r_.Field(#name, ENGINE_SAVE_RULE_##rule, ENGINE_SAVE_RANGE_##range, v.name);
#define ENGINE_SAVE_FROMK_kept(name, rule, range) \
    r_.Field(#name, ENGINE_SAVE_RULE_##rule, ENGINE_SAVE_RANGE_##range, v.name);
#define ENGINE_SAVE_FROMK_gone(name, rule, range) r_.Retired(#name);
#define ENGINE_SAVE_INFO_(kind, type, name, init, rule, range) \
    ::engine::save::detail::InfoOf<type>(#name, ENGINE_SAVE_RULE_##rule, ENGINE_SAVE_RANGE_##range),

#define ENGINE_SAVE_MEMBER_(kind, type, name, init, rule, range) ENGINE_SAVE_DECL_##kind(type, name, init)
#define ENGINE_SAVE_LIST_TO_(kind, type, name, init, rule, range) ENGINE_SAVE_TOK_##kind(name)
#define ENGINE_SAVE_LIST_FROM_(kind, type, name, init, rule, range) \
    ENGINE_SAVE_FROMK_##kind(name, rule, range)
#define ENGINE_SAVE_LIST_SAME_(kind, type, name, init, rule, range) ENGINE_SAVE_SAMEK_##kind(name)
#define ENGINE_SAVE_COPY_live(name) to_.name = from_.name;
#define ENGINE_SAVE_COPY_kept(name)
#define ENGINE_SAVE_COPY_gone(name)
#define ENGINE_SAVE_COPY_ONE_(kind, type, name, init, rule, range) ENGINE_SAVE_COPY_##kind(name)

#define ENGINE_SAVE_RECORD(Type, LIST)                                                                      \
    struct Type {                                                                                           \
        LIST(ENGINE_SAVE_MEMBER_)                                                                           \
    };                                                                                                      \
    [[maybe_unused]] inline void to_json(nlohmann::ordered_json& j, const Type& v) {                        \
        j = nlohmann::ordered_json::object();                                                               \
        LIST(ENGINE_SAVE_LIST_TO_)                                                                          \
    }                                                                                                       \
    [[maybe_unused]] inline void from_json(const nlohmann::ordered_json& j, Type& v) {                      \
        if (!j.is_object())                                                                                 \
            throw nlohmann::detail::type_error::create(302, "a record must be a JSON object", &j);          \
        ::engine::save::detail::RecordReader r_(j);                                                         \
        LIST(ENGINE_SAVE_LIST_FROM_)                                                                        \
        r_.Finish();                                                                                        \
    }                                                                                                       \
    [[maybe_unused]] inline bool engine_save_same(const Type& a, const Type& b) {                           \
        (void)a;                                                                                            \
        (void)b;                                                                                            \
        LIST(ENGINE_SAVE_LIST_SAME_)                                                                        \
        return true;                                                                                        \
    }                                                                                                       \
    [[maybe_unused]] inline const std::vector<::engine::save::FieldInfo>& engine_save_fields(const Type*) { \
        static const std::vector<::engine::save::FieldInfo> fields = {LIST(ENGINE_SAVE_INFO_)};             \
        return fields;                                                                                      \
    }

// Copies the `live` fields of LIST from `from` to `to` (any two records that have them).
#define ENGINE_SAVE_COPY(LIST, to, from) \
    do {                                 \
        auto& to_ = (to);                \
        const auto& from_ = (from);      \
        (void)to_;                       \
        (void)from_;                     \
        LIST(ENGINE_SAVE_COPY_ONE_)      \
    } while (false)

// An insertion-ordered map with text keys is stored as a JSON object whose members keep that order.
namespace nlohmann {
// Specialises nlohmann's serializer because the map belongs to another library's namespace. Hash,
// equality, allocator and container parameters are passed through, so maps with custom ones match
// as well; the key type is fixed to std::string because JSON member names are text.
template <class T, class H, class E, class A, class C, class I>
struct adl_serializer<tsl::ordered_map<std::string, T, H, E, A, C, I>> {
    using Map = tsl::ordered_map<std::string, T, H, E, A, C, I>;
    template <class Json>
    static void to_json(Json& j, const Map& m) {
        // Makes `j` an object before anything is added, so an empty map is stored as {} and not as
        // null, which from_json below would reject. The get_ref call also depends on it, as it
        // throws when the value is not an object.
        j = Json::object();
        // The ordered object is a vector of pairs, which is what makes reserve and emplace_back
        // available; the plain json object is a std::map by default and lacks them, so this branch
        // must be discarded at compile time for it. Searching on every insert would cost about n *
        // (n - 1) / 2 key comparisons, 499,500 for 1,000 entries.
        if constexpr (std::is_same_v<Json, nlohmann::ordered_json>) {
            // The map's keys are unique: append, instead of the ordered object's search per insert.
            auto& members = j.template get_ref<typename Json::object_t&>();
            // One allocation for all members, so growing the vector does not relocate those
            // already added.
            members.reserve(m.size());
            for (const auto& [k, v] : m) members.emplace_back(k, Json(v));
        } else {
            // Ordinary insertion for other JSON types. The default nlohmann::json sorts its
            // members by key, so the map's insertion order survives only in the ordered form.
            for (const auto& [k, v] : m) j[k] = v;
        }
    }
    template <class Json>
    static void from_json(const Json& j, Map& m) {
        // Checked before `m` is touched. Null and arrays are refused as well, so a damaged value
        // is not mistaken for an empty map.
        if (!j.is_object())
            throw nlohmann::detail::type_error::create(302, "a map must be a JSON object", &j);
        // Entries are gathered in a local map, so if ReadValue throws halfway through, `m` still
        // holds what it had before.
        Map entries;
        // Uses explicit iterators because a range-for over a JSON object yields the values without
        // their keys.
        for (auto it = j.begin(); it != j.end(); ++it) {
            // A fresh value for every entry, which requires T to be default-constructible. Were it
            // shared, a record lacking a field would inherit that field from the entry before it:
            // after {"a": {"x": 5}, "b": {}}, b.x would be 5 instead of its default.
            T value{};
            ::engine::save::detail::ReadValue(it.value(), value);
            // A new key is appended at the end, so the map takes over the member order of the JSON
            // object.
            entries[it.key()] = std::move(value);
        }
        // Replaces the whole content instead of merging: keys that `m` held before and the JSON
        // lacks are gone, and {} gives an empty map.
        m = std::move(entries);
    }
};
}  // namespace nlohmann
