/*
 * Rounds a 64-bit integer times a power of two to a double with integer operations alone,
 * assembling the result's bit pattern directly.
 */
#include "convert/binary_rounding.h"

#include <bit>
#include <limits>

namespace s2p {

double roundToDouble(uint64_t q, bool sticky, int64_t binaryExponent) {
    if (q == 0) return 0.0;
    int64_t leadingBit = static_cast<int64_t>(std::bit_width(q)) - 1 + binaryExponent;  // value in [2^lead, 2^(lead+1))
    if (leadingBit > 1023) return std::numeric_limits<double>::infinity();
    if (leadingBit < -1100) return 0.0;
    // Exponent of the last mantissa bit: 52 below the leading one, but never under -1074, the
    // subnormal step.
    int64_t lowestBit = leadingBit >= -1022 ? leadingBit - 52 : -1074;
    int64_t dropped = lowestBit - binaryExponent;
    uint64_t mantissa;
    if (dropped <= 0) {
        mantissa = q << -dropped;  // fits: at most 53 bits
    } else if (dropped > 64) {
        mantissa = 0;  // far below half of the smallest step
    } else {
        mantissa = dropped == 64 ? 0 : q >> dropped;
        uint64_t rest = dropped == 64 ? q : q & ((uint64_t{1} << dropped) - 1);
        uint64_t half = uint64_t{1} << (dropped - 1);
        // For q = 2^53 + 1 and exponent 0, one bit is dropped and rest equals half: the even
        // mantissa 2^52 stays unless sticky lifts it.
        bool roundUp = rest > half || (rest == half && (sticky || (mantissa & 1) != 0));
        if (roundUp) ++mantissa;
    }
    if (mantissa == (uint64_t{1} << 53)) {
        mantissa >>= 1;
        ++lowestBit;
    }
    uint64_t bits;
    if (mantissa < (uint64_t{1} << 52)) {
        bits = mantissa;  // subnormal; a carry into bit 52 gives the smallest normal
    } else {
        // 1.0 has lowestBit -52, which gives 1023; a carry out of the largest exponent gives 2047,
        // hence infinity.
        int64_t biased = lowestBit + 1075;
        if (biased >= 2047) return std::numeric_limits<double>::infinity();
        bits = (static_cast<uint64_t>(biased) << 52) | (mantissa & ((uint64_t{1} << 52) - 1));
    }
    return std::bit_cast<double>(bits);
}

}  // namespace s2p
