// The summary of an element's impedance over a file, built point by point
// from a state of fixed size: the low end, the self-resonance, the minimum
// of |Z| and a series R-L-C model fitted by least squares.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "impedance/element_impedance.h"

namespace s2p {

struct SummaryState {
    uint64_t points = 0;
    ElementPoint first;
    ElementPoint last;
    // The last point whose reactance has a sign (|X| above the rounding
    // noise of |Z|), and that sign.
    ElementPoint lastSigned;
    int lastSign = 0;
    bool resonanceFound = false;
    double resonanceFrequency = 0.0;
    double resonanceResistance = 0.0;
    double minimumMagnitude = INFINITY;  // of the points with a number for |Z|
    double minimumFrequency = 0.0;
    double maximumMagnitude = 0.0;
    // Least squares of R and of X = L w - 1/(C w), each point weighted by
    // 1/|Z|^2 (relative errors), with w scaled by the first point's w0:
    // u = w/w0, v = -w0/w, X = a u + b v, a = L w0, b = 1/(C w0).
    double scale = 0.0;
    uint64_t fitted = 0;
    long double weights = 0, weightedR = 0, weightedR2 = 0, uu = 0, uv = 0, vv = 0, uX = 0, vX = 0, X2 = 0;
    double largestU = 0.0, largestV = 0.0;
    // Kept out of the values above: a first point at 0 Hz, whose R is the
    // DC resistance, and the points with no transmission.
    bool direct = false;
    double directResistance = 0.0;
    uint64_t untransmitted = 0;
    double firstUntransmitted = 0.0, lastUntransmitted = 0.0;
    std::string_view compensation;  // what was applied, empty for none
};

// The points taken, with those kept out of the values.
inline uint64_t pointsTaken(const SummaryState& state) {
    return state.points + state.untransmitted + (state.direct ? 1 : 0);
}

// Takes the next point, in rising frequency.
void addToSummary(SummaryState& state, const ElementPoint& point);

struct FittedModel {
    bool valid = false;  // false with fewer than 3 usable points
    double resistance = 0.0;
    double inductance = 0.0;            // 0 when the fit finds none
    double capacitance = 0.0;           // 0 when the fit finds none
    double rmsRelativeError = 0.0;      // of Z, over the fitted points
};

// The model of the points so far. An inductance or capacitance whose
// reactance stays below 1e-9 of the largest |Z| over the band, or comes
// out negative, counts as none.
FittedModel fittedModel(const SummaryState& state);

// The summary as lines ended by "\n": the file's name, then one labelled
// line per item, values with SI prefixes and 4 significant digits.
std::string summaryText(const SummaryState& state, std::string_view fileName, double referenceResistance,
                        Mounting mounting);

}  // namespace s2p
