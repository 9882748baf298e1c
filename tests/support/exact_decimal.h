// A slow, plainly exact reading of number text by big-integer arithmetic:
// the reference for number reading where the C library's strtod is not
// correctly rounded (the mingw-w64 runtime's misreads long texts).
#pragma once

#include <string_view>

namespace s2p::testing {

// Reads an optional sign and the decimal number after it as strtod does
// after every D has become E: digits with an optional point and exponent
// (E, e, D or d), correctly rounded whatever the length; 0 without a number.
double readDecimalTextExactly(std::string_view text);

}  // namespace s2p::testing
