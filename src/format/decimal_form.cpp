#include "format/decimal_form.h"

namespace s2p {

namespace {

template <int K>
uint64_t roundByPowerOfTen(uint64_t m) {
    constexpr uint64_t unit = kPowersOfTen[K];
    uint64_t q = m / unit;
    return m - q * unit >= unit / 2 ? q + 1 : q;
}

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kIndefinite = 0xFFF8000000000000ull;
// Largest m for which 5 * m still fits in 64 bits.
constexpr uint64_t kFiveFold = 0x3333333333333333ull;

// Special values are laid out as the number 1.1234.
constexpr uint64_t kSpecialDigits = 11234;
constexpr int32_t kSpecialExponent = -4;

uint64_t halve(uint64_t m) { return (m >> 1) + ((m & 3) == 3 ? 1 : 0); }  // ties to even

// One step of dividing by 2: m x 5 with the decimal exponent one lower
// while that fits in 64 bits, else m halved.
void halvingStep(uint64_t& m, int32_t& e) {
    if (m <= kFiveFold) {
        m *= 5;
        --e;
    } else {
        m = halve(m);
    }
}

// Once a halving has brought m back to kFiveFold (T) or below, m stays in
// [(T + 1) / 2, T] between blocks of steps of a fixed shape: x 5 gives more
// than 2.5 T, so two halvings follow; they leave at least 0.625 T and at
// most 2^62, so a third halving follows only while m is still above T. A
// block is computed straight from x = 5m: two rounded halvings are x / 4
// plus a correction given by the low three bits of x, three halvings x / 8
// plus one given by the low four bits. Bit i of a mask is the correction
// for low bits i: x = 6 halves to 3, then to 1.5, which rounds to the even
// 2, while 6 / 4 truncates to 1, so bit 6 of the first mask is set.
constexpr uint32_t kTwoHalvingsCarry = 0xC8;
constexpr uint32_t kThreeHalvingsCarry = 0xF8C0;

// m x 2^n with n < 0, as m x 10^e: `steps` = -n steps of halvingStep.
void halveRepeatedly(uint64_t& m, int32_t& e, int steps) {
    bool halved = false;
    while (steps > 0 && !(halved && m <= kFiveFold)) {
        halved = m > kFiveFold;
        halvingStep(m, e);
        --steps;
    }
    while (steps >= 4) {
        uint64_t x = m * 5;
        uint64_t two = (x >> 2) + ((kTwoHalvingsCarry >> (x & 7)) & 1);
        uint64_t three = (x >> 3) + ((kThreeHalvingsCarry >> (x & 15)) & 1);
        // A branch: the third halvings follow the value's magnitude closely
        // enough to predict well, and a masked select measured slower.
        bool third = two > kFiveFold;
        m = third ? three : two;
        steps -= third ? 4 : 3;
        --e;
    }
    for (; steps > 0; --steps) halvingStep(m, e);
}

// m x 2^n with n > 0, as m x 10^e: doubling while m stays below 2^63, else
// m / 5 rounded to nearest with the decimal exponent one higher.
void doubleRepeatedly(uint64_t& m, int32_t& e, int steps) {
    for (; steps > 0; --steps) {
        if (m < kSignBit) {
            m <<= 1;
        } else {
            m = (m - 3) / 5 + 1;  // remainders 0 to 2 round down, 3 and 4 up
            ++e;
        }
    }
}

// The magnitude m x 2^n of a finite non-zero double as digits x 10^e with
// at most 16 digits. Every step rounds, so the result can differ in the
// 16th digit from a correctly rounded conversion: 0.7071067815 gives
// 7071067814999999 x 10^-16.
DecimalForm toDecimalForm(uint64_t bits) {
    uint64_t biased = (bits & kExponentMask) >> 52;
    uint64_t fraction = bits & kFractionMask;
    uint64_t m = biased == 0 ? fraction : fraction | (1ull << 52);
    int n = biased == 0 ? -1074 : static_cast<int>(biased) - 1075;
    int32_t e = 0;
    if (n > 0) doubleRepeatedly(m, e, n);
    if (n < 0) halveRepeatedly(m, e, -n);
    int excess = decimalDigitCount(m) - 16;
    if (excess > 0) {
        m = roundDecimal(m, excess);
        e += excess;
    }
    DecimalForm form;
    form.digits = m;
    form.exponent = e;
    return form;
}

}  // namespace

// Out of line: inlined into decimalFormOf, its jump table measured about 8%
// slower there.
[[gnu::noinline]] uint64_t roundDecimal(uint64_t m, int k) {
    if (k <= 0) return m;
    if (k >= 20) return 0;  // m < 10^20 / 2: nothing is left
    // Constant divisors become multiplications; a variable one is a slow
    // hardware division.
    switch (k) {
        case 1: return roundByPowerOfTen<1>(m);
        case 2: return roundByPowerOfTen<2>(m);
        case 3: return roundByPowerOfTen<3>(m);
        case 4: return roundByPowerOfTen<4>(m);
        case 5: return roundByPowerOfTen<5>(m);
        case 6: return roundByPowerOfTen<6>(m);
        case 7: return roundByPowerOfTen<7>(m);
        case 8: return roundByPowerOfTen<8>(m);
        case 9: return roundByPowerOfTen<9>(m);
        case 10: return roundByPowerOfTen<10>(m);
        case 11: return roundByPowerOfTen<11>(m);
        case 12: return roundByPowerOfTen<12>(m);
        case 13: return roundByPowerOfTen<13>(m);
        case 14: return roundByPowerOfTen<14>(m);
        case 15: return roundByPowerOfTen<15>(m);
        case 16: return roundByPowerOfTen<16>(m);
        case 17: return roundByPowerOfTen<17>(m);
        case 18: return roundByPowerOfTen<18>(m);
        default: return roundByPowerOfTen<19>(m);
    }
}

DecimalForm decimalFormOf(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    DecimalForm form;
    uint64_t magnitude = bits & ~kSignBit;
    if (magnitude == 0) {
        // digits 0, exponent 0
    } else if ((bits & kExponentMask) == kExponentMask) {
        form.digits = kSpecialDigits;
        form.exponent = kSpecialExponent;
        if ((bits & kFractionMask) == 0) {
            form.special = SpecialKind::Inf;
        } else {
            form.special = bits == kIndefinite ? SpecialKind::Ind : SpecialKind::Nan;
        }
    } else {
        form = toDecimalForm(magnitude);
    }
    form.negative = (bits & kSignBit) != 0;
    return form;
}

}  // namespace s2p
