// Numbers as text for people and for programs: engineering notation with
// SI prefixes, and the shortest decimal that reads back to the same double.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace s2p {

// `value` with 4 significant digits and an SI prefix from y (1e-24) to Y
// (1e24), a space, the prefix and `unit`: "100.0 nF", "1.000 GHz",
// "-15.92 ohm"; micro is written "u"; `digits` other than 4 for bounds
// ("200 mohm"). Zero is "0.000 " + unit; values
// beyond the prefixes use an exponent ("1.000e-30 H"); inf and nan are
// "inf", "-inf" and "nan" followed by the unit.
std::string engineeringText(double value, std::string_view unit, int digits = 4);

// `value` with at most `digits` significant digits, plain or with an
// exponent: "12.5", "1.2e+05".
std::string significantText(double value, int digits);

// A frequency as typed on a command line, in Hz: a number ("1e8", "2.4"),
// then a prefix k, M, G or T in either case (M is mega, as in a file's
// option line) and "Hz" in any case, each optional: "100MHz", "2.4G",
// "1k". None for other text and for values not above 0.
std::optional<double> frequencyOfText(std::string_view text);

// The shortest decimal text that reads back to exactly `value` (plain or
// with an exponent, whichever is shorter); "inf", "-inf", "nan" for the
// others. Writes into `destination`, which must hold 32 characters, and
// returns the end. The same text on every system.
char* shortestText(double value, char* destination);

}  // namespace s2p
