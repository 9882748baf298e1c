// Rounding a binary significand to a double, for readers that have the
// leading bits of a number exactly.
#pragma once

#include <cstdint>

namespace s2p {

// The double nearest to (q + a little when `sticky`) x 2^binaryExponent, ties
// to even, with subnormals, zero and infinity where the value lies there.
double roundToDouble(uint64_t q, bool sticky, int64_t binaryExponent);

}  // namespace s2p
