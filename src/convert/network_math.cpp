/*
 * Turns the four parameters of one point into a single reflection coefficient. seriesReflection
 * drives the rest: it completes the parameters and makes them rectangular, forms the impedance by
 * complex products and a quotient, and takes the result back to polar form unless the format is
 * RI. Nothing is shared between calls. Where a value is rounded to double is part of the result,
 * so regrouping an expression can change the last bits.
 */
#include "convert/network_math.h"

#include <cmath>

#include "platform/extended_math.h"

namespace s2p {

using Extended = long double;

namespace {

Extended ext(double value) { return static_cast<Extended>(value); }

}  // namespace

void toRectangular(Complex& c, NumberFormat format) {
    Extended magnitude = ext(c.first);
    if (format == NumberFormat::DB) {
        // Decibels to magnitude: -20 gives 10^(-20 * 0.05) = 0.1.
        magnitude = platform::extendedTenToThe(ext(c.first) * ext(kDecibelExponentFactor));
    }
    double radians = static_cast<double>(ext(c.second) * ext(kDegreesToRadians));
    Extended sine, cosine;
    platform::extendedSineAndCosine(ext(radians), sine, cosine);
    c.second = static_cast<double>(magnitude * sine);
    c.first = static_cast<double>(magnitude * cosine);
}

void toPolar(Complex& c, NumberFormat format) {
    double angle = static_cast<double>(platform::extendedArcTangent(ext(c.second), ext(c.first)) * ext(kRadiansToDegrees));
    double magnitude = static_cast<double>(sqrtl(ext(c.first) * c.first + ext(c.second) * c.second));
    if (format == NumberFormat::DB) {
        // The inverse of the step in toRectangular: ln 0.1 is about -2.3026, times kDecibelFactor
        // gives -20.
        c.first = static_cast<double>(platform::extendedNaturalLog(ext(magnitude)) * ext(kDecibelFactor));
    } else {
        c.first = magnitude;
    }
    c.second = angle;
}

void complexMultiply(Complex& result, const Complex& a, const Complex& b) {
    // Both parts are computed before either is stored, so `result` may be the same object as `a`
    // or `b`.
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

bool reverseParametersMissing(const Complex& s12, const Complex& s22) {
    return s12.second == 0.0 && s22.second == 0.0;
}

void toRectangularParameters(Complex& s11, Complex& s21, Complex& s12, Complex& s22, NumberFormat format) {
    // Tested before any conversion, while the second numbers are still as read, and remembered
    // because S12 and S22 are overwritten next.
    bool reverseMissing = reverseParametersMissing(s12, s22);
    if (reverseMissing) {
        // These copies are what RI input uses, since it skips the conversion below.
        s12 = s21;
        s22 = s11;
    }
    if (format == NumberFormat::MA || format == NumberFormat::DB) {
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
}

Complex seriesReflection(Complex s11, Complex s21, Complex s12, Complex s22, NumberFormat format) {
    toRectangularParameters(s11, s21, s12, s22, format);
    Complex p, q;
    complexMultiply(p, s11, s22);
    complexMultiply(q, s21, s12);
    Complex t;
    // (1+S11)(1+S22) multiplied out as S11 + S22 + 1 + S11 S22, less S12 S21. With all four
    // parameters 0.5, t = 1 + 1.25 - 0.25 = 2, r = 1, z = 2 and gamma = 1/3.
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
    if (format == NumberFormat::MA || format == NumberFormat::DB) toPolar(gamma, format);
    return gamma;
}

}  // namespace s2p
