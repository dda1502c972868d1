// Display texts of LNumber: the coefficient text, the myriad unit names and the Latin "illion"
// names, built once into a table so that formatting never allocates beyond its result.
#include "game/numbers/lnumber.hpp"

#include <array>
#include <cstring>

#include "game/numbers/number_text.hpp"

namespace {

constexpr std::string_view kStandardNames[13] = {"",   "万", "亿", "兆", "京", "垓", "秭",
                                                 "穰", "沟", "涧", "正", "载", "极"};

// Joining-letter flags of the Latin prefixes; a pending flag shared with the next prefix
// inserts its letter between them (Tre + Viginti -> Tres-viginti).
enum UnitPrefixModifiers : int {
    None = 0,
    S = 1,
    X = 2,
    M = 4,
    N = 8,
    SX = S | X,
    SM = S | M,
    SN = S | N,
    XM = X | M,
    XN = X | N,
    MN = M | N,
};

struct Prefix {
    std::string_view Name;
    int Modifier;
};

// Rows: units, tens, hundreds; indexed by the decimal digit.
constexpr Prefix kPrefixes[3][10] = {
    {{"", None},
     {"Un", None},
     {"Duo", None},
     {"Tre", S},
     {"Quattuor", None},
     {"Quinqua", None},
     {"Se", SX},
     {"Septe", MN},
     {"Octo", None},
     {"Nove", MN}},
    {{"", None},
     {"Deci", N},
     {"Viginti", SM},
     {"Triginta", SN},
     {"Quadraginta", SN},
     {"Quinquaginta", SN},
     {"Sexaginta", N},
     {"Septuaginta", N},
     {"Octoginta", XM},
     {"Nonaginta", None}},
    {{"", None},
     {"Centi", XN},
     {"Ducenti", N},
     {"Trecenti", SN},
     {"Quadringenti", SN},
     {"Quingenti", SN},
     {"Sescenti", N},
     {"Septingenti", N},
     {"Octingenti", XM},
     {"Nongenti", None}},
};

void AppendJoin(std::string& out, int pending, int next) {
    const int shared = pending & next;
    if (shared & S)
        out += 's';
    else if (shared & X)
        out += 'x';
    else if (shared & M)
        out += 'm';
    else if (shared & N)
        out += 'n';
}

// Name of magnitude m in 13 … 1000, from the digits of m − 1.
std::string LatinName(int m) {
    const int n = m - 1;
    const int u = n % 10, t = (n % 100) / 10, h = n / 100;
    std::string out;
    int pending = None;
    if (u != 0) {
        out += kPrefixes[0][u].Name;
        pending = kPrefixes[0][u].Modifier;
    }
    if (t != 0) {
        if (pending != None) AppendJoin(out, pending, kPrefixes[1][t].Modifier);
        out += kPrefixes[1][t].Name;
        pending = None;
    }
    if (h != 0) {
        if (pending != None) AppendJoin(out, pending, kPrefixes[2][h].Modifier);
        out += kPrefixes[2][h].Name;
    }
    out.pop_back();
    out += "illion";
    return out;
}

const std::array<std::string, 1001>& LatinNames() {
    static const std::array<std::string, 1001> names = [] {
        std::array<std::string, 1001> a;
        for (int m = 13; m <= 1000; ++m) a[std::size_t(m)] = LatinName(m);
        return a;
    }();
    return names;
}

}  // namespace

std::string_view LNumber::GetLargeNumberName(int base) {
    if (base < 1) return {};
    if (base <= 12) return kStandardNames[base];
    if (base > 1000) return "Humongous!";
    return LatinNames()[std::size_t(base)];
}

std::size_t LNumber::WriteText(char* buf) const {
    if (magnitude == 0) return numtext::WriteCoefficient(coefficient, buf);
    if (magnitude > 0) {
        std::size_t n = numtext::WriteCoefficient(coefficient, buf);
        buf[n++] = ' ';
        const std::string_view name = GetLargeNumberName(magnitude);
        std::memcpy(buf + n, name.data(), name.size());
        return n + name.size();
    }
    // Below one: the coefficient text read back in single precision, scaled down one myriad at
    // a time, printed with seven significant digits.
    char text[numtext::kMaxText];
    const std::size_t len = numtext::WriteCoefficient(coefficient, text);
    float v = numtext::ReadFloat(std::string_view(text, len));
    for (std::int64_t k = magnitude; k < 0 && v != 0 && std::isfinite(v); ++k) v /= 10000.0f;
    return numtext::WriteFloatG7(v, buf);
}

std::string LNumber::ToString() const {
    char buf[kTextCapacity];
    return std::string(buf, WriteText(buf));
}

std::string LNumber::ToValuesString() const {
    std::string out = "(c:";
    numtext::AppendDouble(out, coefficient);
    out += " m:";
    out += std::to_string(magnitude);
    out += ')';
    return out;
}
