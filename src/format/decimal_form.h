// The decimal form of a double that picture formatting lays out: at most 16
// significant digits as an unsigned integer and a power of ten, built by
// exact integer steps (doubling, halving, dividing by five) so that the
// result does not depend on the floating-point unit.
#pragma once

#include <bit>
#include <cstdint>

namespace s2p {

enum class SpecialKind : uint8_t { None, Inf, Ind, Nan };

// The magnitude is digits x 10^exponent. Infinities and not-a-number values
// carry their kind and the digits of 1.1234, the number they are laid out as.
struct DecimalForm {
    uint64_t digits = 0;
    int32_t exponent = 0;
    bool negative = false;
    SpecialKind special = SpecialKind::None;
};

// The 16-significant-digit decimal form of a double, built by the
// doubling/halving loop (not a correctly rounded conversion); `negative` is
// the sign bit, also for zero and not-a-number values.
DecimalForm decimalFormOf(double value);

// 10^0 to 10^19, every power of ten that fits 64 bits.
inline constexpr uint64_t kPowersOfTen[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// Number of decimal digits of m; 0 for 0. The bit width gives the count to
// within one (1233 / 4096 is just above log10(2)); one compare settles it.
inline int decimalDigitCount(uint64_t m) {
    int guess = (static_cast<int>(std::bit_width(m)) * 1233) >> 12;
    return guess + (m >= kPowersOfTen[guess] ? 1 : 0);
}

// Rounds m to k fewer digits, halves away from zero; m itself for k <= 0
// and 0 for k >= 20.
uint64_t roundDecimal(uint64_t m, int k);

}  // namespace s2p
