#include "convert/network_math.h"

#include <cmath>

namespace s2p {

using Extended = long double;

namespace {

Extended ext(double value) { return static_cast<Extended>(value); }

}  // namespace

#if (defined(__i386__) || defined(__x86_64__)) && defined(__GNUC__)

// The x87 unit's own sine, cosine and powers of two. The platforms'
// libraries differ here in the last bits (one reduces angles in software,
// their powers round differently), which can show in the ninth digit; the
// instructions themselves give every x86 build the same results.

namespace {

// log2(10) in two parts; the first has 32 significant bits, so that its
// product with the upper half of an exponent is exact.
constexpr Extended kLog2TenHead = 0xd49a784c00000000p-62L;
constexpr Extended kLog2TenTail = -0xcb91d406db502403p-96L;

Extended twoToTheMinusOne(Extended fraction) {  // |fraction| <= 1
    Extended result;
    __asm__("f2xm1" : "=t"(result) : "0"(fraction));
    return result;
}

Extended scaledByTwoToThe(Extended value, Extended exponent) {
    Extended result;
    __asm__("fscale" : "=t"(result) : "0"(value), "u"(exponent));
    return result;
}

// Beyond 2^63 the sine instruction leaves its operand as it is: reduce it
// by 2 pi first, with the unit's own pi, in partial-remainder steps.
Extended reducedByTwoPi(Extended angle) {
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

}  // namespace

// 10^x = 2^n * 2^f with n the integer nearest x log2(10); x log2(10) is
// carried to well beyond 64 bits, so that the fraction f keeps every bit.
Extended extendedTenToThe(Extended x) {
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

void extendedSineAndCosine(Extended angle, Extended& sine, Extended& cosine) {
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

#else

Extended extendedTenToThe(Extended x) { return powl(10.0L, x); }

void extendedSineAndCosine(Extended angle, Extended& sine, Extended& cosine) {
    sine = sinl(angle);
    cosine = cosl(angle);
}

#endif

void toRectangular(Complex& c, NumberFormat format) {
    Extended magnitude = ext(c.first);
    if (format == DB) magnitude = extendedTenToThe(ext(c.first) * ext(kDecibelExponentFactor));
    double radians = static_cast<double>(ext(c.second) * ext(kDegreesToRadians));
    Extended sine, cosine;
    extendedSineAndCosine(ext(radians), sine, cosine);
    c.second = static_cast<double>(magnitude * sine);
    c.first = static_cast<double>(magnitude * cosine);
}

void toPolar(Complex& c, NumberFormat format) {
    double angle = static_cast<double>(atan2l(ext(c.second), ext(c.first)) * ext(kRadiansToDegrees));
    double magnitude = static_cast<double>(sqrtl(ext(c.first) * c.first + ext(c.second) * c.second));
    if (format == DB) {
        c.first = static_cast<double>(logl(ext(magnitude)) * ext(kDecibelFactor));
    } else {
        c.first = magnitude;
    }
    c.second = angle;
}

void complexMultiply(Complex& result, const Complex& a, const Complex& b) {
    double first = static_cast<double>(ext(a.first) * b.first - ext(a.second) * b.second);
    double second = static_cast<double>(ext(a.first) * b.second + ext(a.second) * b.first);
    result.first = first;
    result.second = second;
}

void complexDivide(Complex& result, const Complex& a, const Complex& b) {
    double d = static_cast<double>(ext(b.first) * b.first + ext(b.second) * b.second);
    double first = static_cast<double>((ext(a.first) * b.first + ext(a.second) * b.second) / d);
    double second = static_cast<double>((ext(a.second) * b.first - ext(a.first) * b.second) / d);
    result.first = first;
    result.second = second;
}

Complex seriesReflection(Complex s11, Complex s21, Complex s12, Complex s22, NumberFormat format) {
    bool reverseMissing = s12.second == 0.0 && s22.second == 0.0;
    if (reverseMissing) {
        s12 = s21;
        s22 = s11;
    }
    if (format == MA || format == DB) {
        toRectangular(s11, format);
        toRectangular(s21, format);
        // Copies convert to the same values: no need to convert them again.
        if (reverseMissing) {
            s12 = s21;
            s22 = s11;
        } else {
            toRectangular(s12, format);
            toRectangular(s22, format);
        }
    }
    Complex p, q;
    complexMultiply(p, s11, s22);
    complexMultiply(q, s21, s12);
    Complex t;
    t.first = static_cast<double>(((ext(s11.first) + s22.first) + (1.0L + p.first)) - q.first);
    t.second = static_cast<double>((ext(s11.second) + s22.second) + (ext(p.second) - q.second));
    Complex r;
    r.first = static_cast<double>(ext(s12.first) + s21.first);
    r.second = static_cast<double>(ext(s12.second) + s21.second);
    Complex z;
    complexDivide(z, t, r);
    Complex a{static_cast<double>(ext(z.first) - 1.0L), z.second};
    Complex b{static_cast<double>(ext(z.first) + 1.0L), z.second};
    Complex gamma;
    complexDivide(gamma, a, b);
    // The three other parameters are never used again, so only gamma goes
    // back to polar form.
    if (format == MA || format == DB) toPolar(gamma, format);
    return gamma;
}

}  // namespace s2p
