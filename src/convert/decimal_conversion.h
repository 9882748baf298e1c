// Correctly rounded conversion of number text to double by integer
// arithmetic alone, so that every build reads every number to the same bits,
// whatever its floating-point unit or C library does.
#pragma once

#include <string_view>

namespace s2p {

// Reads the unsigned number at the start of `body` by the rules of strtod
// after its sign: decimal digits with an optional point and exponent (the
// letters D and d count as E and e, as everywhere in number text), "0x"
// hexadecimal digits with an optional point and binary exponent "p", and the
// words inf, infinity and nan (any case, nan with an optional parenthesised
// part). Reading stops at the first character that cannot continue the
// number. False when the body starts with no number.
bool readUnsignedNumber(std::string_view body, double& magnitude);

}  // namespace s2p
