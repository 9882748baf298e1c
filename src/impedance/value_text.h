// Numbers as text for people and for programs: engineering notation with
// SI prefixes, and the shortest decimal that reads back to the same double.
#pragma once

#include <string>
#include <string_view>

namespace s2p {

// `value` with 4 significant digits and an SI prefix from y (1e-24) to Y
// (1e24), a space, the prefix and `unit`: "100.0 nF", "1.000 GHz",
// "-15.92 ohm"; micro is written "u". Zero is "0.000 " + unit; values
// beyond the prefixes use an exponent ("1.000e-30 H"); inf and nan are
// "inf", "-inf" and "nan" followed by the unit.
std::string engineeringText(double value, std::string_view unit);

// The shortest decimal text that reads back to exactly `value` (plain or
// with an exponent, whichever is shorter); "inf", "-inf", "nan" for the
// others. Writes into `destination`, which must hold 32 characters, and
// returns the end. The same text on every system.
char* shortestText(double value, char* destination);

}  // namespace s2p
