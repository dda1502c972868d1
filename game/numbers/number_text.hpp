// Plain-number texts as the game prints them: the four-decimal truncating coefficient text of
// LNumber, and the default texts of double and float (shortest round trip, "E+15"/"E-05"
// exponents). No locale is consulted; nothing here allocates except the Append* functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace numtext {

// Longest text any function here writes into a caller's buffer.
inline constexpr std::size_t kMaxText = 360;

// x rounded to 15 significant digits, then its integer part and up to four decimals of the
// fraction, truncated, trailing zeros dropped: 1234.56789 -> "1234.5678", 1.05 -> "1.05",
// 7.00009 -> "7". A "-" is written for every negative x.
std::size_t WriteCoefficient(double x, char* out);

// Reads a text written by WriteCoefficient back as the nearest single-precision number.
float ReadFloat(std::string_view text);

// General format with seven significant digits of a single-precision number: "0.5", "1E-05".
std::size_t WriteFloatG7(float v, char* out);

// Default texts: shortest digits that read back to the same value; exponent notation from 1E+15
// (double) or 1E+07 (float) up and below 0.0001.
std::size_t WriteDouble(double v, char* out);
std::size_t WriteFloat(float v, char* out);
void AppendDouble(std::string& out, double v);
void AppendFloat(std::string& out, float v);

}  // namespace numtext
