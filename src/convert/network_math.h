// Complex arithmetic of the two-port: format conversions, multiplication,
// division and the reflection coefficient of the series impedance.
// Expressions keep 80-bit extended intermediates where the machine has them
// and round to double where a result is stored.
#pragma once

#include <cstdint>

namespace s2p {

// A complex number as two doubles: real and imaginary part in rectangular
// form, or magnitude (or decibels) and angle in degrees in polar form.
struct Complex {
    double first = 0.0;
    double second = 0.0;
};

enum class NumberFormat : int32_t { RI = 0, MA = 1, DB = 2 };

// pi/180 and 180/pi with pi taken as 3.14159265358979: the tool defines its
// angles with this 15-digit constant, not with the double nearest to pi.
inline constexpr double kDegreesToRadians = 0.017453292519943278;
inline constexpr double kRadiansToDegrees = 57.29577951308238;
inline constexpr double kDecibelFactor = 8.685889638065035;  // 20 / ln 10
inline constexpr double kDecibelExponentFactor = 0.05;

// Polar (MA or DB) to rectangular, in place.
void toRectangular(Complex& c, NumberFormat format);

// Rectangular to polar (MA or DB), in place; the angle lies within +-180.
void toPolar(Complex& c, NumberFormat format);

void complexMultiply(Complex& result, const Complex& a, const Complex& b);

// Plain division without scaling: a zero divisor gives infinities or NaNs.
void complexDivide(Complex& result, const Complex& a, const Complex& b);

// True when a point lacks its reverse parameters: the second numbers of S12
// and S22 are both 0. The two-port is then taken as symmetric and
// reciprocal (S12 = S21, S22 = S11).
bool reverseParametersMissing(const Complex& s12, const Complex& s22);

// The four parameters of a point as read, in place: missing reverse
// parameters filled in, then converted to rectangular form.
void toRectangularParameters(Complex& s11, Complex& s21, Complex& s12, Complex& s22, NumberFormat format);

// Gamma of the series impedance z = ((1+S11)(1+S22) - S12 S21) / (S12 + S21),
// Gamma = (z-1)/(z+1), in the file's format, of the parameters completed
// and converted by toRectangularParameters.
Complex seriesReflection(Complex s11, Complex s21, Complex s12, Complex s22, NumberFormat format);

}  // namespace s2p
