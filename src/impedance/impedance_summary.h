// The summary of an element's impedance over a file, built point by point
// from a state of fixed size (apart from the frequencies asked for): the
// noise of R and X, the low end, every resonance, a negative R, the minimum
// of |Z|, the equivalent circuit the data chooses (fitted on a reduced
// band) and the values at chosen frequencies. A value within its noise is
// told as not resolved.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "impedance/element_impedance.h"
#include "impedance/model_fit.h"
#include "impedance/noise_estimate.h"
#include "impedance/reduced_band.h"
#include "impedance/resonance_search.h"

namespace s2p {

// A value is resolved when its size is more than this many times its rms
// noise.
constexpr double kResolvedSigmas = 3.0;

// The impedance at an asked-for frequency, between the points around it.
struct ValueAt {
    double frequency = 0.0;
    bool inBand = false;
    NoisyPoint value;  // point.frequency is the asked one
};

struct SummaryState {
    uint64_t points = 0;
    ElementPoint first;
    ElementPoint last;
    // Points with a finite R and X pass the noise estimate, then are
    // judged once the next one is known.
    NoiseEstimate noise;
    uint64_t judged = 0;
    NoisyPoint previous, current;
    bool hasCurrent = false;
    // The lowest points of the band: sums of R, X, X/w and X w and of
    // their noise squared.
    uint64_t lowPoints = 0;
    double lowFrom = 0.0, lowTo = 0.0;
    long double lowR = 0, lowX = 0, lowXOverW = 0, lowXTimesW = 0;
    long double lowRNoise2 = 0, lowXNoise2 = 0, lowXOverWNoise2 = 0, lowXTimesWNoise2 = 0;
    ResonanceSearch resonances;
    // Points whose R is clearly below 0.
    uint64_t negativePoints = 0;
    double negativeFrom = 0.0, negativeTo = 0.0;
    NoisyPoint minimum;  // of |Z|
    bool hasMinimum = false;
    double maximumMagnitude = 0.0;
    // The band for the models, and their fits once the last point is in.
    ReducedBand band;
    ModelChoice models;
    // Asked-for frequencies, rising, and where each goes in the asked order.
    std::vector<ValueAt> valuesAt;
    std::vector<size_t> askedOrder;
    size_t nextValueAt = 0;
    size_t toldValuesAt = 0;  // the first this many asked get summary lines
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

// The frequencies (Hz) whose values the summary is to tell, in the order
// given; before the first point. Only the first `told` get lines in the
// summary text (the others are for limits).
void askValuesAt(SummaryState& state, const std::vector<double>& frequencies, size_t told = SIZE_MAX);

// The value at the frequency asked as number `asked` (in the given order).
inline const ValueAt& valueAtAsked(const SummaryState& state, size_t asked) {
    return state.valuesAt[state.askedOrder[asked]];
}

// The fixture the points come from, before the first one: how noise of
// the S-parameters becomes noise of Z.
void describeFixture(SummaryState& state, Mounting mounting, double referenceResistance);

// Takes the next point, in rising frequency.
void addToSummary(SummaryState& state, const ElementPoint& point);

// After the last point.
void finishSummary(SummaryState& state);

// The model the data chose, or none (negative R, too few points).
const ModelFit* chosenModel(const SummaryState& state);

// For checking the fit with another solver: one line per point of the
// reduced band, "point F R X UNCERTAINTY_R UNCERTAINTY_X", then one per
// model that applies, "model INDEX START... END...", the element values
// before and after the fit; numbers as the shortest text that reads back.
std::string modelFitRecord(const SummaryState& state);

// The low end as the summary tells it: its kind and the values resolved
// there (NaN for the others), for the table across files.
struct LowEndReading {
    std::string_view kind;  // "resistive", "capacitive" or "inductive"; empty without points
    double resistance = NAN, capacitance = NAN, inductance = NAN;
};
LowEndReading lowEndReading(const SummaryState& state);

// The first resonance, if any (for the picture).
const Resonance* firstResonance(const SummaryState& state);

// The summary as lines ended by "\n": the file's name, then one labelled
// line per item, values with SI prefixes and 4 significant digits.
std::string summaryText(const SummaryState& state, std::string_view fileName, double referenceResistance,
                        Mounting mounting);

}  // namespace s2p
