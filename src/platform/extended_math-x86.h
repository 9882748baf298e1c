// The x86 backend of platform/extended_math.h, included by it: inline, so
// that the instructions sit in the arithmetic that uses them.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

// The x87 unit's own sine, cosine and powers of two. The platforms'
// libraries differ here in the last bits (one reduces angles in software,
// their powers round differently), which can show in the ninth digit; the
// instructions themselves give every x86 build the same results.

namespace s2p::platform {

namespace x87 {

using Extended = long double;

// log2(10) in two parts; the first has 32 significant bits, so that its
// product with the upper half of an exponent is exact.
inline constexpr Extended kLog2TenHead = 0xd49a784c00000000p-62L;
inline constexpr Extended kLog2TenTail = -0xcb91d406db502403p-96L;

inline Extended twoToTheMinusOne(Extended fraction) {  // |fraction| <= 1
    Extended result;
    __asm__("f2xm1" : "=t"(result) : "0"(fraction));
    return result;
}

inline Extended scaledByTwoToThe(Extended value, Extended exponent) {
    Extended result;
    __asm__("fscale" : "=t"(result) : "0"(value), "u"(exponent));
    return result;
}

// Beyond 2^63 the sine instruction leaves its operand as it is: reduce it
// by 2 pi first, with the unit's own pi, in partial-remainder steps.
inline Extended reducedByTwoPi(Extended angle) {
    Extended result;
    __asm__(
        "fldpi\n\t"
        "fadd %%st(0), %%st(0)\n\t"
        "fxch %%st(1)\n"
        "1:\n\t"
        "fprem1\n\t"
        "fnstsw %%ax\n\t"
        "testb $4, %%ah\n\t"
        "jnz 1b\n\t"
        "fstp %%st(1)"
        : "=t"(result)
        : "0"(angle)
        : "ax");
    return result;
}

// `value` as a double when every extended value within `reach` of it
// rounds to the same double; false otherwise. Rounding is monotonic, so
// the two ends decide. They are compared bit for bit: -0 and +0 differ.
inline bool certainDouble(Extended value, Extended reach, double& result) {
    const double low = static_cast<double>(value - reach);
    const double high = static_cast<double>(value + reach);
    if (std::bit_cast<uint64_t>(low) != std::bit_cast<uint64_t>(high)) return false;
    result = low;
    return true;
}

}  // namespace x87

// 10^x = 2^n * 2^f with n the integer nearest x log2(10); x log2(10) is
// carried to well beyond 64 bits, so that the fraction f keeps every bit.
inline long double extendedTenToThe(long double x) {
    using namespace x87;
    // Outside this range the result is 0 or infinite as a double anyway.
    if (!(fabsl(x) < 4000.0L)) return powl(10.0L, x);
    Extended split = x * 0x1.00000001p32L;
    Extended high = split - (split - x);
    Extended low = x - high;
    Extended head = high * kLog2TenHead;
    Extended whole = rintl(head);
    Extended fraction = (head - whole) + (low * kLog2TenHead + x * kLog2TenTail);
    return scaledByTwoToThe(twoToTheMinusOne(fraction) + 1.0L, whole);
}

inline void extendedSineAndCosine(long double angle, long double& sine, long double& cosine) {
    using namespace x87;
    if (!std::isfinite(angle)) {
        sine = cosine = angle - angle;
        return;
    }
    if (!(fabsl(angle) < 0x1p63L)) angle = reducedByTwoPi(angle);
    Extended s, c;
    __asm__("fsincos" : "=t"(c), "=u"(s) : "0"(angle));
    sine = s;
    cosine = c;
}

namespace x87 {

// The sine and cosine of k / 64 for k from 0 to kStepsInTable - 1, by the
// unit's own instruction: angles up to 4 radians, beyond pi.
inline constexpr int kStepsPerRadian = 64;
inline constexpr int kStepsInTable = 257;

struct SineAndCosine {
    Extended sine, cosine;
};

struct SineTable {
    SineAndCosine steps[kStepsInTable];
};

inline SineTable makeSineTable() {
    SineTable table;
    for (int k = 0; k < kStepsInTable; ++k) {
        extendedSineAndCosine(static_cast<Extended>(k) / kStepsPerRadian, table.steps[k].sine, table.steps[k].cosine);
    }
    return table;
}

// Made at the first use: a run that reads no angle does not pay for it.
inline const SineTable& sineTable() {
    static const SineTable table = makeSineTable();
    return table;
}

// How far apart the step sum below and the unit's instruction may lie, at
// most: each within 2^-62 of the true value relative to it (the table's
// steps and the instruction within an extended unit or two, the few
// roundings of the sum within 2^-64 each), and within 2^-64 absolutely,
// beyond the 2^-66 that the instruction's own 66-bit pi leaves near the
// multiples of pi / 2. The reach taken is twice both.
inline constexpr Extended kRelativeReach = 0x1p-61L;
inline constexpr Extended kAbsoluteReach = 0x1p-63L;
// Half a unit of each rounding to extended of a product, with room.
inline constexpr Extended kProductReach = 0x1p-62L;

// magnitude x sine and cosine of `angle` from the step k / 64 nearest the
// angle and the rest r: sin(a + r) = S (1 - t) + C (r - u) and
// cos(a + r) = C (1 - t) - S (r - u) with t = 1 - cos r and u = r - sin r
// from their short series (|r| <= 1/128 leaves the next terms below
// 2^-70). r is exact: the step is a multiple of the angle's unit. False
// where the result is not certain to be the one of the instruction.
inline bool scaledSineAndCosineByTable(Extended magnitude, double angle, double& sine, double& cosine) {
    const Extended size = fabsl(magnitude);
    // The reach must be a number above 0: no zero, tiny or infinite magnitude.
    if (!(angle > -4.0 && angle < 4.0) || !(size > 0x1p-16000L && size <= LDBL_MAX)) return false;
    const int step = static_cast<int>(angle * kStepsPerRadian + (angle < 0 ? -0.5 : 0.5));
    const double rest = angle - static_cast<double>(step) / kStepsPerRadian;
    const SineAndCosine& entry = sineTable().steps[step < 0 ? -step : step];
    const Extended s = step < 0 ? -entry.sine : entry.sine;
    const Extended c = entry.cosine;
    const double square = rest * rest;
    const double t = square * (0.5 - square * (1.0 / 24 - square * (1.0 / 720)));
    const double u = rest * square * (1.0 / 6 - square * (1.0 / 120 - square * (1.0 / 5040)));
    const Extended sum = s + (c * rest - (s * t + c * u));
    const Extended difference = c - (s * rest + (c * t - s * u));
    const Extended scaledSine = magnitude * sum;
    const Extended scaledCosine = magnitude * difference;
    const Extended sineReach = size * (fabsl(sum) * kRelativeReach + kAbsoluteReach) + fabsl(scaledSine) * kProductReach;
    const Extended cosineReach =
        size * (fabsl(difference) * kRelativeReach + kAbsoluteReach) + fabsl(scaledCosine) * kProductReach;
    return certainDouble(scaledSine, sineReach, sine) && certainDouble(scaledCosine, cosineReach, cosine);
}

}  // namespace x87

// A conversion runs faster with the step sum than with the instruction
// (bench/run.sh); the instruction is kept for the few values whose
// rounding the sum cannot settle.
inline void scaledSineAndCosine(long double magnitude, double angle, double& sine, double& cosine) {
    if (x87::scaledSineAndCosineByTable(magnitude, angle, sine, cosine)) return;
    long double s, c;
    extendedSineAndCosine(angle, s, c);
    sine = static_cast<double>(magnitude * s);
    cosine = static_cast<double>(magnitude * c);
}

// log10(2) times log2(x), by the unit's own instruction.
inline long double extendedLogTen(long double x) {
    long double result;
    __asm__("fldlg2\n\tfxch %%st(1)\n\tfyl2x" : "=t"(result) : "0"(x));
    return result;
}

// The unit's partial arctangent takes both signs into account, as atan2.
inline long double extendedArcTangent(long double y, long double x) {
    long double result;
    __asm__("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
    return result;
}

namespace x87 {

// The angle of the point (1, k / 64) for k from 0 to 64, by the unit's own
// instruction.
inline constexpr int kArcStepsPerUnit = 64;

struct ArcTable {
    Extended steps[kArcStepsPerUnit + 1];
};

inline ArcTable makeArcTable() {
    ArcTable table;
    for (int k = 0; k <= kArcStepsPerUnit; ++k) {
        table.steps[k] = extendedArcTangent(static_cast<Extended>(k) / kArcStepsPerUnit, 1.0L);
    }
    return table;
}

// Made at the first use, as the sine table.
inline const ArcTable& arcTable() {
    static const ArcTable table = makeArcTable();
    return table;
}

// pi and pi / 2 as an extended value and the rest.
inline constexpr Extended kPiHead = 0xc90fdaa22168c235p-62L;
inline constexpr Extended kPiTail = -0xece675d1fc8f8cbbp-128L;
inline constexpr Extended kHalfPiHead = 0xc90fdaa22168c235p-63L;
inline constexpr Extended kHalfPiTail = -0xece675d1fc8f8cbbp-129L;

// How far the angle below and the unit's instruction may lie apart, at
// most, relative to the angle: each is within 2^-62 of the true value (the
// instruction and the table within an extended unit or two, the sum's few
// roundings within 2^-64 each), and the reach is twice that, with half a
// unit of the scaling's rounding on top.
inline constexpr Extended kArcReach = 0x1p-60L;

// The angle of (x, y) for a point off both axes, from the step a = k / 64
// nearest the smaller over the larger of |y| and |x|:
// atan(q) = atan(a) + atan(d) with d = (q - a) / (1 + q a), taken as
// (|y| - a |x|) / (|x| + a |y|): the products are exact (a has at most 7
// bits), so d has three roundings. |d| <= 1/128 leaves the terms of
// atan(d) after d^9 / 9 below 2^-70 of it; the ones after d are small
// enough for doubles. The octant, the half plane and the sign follow.
inline Extended arcTangentBySteps(double y, double x) {
    const double ay = y < 0 ? -y : y;
    const double ax = x < 0 ? -x : x;
    const bool steep = ay > ax;
    const double small = steep ? ax : ay;
    const double large = steep ? ay : ax;
    const int step = static_cast<int>(small / large * kArcStepsPerUnit + 0.5);
    const Extended a = static_cast<Extended>(step) / kArcStepsPerUnit;
    const Extended d = (small - a * large) / (large + a * small);
    const double d1 = static_cast<double>(d);
    const double square = d1 * d1;
    const double beyond = d1 * square * (1.0 / 3 - square * (1.0 / 5 - square * (1.0 / 7 - square * (1.0 / 9))));
    Extended angle = arcTable().steps[step] + (d - beyond);
    if (steep) angle = (kHalfPiHead - angle) + kHalfPiTail;
    if (x < 0) angle = (kPiHead - angle) + kPiTail;
    return y < 0 ? -angle : angle;
}

// The angle of (x, y) by the step sum times `scale`, rounded to double;
// false for a point on an axis or beyond the finite numbers and where the
// result is not certain to be the one of the instruction.
inline bool scaledArcTangentBySteps(double y, double x, Extended scale, double& result) {
    if (y == 0 || x == 0 || !std::isfinite(y) || !std::isfinite(x)) return false;
    const Extended scaled = arcTangentBySteps(y, x) * scale;
    return certainDouble(scaled, fabsl(scaled) * kArcReach, result);
}

}  // namespace x87

// The step sum takes less time than the instruction, which is kept for the
// values the sum leaves.
inline double scaledArcTangent(double y, double x, long double scale) {
    double result;
    if (x87::scaledArcTangentBySteps(y, x, scale, result)) return result;
    return static_cast<double>(extendedArcTangent(y, x) * scale);
}

// ln x as ln 2 x log2 x. Near 1 the unit takes x - 1 (exact there) with
// its log2(1 + y) instruction, which keeps the small result's bits, as the
// C library's logl does: the same bits as that call, without its wrapper.
inline long double extendedNaturalLog(long double x) {
    long double result;
    if (fabsl(x - 1.0L) < 0.29L) {
        __asm__("fldln2\n\tfxch %%st(1)\n\tfyl2xp1" : "=t"(result) : "0"(x - 1.0L));
    } else {
        __asm__("fldln2\n\tfxch %%st(1)\n\tfyl2x" : "=t"(result) : "0"(x));
    }
    return result;
}

}  // namespace s2p::platform
