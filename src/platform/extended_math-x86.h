// The x86 backend of platform/extended_math.h, included by it: inline, so
// that the instructions sit in the arithmetic that uses them.
#pragma once

#include <cmath>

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
