#include "convert/network_math.h"

#include <cfloat>
#include <cmath>

namespace s2p {

namespace {

using Extended = long double;

Extended ext(double value) { return static_cast<Extended>(value); }

// 10^x at extended precision.
Extended tenToThe(Extended x) {
#if defined(__GLIBC__)
    return exp10l(x);
#else
    return powl(10.0L, x);
#endif
}

#if defined(__GLIBC__) && LDBL_MANT_DIG == 64

// pi/2 in three parts: the first two have 50 significant bits, so their
// products with a quadrant count below 2^14 are exact.
constexpr Extended kHalfPi1 = 0xc90fdaa22168c000p-63L;
constexpr Extended kHalfPi2 = 0x8d313198a2e04000p-117L;
constexpr Extended kHalfPi3 = -0x8f8cbb5bf6c7ddd6p-169L;
constexpr Extended kTwoOverPi = 0xa2f9836e4e44152ap-64L;

// The library reduces every angle beyond pi/4 with its multi-precision
// routine, which costs more than the sine itself. Angles of S-parameters lie
// within a few turns, where three parts of pi/2 reduce them with an error far
// below the last bit; the reduced angle and its tail then go to the library.
void sineAndCosine(Extended angle, Extended& sine, Extended& cosine) {
    if (!(fabsl(angle) > 0.78L && fabsl(angle) < 8192.0L)) {
        sincosl(angle, &sine, &cosine);
        return;
    }
    Extended quadrants = rintl(angle * kTwoOverPi);
    Extended partial = (angle - quadrants * kHalfPi1) - quadrants * kHalfPi2;
    Extended head = partial - quadrants * kHalfPi3;
    Extended tail = (partial - head) - quadrants * kHalfPi3;
    Extended s, c;
    sincosl(head, &s, &c);
    // sin(h + t) = sin h + t cos h and cos(h + t) = cos h - t sin h for tiny t.
    Extended reducedSine = s + tail * c;
    Extended reducedCosine = c - tail * s;
    switch (static_cast<long long>(quadrants) & 3) {
        case 0: sine = reducedSine, cosine = reducedCosine; break;
        case 1: sine = reducedCosine, cosine = -reducedSine; break;
        case 2: sine = -reducedSine, cosine = -reducedCosine; break;
        default: sine = -reducedCosine, cosine = reducedSine; break;
    }
}

#else

void sineAndCosine(Extended angle, Extended& sine, Extended& cosine) {
    sine = sinl(angle);
    cosine = cosl(angle);
}

#endif

}  // namespace

void toRectangular(Complex& c, NumberFormat format) {
    Extended magnitude = ext(c.first);
    if (format == DB) magnitude = tenToThe(ext(c.first) * ext(kDecibelExponentFactor));
    double radians = static_cast<double>(ext(c.second) * ext(kDegreesToRadians));
    Extended sine, cosine;
    sineAndCosine(ext(radians), sine, cosine);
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
