// Display texts of LNumber: the coefficient text, the myriad unit names and the Latin "illion"
// names, built into a table at compile time so that formatting never allocates beyond its result.
#include "game/numbers/lnumber.hpp"

#include <array>
#include <cstdint>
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

// A unit name in a fixed-size slot: copying the whole slot is a few moves, whatever its length.
struct UnitName {
    char text[47] = {};
    unsigned char size = 0;
    constexpr void Add(std::string_view s) {
        for (const char c : s) text[size++] = c;  // a name too long for its slot fails to compile
    }
    constexpr std::string_view View() const { return std::string_view(text, size); }
};

constexpr void AddJoin(UnitName& out, int pending, int next) {
    const int shared = pending & next;
    if (shared & S)
        out.Add("s");
    else if (shared & X)
        out.Add("x");
    else if (shared & M)
        out.Add("m");
    else if (shared & N)
        out.Add("n");
}

// Name of magnitude m in 13 … 1000, from the digits of m − 1.
constexpr UnitName LatinName(int m) {
    const int n = m - 1;
    const int u = n % 10, t = (n % 100) / 10, h = n / 100;
    UnitName out;
    int pending = None;
    if (u != 0) {
        out.Add(kPrefixes[0][u].Name);
        pending = kPrefixes[0][u].Modifier;
    }
    if (t != 0) {
        if (pending != None) AddJoin(out, pending, kPrefixes[1][t].Modifier);
        out.Add(kPrefixes[1][t].Name);
        pending = None;
    }
    if (h != 0) {
        if (pending != None) AddJoin(out, pending, kPrefixes[2][h].Modifier);
        out.Add(kPrefixes[2][h].Name);
    }
    --out.size;  // the last prefix's final vowel gives way to "illion"
    out.Add("illion");
    return out;
}

// Index 0 is nameless, 1 … 12 the myriad units, 13 … 1000 the Latin names, 1001 every magnitude above.
constexpr int kHumongous = 1001;
constexpr std::array<UnitName, kHumongous + 1> MakeNames() {
    std::array<UnitName, kHumongous + 1> a{};
    for (int m = 1; m <= 12; ++m) a[std::size_t(m)].Add(kStandardNames[m]);
    for (int m = 13; m <= 1000; ++m) a[std::size_t(m)] = LatinName(m);
    a[kHumongous].Add("Humongous!");
    return a;
}
constexpr std::array<UnitName, kHumongous + 1> kNames = MakeNames();

const UnitName& NameOf(int base) {
    return kNames[std::size_t(base > 1000 ? kHumongous : base)];
}

}  // namespace

std::string_view LNumber::GetLargeNumberName(int base) {
    if (base < 1) return {};
    return NameOf(base).View();
}

namespace {
LNumber::Notation g_notation = LNumber::Notation::Myriad;

// Scientific text of c × 10 000^m (m ≥ 1) from the digits of the coefficient text, so it shows
// the same truncated figures as the unit text: 1234.5678 at m = 12 is "1.2345e51".
std::size_t WriteScientific(double c, int m, char* buf) {
    char text[numtext::kMaxText];
    const std::size_t len = numtext::WriteCoefficient(c, text);
    std::size_t n = 0, i = 0;
    if (len > 0 && text[0] == '-') {
        buf[n++] = '-';
        i = 1;
    }
    char digits[32];
    std::size_t count = 0, intDigits = 0;
    bool point = false;
    for (; i < len && count < sizeof digits; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        digits[count++] = text[i];
        if (!point) ++intDigits;
    }
    if (count == 0 || intDigits == 0) return numtext::WriteCoefficient(c, buf);
    buf[n++] = digits[0];
    std::size_t last = count < 5 ? count : 5;  // four decimals at most
    while (last > 1 && digits[last - 1] == '0') --last;
    if (last > 1) {
        buf[n++] = '.';
        for (std::size_t k = 1; k < last; ++k) buf[n++] = digits[k];
    }
    buf[n++] = 'e';
    const std::int64_t exponent = std::int64_t(m) * 4 + std::int64_t(intDigits) - 1;
    char e[24];
    std::size_t en = 0;
    for (std::uint64_t v = std::uint64_t(exponent < 0 ? -exponent : exponent); en == 0 || v != 0; v /= 10)
        e[en++] = char('0' + v % 10);
    if (exponent < 0) buf[n++] = '-';
    while (en > 0) buf[n++] = e[--en];
    return n;
}
}  // namespace

void LNumber::SetNotation(Notation n) {
    g_notation = n;
}
LNumber::Notation LNumber::GetNotation() {
    return g_notation;
}

std::size_t LNumber::WriteText(char* buf) const {
    if (magnitude > 0 && g_notation == Notation::Scientific)
        return WriteScientific(coefficient, magnitude, buf);
    if (magnitude >= 0) {
        const std::size_t n = numtext::WriteCoefficient(coefficient, buf);
        if (magnitude == 0) return n;
        // The whole slot is copied (the coefficient text leaves far more room than that in buf).
        const UnitName& name = NameOf(magnitude);
        buf[n] = ' ';
        std::memcpy(buf + n + 1, name.text, sizeof name.text);
        return n + 1 + name.size;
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
