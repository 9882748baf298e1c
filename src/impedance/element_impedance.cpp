/*
 * Turns the S-parameters of one data point into the impedance and reflection of the measured
 * element, and derives magnitude, phase, C, L and Q from it. elementPointOf works with an
 * impedance normalized to the reference resistance and scales it to ohms last. The derived
 * quantities read just the stored frequency, R and X, so they hold equally after setImpedance has
 * replaced R and X.
 */
#include "impedance/element_impedance.h"

#include <cmath>

#include "platform/extended_math.h"

namespace s2p {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRadiansToDegreesExact = 57.29577951308232;  // 180 / pi

struct Rect {
    double re;
    double im;
};

Rect operator+(Rect a, Rect b) { return {a.re + b.re, a.im + b.im}; }
Rect operator-(Rect a, Rect b) { return {a.re - b.re, a.im - b.im}; }
Rect operator*(Rect a, Rect b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
// Nothing guards the divisor: b = 0 gives infinities or NaNs, which pass on into the results.
Rect operator/(Rect a, Rect b) {
    double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Rect rect(const Complex& c) { return {c.first, c.second}; }

}  // namespace

ElementPoint elementPointOf(TwoPortPoint point, const OptionLine& option, Mounting mounting) {
    // The conversion overwrites the parameters; `point` is a by-value copy, so the caller's data
    // stays as read.
    toRectangularParameters(point.s11, point.s21, point.s12, point.s22, option.format);
    Rect s11 = rect(point.s11), s21 = rect(point.s21), s12 = rect(point.s12), s22 = rect(point.s22);
    const Rect one{1.0, 0.0};
    Rect transfer = s12 + s21;
    ElementPoint result;
    result.frequency = point.frequency * option.hertzPerUnit;
    // In series the transfer is the divisor, so its zero is answered here. In shunt it is the
    // numerator, so the formula below still runs and gives z = 0 and Gamma = -1 when its divisor
    // is not 0.
    if (transfer.re == 0.0 && transfer.im == 0.0) {
        result.transmitted = false;
        if (mounting == Mounting::Series) {
            result.resistance = result.reactance = INFINITY;
            result.gammaReal = 1.0;
            return result;
        }
    }
    // Series example: all four parameters 0.5 give z = (1.5 * 1.5 - 0.25) / 1 = 2, which is 100
    // ohm against 50 ohm, and Gamma = 1/3.
    Rect normalized = mounting == Mounting::Series ? ((one + s11) * (one + s22) - s12 * s21) / transfer
                                                   : transfer / ((one - s11) * (one - s22) - s12 * s21);
    Rect gamma = (normalized - one) / (normalized + one);
    result.resistance = normalized.re * option.referenceResistance;
    result.reactance = normalized.im * option.referenceResistance;
    result.gammaReal = gamma.re;
    result.gammaImaginary = gamma.im;
    return result;
}

void setImpedance(ElementPoint& point, double resistance, double reactance, double referenceResistance) {
    point.resistance = resistance;
    point.reactance = reactance;
    const Rect z{resistance, reactance}, reference{referenceResistance, 0.0};
    Rect gamma = (z - reference) / (z + reference);
    point.gammaReal = gamma.re;
    point.gammaImaginary = gamma.im;
}

double impedanceMagnitude(const ElementPoint& point) {
    return std::sqrt(point.resistance * point.resistance + point.reactance * point.reactance);
}

double impedancePhaseDegrees(const ElementPoint& point) {
    // The angle stays in long double through the conversion to degrees and is rounded to double
    // once, at the end.
    long double radians = platform::extendedArcTangent(point.reactance, point.resistance);
    return static_cast<double>(radians * static_cast<long double>(kRadiansToDegreesExact));
}

double angularFrequency(const ElementPoint& point) { return kTwoPi * point.frequency; }

// The minus makes C positive for a negative X: -100 ohm at 1 MHz gives about 1.59 nF.
double seriesCapacitance(const ElementPoint& point) { return -1.0 / (angularFrequency(point) * point.reactance); }

double seriesInductance(const ElementPoint& point) { return point.reactance / angularFrequency(point); }

// Only X loses its sign, so a negative R gives a negative result.
double qualityFactor(const ElementPoint& point) { return std::fabs(point.reactance) / point.resistance; }

}  // namespace s2p
