// The frequency column of the table: the data line's own number shifted by
// the unit's power of ten, so that "0.0010054520051" in GHz reads
// "1005452.0051", without the binary noise of the product in doubles.
#pragma once

#include <cstddef>
#include <string_view>

namespace s2p {

// Room `hertzText` needs.
inline constexpr size_t kHertzTextRoom = 48;

// The power of ten of a unit of 1, 1e3, 1e6 or 1e9 Hz.
int unitExponentOf(double hertzPerUnit);

// `spelled` (a decimal: sign, digits with one point, an E or D exponent)
// times 10^unitExponent, written plainly (leading and trailing zeros gone)
// or, beyond 21 digits before or 6 zeros after the point, as d.ddde+N.
// Any other spelling, or more than 30 significant digits, gives the
// shortest text of `hertz` instead. Returns the end of the text.
char* hertzText(std::string_view spelled, int unitExponent, double hertz, char* destination);

}  // namespace s2p
