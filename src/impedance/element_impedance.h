// The impedance of the element that a two-port measures, mounted in series
// between the two ports or as a shunt from the through line to ground, and
// the quantities an engineer reads off it.
#pragma once

#include "convert/point_reader.h"

namespace s2p {

enum class Mounting { Series, Shunt };

// One frequency point of the element, in SI units.
struct ElementPoint {
    double frequency = 0.0;  // Hz
    double resistance = 0.0;  // ohm
    double reactance = 0.0;   // ohm
    double gammaReal = 0.0;   // reflection of the element's impedance
    double gammaImaginary = 0.0;  // against the reference resistance
    // False where S12 + S21 = 0: in series Z is infinite (R and X too, and
    // Gamma is 1), in shunt 0. Such a point has no value of the part.
    bool transmitted = true;
};

// The element of one data point. Missing reverse parameters are filled in
// as for every reader; series: z = ((1+S11)(1+S22) - S12 S21) / (S12 + S21),
// shunt: z = (S12 + S21) / ((1-S11)(1-S22) - S12 S21), both times the
// reference resistance. Other zero divisors give infinities or NaNs.
ElementPoint elementPointOf(TwoPortPoint point, const OptionLine& option, Mounting mounting);

// The point with its impedance set to R + jX (ohm) and Gamma made anew
// against `referenceResistance`.
void setImpedance(ElementPoint& point, double resistance, double reactance, double referenceResistance);

// sqrt(R^2 + X^2).
double impedanceMagnitude(const ElementPoint& point);

// The phase of the impedance in degrees, within +-180; the same bits on
// every x86 build.
double impedancePhaseDegrees(const ElementPoint& point);

// 2 pi f.
double angularFrequency(const ElementPoint& point);

// Equivalent series capacitance -1/(wX) in F; only meaningful for X < 0.
double seriesCapacitance(const ElementPoint& point);

// Equivalent series inductance X/w in H; only meaningful for X > 0.
double seriesInductance(const ElementPoint& point);

// |X| / R; infinite for R = 0.
double qualityFactor(const ElementPoint& point);

}  // namespace s2p
