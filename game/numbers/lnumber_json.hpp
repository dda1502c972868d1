// The stored form of LNumber in save files: {"coefficient": <double>, "magnitude": <int>}.
// Both names and types belong to the save format.
#pragma once

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/numbers/lnumber.hpp"

namespace lnumber_json_detail {

template <class Json>
void Write(Json& j, const LNumber& x) {
    // JSON has no NaN or infinity (they would be written as null); such a coefficient is stored
    // as zero so that the file stays loadable.
    const bool finite = std::isfinite(x.coefficient);
    j = Json::object();
    j["coefficient"] = finite ? x.coefficient : 0.0;
    j["magnitude"] = finite ? x.magnitude : 0;
}

// Reads the two fields as stored. A coefficient of null (a NaN written by an older build) reads
// as zero; a missing or wrongly typed field throws, as for every other record.
template <class Json>
void Read(const Json& j, LNumber& x) {
    using json = Json;
    if (!j.is_object()) throw json::type_error::create(302, "LNumber must be an object", &j);
    const json& c = j.at("coefficient");
    const json& m = j.at("magnitude");
    if (!m.is_number_integer()) throw json::type_error::create(302, "magnitude must be an integer", &m);
    if (c.is_null()) {
        x = LNumber::zero;
        return;
    }
    if (!c.is_number()) throw json::type_error::create(302, "coefficient must be a number", &c);
    const auto mag = m.template get<std::int64_t>();
    if (m.is_number_unsigned() &&
        m.template get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max()))
        throw json::out_of_range::create(406, "magnitude out of range", &m);
    if (mag > std::numeric_limits<int>::max() || mag < std::numeric_limits<int>::min())
        throw json::out_of_range::create(406, "magnitude out of range", &m);
    x.coefficient = c.template get<double>();
    x.magnitude = int(mag);
    // A hand-edited or foreign value out of normal form is normalised; stored normal values are
    // kept bit for bit.
    const double a = std::fabs(x.coefficient);
    if (!(x.coefficient == 0 ? x.magnitude == 0 : (a >= 1 && a < 10000)))
        x = LNumber(x.coefficient, x.magnitude);
}

}  // namespace lnumber_json_detail

inline void to_json(nlohmann::ordered_json& j, const LNumber& x) {
    lnumber_json_detail::Write(j, x);
}
inline void from_json(const nlohmann::ordered_json& j, LNumber& x) {
    lnumber_json_detail::Read(j, x);
}
inline void to_json(nlohmann::json& j, const LNumber& x) {
    lnumber_json_detail::Write(j, x);
}
inline void from_json(const nlohmann::json& j, LNumber& x) {
    lnumber_json_detail::Read(j, x);
}
// Stored the same (see engine::save::detail::SameStored): both fields bit for bit.
inline bool engine_save_same(const LNumber& a, const LNumber& b) {
    return std::memcmp(&a.coefficient, &b.coefficient, sizeof a.coefficient) == 0 &&
           a.magnitude == b.magnitude;
}
