/*
 * Turns the impedance points of a measured part, given one by one in rising frequency, into a text
 * summary and a few readings. addToSummary passes each point to the noise estimator; the points it
 * releases go to judge one step late, so that each is judged beside its neighbours. judge feeds
 * the low-end sums, the resonance search, the minimum, the band and the asked-for values, all held
 * in one SummaryState. askValuesAt and describeFixture belong before the first point, and
 * finishSummary after the last, where it judges what is still held back and fits the models. The
 * functions after it only read the state.
 */
#include "impedance/impedance_summary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "impedance/decimal_logs.h"
#include "impedance/value_text.h"

namespace s2p {

namespace {

// A reactance this small beside |Z| is the rounding of a resistive part.
constexpr double kSignedReactance = 1e-9;
// A point is clearly of a sign when it and its neighbours are, and their
// mean is this many times its rms noise away from 0: for normal noise, and
// the noise estimated from 256 departures, about one point in 10^8, so
// that a long file of noise about 0 shows none.
constexpr double kClearSigmas = 6.0;
// The low-end values come from this many of the lowest points.
constexpr uint64_t kLowPoints = 8;

// The sign `values` are clearly of, or 0.
int clearSign(const double* values, int count, double noise) {
    // With noise 1, the values 5, 6, 7 have mean 6, above 6 / sqrt(3) = 3.46, and give 1; -1, 6, 7
    // have mean 4, also above it, but give 0 because the signs differ. A value of exactly 0 counts
    // for neither sign, so it also gives 0.
    double sum = 0.0;
    int positive = 0, negative = 0;
    for (int i = 0; i < count; ++i) {
        sum += values[i];
        positive += values[i] > 0;
        negative += values[i] < 0;
    }
    double mean = sum / count;
    // The comparison is negated so that a NaN mean or noise ends here with 0 too.
    if (!(std::fabs(mean) > kClearSigmas * noise / std::sqrt(static_cast<double>(count)))) return 0;
    if (positive == count) return 1;
    if (negative == count) return -1;
    return 0;
}

// Adds one point to the running sums that lowEndOf later divides by the number of points. The
// noises are summed as squares, since independent errors add that way. X/w and X w have sums of
// their own because the first is constant for an ideal inductor and the second for an ideal
// capacitor, while X itself changes across the points.
void addToLowEnd(SummaryState& state, const NoisyPoint& noisy) {
    const ElementPoint& p = noisy.point;
    if (state.lowPoints == 0) state.lowFrom = p.frequency;
    state.lowTo = p.frequency;
    long double omega = angularFrequency(p);
    long double noiseR = noisy.resistanceNoise, noiseX = noisy.reactanceNoise;
    state.lowR += p.resistance;
    state.lowX += p.reactance;
    state.lowXOverW += p.reactance / omega;
    state.lowXTimesW += p.reactance * omega;
    state.lowRNoise2 += noiseR * noiseR;
    state.lowXNoise2 += noiseX * noiseX;
    state.lowXOverWNoise2 += noiseX * noiseX / (omega * omega);
    state.lowXTimesWNoise2 += noiseX * noiseX * omega * omega;
    ++state.lowPoints;
}

// Fills in the asked-for frequencies that the measurement has just reached. valuesAt is sorted and
// nextValueAt only moves forward, so each entry is settled once, and points must come in rising
// frequency. An entry below the first point is passed over without being marked in band; one above
// the last point is never reached.
void noteValuesAt(SummaryState& state, const NoisyPoint& noisy, bool hasBelow, const NoisyPoint& below) {
    const ElementPoint& p = noisy.point;
    while (state.nextValueAt < state.valuesAt.size() && state.valuesAt[state.nextValueAt].frequency <= p.frequency) {
        ValueAt& asked = state.valuesAt[state.nextValueAt++];
        if (asked.frequency == p.frequency) {
            asked.inBand = true;
            asked.value = noisy;
        } else if (hasBelow) {
            // R, X and their noise as lines in log f between the two points.
            double logBelow = logTen(below.point.frequency);
            // For points at 1 kHz and 100 kHz and 10 kHz asked, the share is (4 - 3) / (5 - 3) =
            // 0.5, so R of 10 and 20 ohm gives 15 ohm.
            double share = (logTen(asked.frequency) - logBelow) / (logTen(p.frequency) - logBelow);
            auto between = [share](double a, double b) { return a + share * (b - a); };
            asked.inBand = true;
            asked.value.point.resistance = between(below.point.resistance, p.resistance);
            asked.value.point.reactance = between(below.point.reactance, p.reactance);
            asked.value.resistanceNoise = between(below.resistanceNoise, noisy.resistanceNoise);
            asked.value.reactanceNoise = between(below.reactanceNoise, noisy.reactanceNoise);
        }
        // Set last because an exact match replaces the whole value, and needed also by an entry
        // that is outside the band.
        asked.value.point.frequency = asked.frequency;
    }
}

// The current point, its neighbours now known (`after` may be absent).
void judge(SummaryState& state, const NoisyPoint* after) {
    const NoisyPoint& point = state.current;
    // The first point has no neighbour below and the last none above, so the sign tests there use
    // two values, or one if the file has a single point.
    bool hasBefore = state.judged > 0;
    double reactances[3], resistances[3];
    int count = 0;
    auto take = [&](const NoisyPoint& p) {
        reactances[count] = p.point.reactance;
        resistances[count] = p.point.resistance;
        ++count;
    };
    if (hasBefore) take(state.previous);
    take(point);
    if (after != nullptr) take(*after);
    // The current point's noise stands for that of its neighbours as well.
    int reactanceSign = clearSign(reactances, count, point.reactanceNoise);
    // Each point goes to the search, also with sign 0, so that the search sees the unclear
    // stretches between clear signs.
    state.resonances.add(point, reactanceSign);
    if (clearSign(resistances, count, point.resistanceNoise) < 0) {
        // From and to are the first and last clearly negative points; points between them may well
        // be positive.
        if (state.negativePoints == 0) state.negativeFrom = point.point.frequency;
        state.negativeTo = point.point.frequency;
        ++state.negativePoints;
    }
    if (state.lowPoints < kLowPoints) addToLowEnd(state, point);
    double magnitude = impedanceMagnitude(point.point);
    // Strictly less, so among equal magnitudes the lowest frequency is kept.
    if (!state.hasMinimum || magnitude < impedanceMagnitude(state.minimum.point)) {
        state.minimum = point;
        state.hasMinimum = true;
    }
    state.maximumMagnitude = std::fmax(state.maximumMagnitude, magnitude);
    state.band.add(point);
    noteValuesAt(state, point, hasBefore, state.previous);
    // Replaced only now: the sign tests and the interpolation above still need the point before
    // this one.
    state.previous = point;
    ++state.judged;
}

// Moves the released points through a window of one: a point is judged only when the next arrives,
// and the newest stays in current until a later call or finishSummary. The released points are
// read before noise.take() is called, and that order must stay.
void takeReleased(SummaryState& state) {
    for (size_t i = 0; i < state.noise.released(); ++i) {
        const NoisyPoint& next = state.noise.ready()[i];
        if (state.hasCurrent) judge(state, &next);
        state.current = next;
        state.hasCurrent = true;
    }
    state.noise.take();
}

std::string countText(uint64_t count) {
    // The largest uint64_t has 20 digits, so 24 characters are enough and to_chars cannot fail. It
    // writes no terminating zero, hence the string is built from the end pointer.
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    return std::string(digits, end);
}

// Lines up the values in one column: a label of 11 characters gets 7 spaces, and one of 18 or more
// gets a single space, so that label and value never touch.
void addLine(std::string& text, std::string_view label, std::string_view value) {
    text += "  ";
    text += label;
    text.append(label.size() < 18 ? 18 - label.size() : 1, ' ');
    text += value;
    text += '\n';
}

// Whether a value stands out from its noise. A value equal to the limit does not, nor does a NaN;
// a value of 0 is unresolved even with no noise.
bool resolved(double value, double noise) { return std::fabs(value) > kResolvedSigmas * noise; }

// A bound of a value within its noise: its size and three times the noise.
std::string belowText(double value, double noise, std::string_view unit) {
    // For 0.5 mohm with a noise of 0.5 mohm the bound is 0.5 + 3 * 0.5 = 2 mohm.
    return "below " + engineeringText(std::fabs(value) + kResolvedSigmas * noise, unit, 2) + " (not resolved)";
}

// "R 12.00 ohm", or its bound when it is within its noise.
std::string valueText(std::string_view name, double value, double noise, std::string_view unit) {
    std::string text(name);
    text += ' ';
    text += resolved(value, noise) ? engineeringText(value, unit) : belowText(value, noise, unit);
    return text;
}

// The R, X, L or C and Q of one value: "R 50.00 ohm, X below 2.0 mohm (not resolved)".
std::string partsText(const NoisyPoint& value) {
    const ElementPoint& p = value.point;
    std::string text = valueText("R", p.resistance, value.resistanceNoise, "ohm");
    bool reactive = resolved(p.reactance, value.reactanceNoise);
    // Without a resolved X its sign is unknown, so neither L nor C can be chosen and Q has no
    // meaning: the text ends here.
    if (!reactive) return text + ", " + valueText("X", p.reactance, value.reactanceNoise, "ohm") + ", Q not resolved";
    text += ", X " + engineeringText(p.reactance, "ohm");
    text += p.reactance < 0 ? ", C " + engineeringText(seriesCapacitance(p), "F")
                            : ", L " + engineeringText(seriesInductance(p), "H");
    // Q is told only for a resolved, positive R; a negative R would give a Q of no use, and one
    // within its noise a Q that is mostly noise.
    if (resolved(p.resistance, value.resistanceNoise) && p.resistance > 0) {
        text += ", Q " + significantText(qualityFactor(p), 4);
    } else {
        text += ", Q not resolved";
    }
    return text;
}

// The averages over the lowest points, as lowEndOf finds them. The default, not reactive, is what
// summaryText passes on when there are no low points, and it keeps any L or C from being derived.
// capacitance has a meaning only where capacitanceResolved is true and the mean X is negative.
struct LowEnd {
    NoisyPoint mean;  // R and X, and the noise of their means
    bool reactive = false;
    double inductance = 0.0, inductanceNoise = 0.0;    // from the mean of X/w
    double capacitance = 0.0;  // from the mean of X w
    bool capacitanceResolved = false;
};

// Needs at least one low point, as it divides by their number; callers check lowPoints first. The
// noise of a mean is the root of the summed squares over n: eight points of noise 1 give sqrt(8) /
// 8 = 0.35.
LowEnd lowEndOf(const SummaryState& state) {
    LowEnd low;
    auto n = static_cast<long double>(state.lowPoints);
    // The lowest frequency, not a mean one; R and X beside it are means.
    low.mean.point.frequency = state.lowFrom;
    low.mean.point.resistance = static_cast<double>(state.lowR / n);
    low.mean.point.reactance = static_cast<double>(state.lowX / n);
    low.mean.resistanceNoise = static_cast<double>(std::sqrt(state.lowRNoise2) / n);
    low.mean.reactanceNoise = static_cast<double>(std::sqrt(state.lowXNoise2) / n);
    low.reactive = resolved(low.mean.point.reactance, low.mean.reactanceNoise);
    low.inductance = static_cast<double>(state.lowXOverW / n);
    low.inductanceNoise = static_cast<double>(std::sqrt(state.lowXOverWNoise2) / n);
    long double xTimesW = state.lowXTimesW / n;
    // For a capacitor X = -1 / (w C), so X w = -1 / C: X of -159.15 ohm at 1 kHz gives -10^6 and C
    // = 1 uF. Resolution is judged on X w rather than on C, since the noise is known there and C
    // grows without limit as X w nears 0.
    low.capacitance = static_cast<double>(-1.0L / xTimesW);
    low.capacitanceResolved = resolved(static_cast<double>(xTimesW), static_cast<double>(std::sqrt(state.lowXTimesWNoise2) / n));
    return low;
}

// Reactance decides only when it is resolved and either R is not or |X| is the larger. A tie, or
// neither being resolved, gives "resistive". The views returned are of string literals, so they
// stay valid.
std::string_view behaviourOf(const LowEnd& low) {
    const ElementPoint& p = low.mean.point;
    bool resistive = resolved(p.resistance, low.mean.resistanceNoise);
    if (low.reactive && (!resistive || std::fabs(p.reactance) > std::fabs(p.resistance))) {
        return p.reactance < 0 ? "capacitive" : "inductive";
    }
    return "resistive";
}

std::string lowEndText(const LowEnd& low, const SummaryState& state) {
    const ElementPoint& p = low.mean.point;
    std::string text(behaviourOf(low));
    std::string from = engineeringText(state.lowFrom, "Hz"), to = engineeringText(state.lowTo, "Hz");
    // The texts are compared, not the numbers, so a range whose ends round to the same text is
    // told as one frequency.
    text += from == to ? " at " + from : " from " + from + " to " + to;
    text += ": " + valueText("R", p.resistance, low.mean.resistanceNoise, "ohm");
    if (!low.reactive) return text + ", " + valueText("X", p.reactance, low.mean.reactanceNoise, "ohm");
    if (p.reactance < 0) {
        // X can be resolved while the mean of X w is not, since the two weigh the points
        // differently; X is then told in place of C.
        if (!low.capacitanceResolved) return text + ", X " + engineeringText(p.reactance, "ohm");
        return text + ", C " + engineeringText(low.capacitance, "F");
    }
    return text + ", " + valueText("L", low.inductance, low.inductanceNoise, "H");
}

std::string resonanceText(const Resonance& resonance, bool first) {
    std::string text = engineeringText(resonance.frequency, "Hz");
    if (resonance.series) {
        // The first one's R is the ESR of the part.
        text += first ? ", R there (ESR) " : ", series, R there ";
        text += resolved(resonance.resistance, resonance.resistanceNoise)
                    ? engineeringText(resonance.resistance, "ohm")
                    : belowText(resonance.resistance, resonance.resistanceNoise, "ohm");
        return text;
    }
    text += ", parallel, R there ";
    // With R 1000 ohm and noise 1000 ohm, G is 1 mS and its noise, noise / R^2, also 1 mS: R is at
    // least 1 / 4 mS = 250 ohm, which is the 1000 * 1000 / 4000 computed below.
    double r = resonance.resistance, noise = resonance.resistanceNoise;
    if (resolved(r, noise)) return text + engineeringText(r, "ohm");
    // 1/R within its noise: R is at least 1 / (|G| + 3 noise of G).
    return text + "above " + engineeringText(r * r / (std::fabs(r) + kResolvedSigmas * noise), "ohm", 2) +
           " (not resolved)";
}

void addResonanceLines(std::string& text, const SummaryState& state, const LowEnd& low, bool passive) {
    const ResonanceSearch& search = state.resonances;
    if (search.found() == 0) {
        addLine(text, "self-resonance", "none in range");
        return;
    }
    // The search can find more than it keeps; only the kept ones may be read with at(), and the
    // rest are told as a count with the last frequency.
    size_t shown = std::min(search.found(), ResonanceSearch::kKept);
    for (size_t i = 0; i < shown; ++i) {
        addLine(text, i == 0 ? std::string("self-resonance") : "resonance " + countText(i + 1),
                resonanceText(search.at(i), i == 0));
    }
    if (search.found() > shown) {
        addLine(text, "resonances", countText(search.found() - shown) + " more, the last at " +
                                        engineeringText(search.lastFrequency(), "Hz"));
    }
    // A part with negative R is not described by a plain L and C, and without a resolved low-end X
    // there is nothing to derive the other element from.
    if (!passive || !low.reactive) return;
    // One reactance resonates the other: w^2 L C = 1 at resonance.
    double omega = 6.283185307179586 * search.at(0).frequency;
    if (low.mean.point.reactance < 0 && low.capacitanceResolved) {
        // For C = 1 uF and a resonance at 1 MHz, w^2 is 3.948e13 and L comes to 25.3 nH.
        double inductance = 1.0 / (omega * omega * low.capacitance);
        addLine(text, "above resonance", "L " + engineeringText(inductance, "H") + " (ESL, from C and resonance)");
    } else if (low.mean.point.reactance > 0 && resolved(low.inductance, low.inductanceNoise)) {
        double capacitance = 1.0 / (omega * omega * low.inductance);
        addLine(text, "above resonance", "C " + engineeringText(capacitance, "F") + " (parallel C, from L and resonance)");
    }
}

void addMinimumLine(std::string& text, const SummaryState& state) {
    if (!state.hasMinimum) {
        addLine(text, "minimum |Z|", "none (no point has a finite |Z|)");
        return;
    }
    const NoisyPoint& m = state.minimum;
    // The noises of R and X are joined into one for |Z|, which is at least as large as either.
    double noise = std::hypot(m.resistanceNoise, m.reactanceNoise);
    double magnitude = impedanceMagnitude(m.point);
    addLine(text, "minimum |Z|", (resolved(magnitude, noise) ? engineeringText(magnitude, "ohm")
                                                             : belowText(magnitude, noise, "ohm")) +
                                     " at " + engineeringText(m.point.frequency, "Hz"));
}

// The index k runs alike through the model's elements, the fitted values and the determined flags.
// An element that the data does not determine is named without a number.
std::string elementText(const ModelFit& fit, size_t k) {
    const ModelElement& element = fit.model->elements[k];
    std::string text(element.name);
    if (!fit.determined[k]) return text + " not determined";
    std::string_view unit = element.kind == ElementKind::Resistor ? "ohm"
                            : element.kind == ElementKind::Inductor ? "H"
                                                                    : "F";
    return text + " " + engineeringText(fit.values[k], unit);
}

std::string modelText(const ModelFit& fit) {
    return std::string(fit.model->name) + ", " + std::string(fit.model->circuit) + "; rms error " +
           significantText(fit.rmsError * 100.0, 4) + " %";
}

// The order of the tests matters: negative R rules out the models whatever was fitted, and a
// chosen index below 0 must be caught before best() is asked for. A best model that fits too
// poorly is named with its error, but its element values are withheld.
void addModelLines(std::string& text, const SummaryState& state, bool passive) {
    const ModelChoice& choice = state.models;
    if (!passive) {
        addLine(text, "model", "left out (negative R)");
        return;
    }
    if (choice.chosen < 0) {
        addLine(text, "model", "none fitted (too few points)");
        return;
    }
    const ModelFit& best = choice.best();
    if (!choice.describes()) {
        addLine(text, "model", "none describes the part within " + significantText(kDescribes * 100.0, 4) +
                                   " % rms (the best: " + modelText(best) + ")");
        return;
    }
    addLine(text, "model", modelText(best));
    std::string elements;
    for (size_t k = 0; k < best.model->count; ++k) elements += (k ? ", " : "") + elementText(best, k);
    addLine(text, "elements", elements);
    if (best.resistanceSmall) {
        // A NaN here marks an error that could not be judged, so it is put in words instead of
        // being printed as a number.
        addLine(text, "R alone", std::isnan(best.resistanceError)
                                     ? std::string("not resolved by the data (R is small beside X)")
                                     : "rms error " + significantText(best.resistanceError * 100.0, 4) +
                                           " % (R is small beside X)");
    }
    if (choice.runnerUp >= 0) addLine(text, "runner-up", modelText(choice.fits[static_cast<size_t>(choice.runnerUp)]));
}

void addValuesAtLines(std::string& text, const SummaryState& state) {
    const ElementPoint& low = state.first;
    // Goes through the first toldValuesAt requests in the order they were asked, through
    // valueAtAsked, although the values are stored by frequency. Requests after those are filled
    // in as well but not printed.
    for (size_t asked = 0; asked < state.toldValuesAt; ++asked) {
        const ValueAt& at = valueAtAsked(state, asked);
        std::string label = "at " + engineeringText(at.frequency, "Hz");
        if (!at.inBand) {
            addLine(text, label, "outside the band (" + engineeringText(low.frequency, "Hz") + " to " +
                                     engineeringText(state.last.frequency, "Hz") + "), not extrapolated");
            continue;
        }
        const NoisyPoint& v = at.value;
        double noise = std::hypot(v.resistanceNoise, v.reactanceNoise);
        double magnitude = impedanceMagnitude(v.point);
        addLine(text, label, valueText("|Z|", magnitude, noise, "ohm") + ", " + partsText(v));
    }
}

// Takes a point that has no place among the values: true for a point
// without transmission and for a first point at 0 Hz.
bool keptApart(SummaryState& state, const ElementPoint& point) {
    // Tested first, so a point at 0 Hz without transmission counts as untransmitted and not as the
    // DC resistance.
    if (!point.transmitted) {
        if (state.untransmitted++ == 0) state.firstUntransmitted = point.frequency;
        state.lastUntransmitted = point.frequency;
        return true;
    }
    // At 0 Hz the low-end sum would divide X by w = 0 and the interpolation would take the
    // logarithm of 0. Untransmitted points do not raise state.points, so the 0 Hz point may still
    // follow them.
    if (point.frequency != 0.0 || state.points > 0 || state.direct) return false;
    state.direct = true;
    state.directResistance = point.resistance;
    return true;
}

void addApartLines(std::string& text, const SummaryState& state) {
    if (!state.compensation.empty()) addLine(text, "compensation", state.compensation);
    if (state.direct) addLine(text, "DC resistance", engineeringText(state.directResistance, "ohm"));
    if (state.untransmitted > 0) {
        // The two frequencies are those of the first and last such point; points between them may
        // have transmitted and been used.
        addLine(text, "left out", countText(state.untransmitted) +
                                      (state.untransmitted == 1 ? " point" : " points") + " with no transmission from " +
                                      engineeringText(state.firstUntransmitted, "Hz") + " to " +
                                      engineeringText(state.lastUntransmitted, "Hz"));
    }
}

}  // namespace

// To be called before the first point, since frequencies already passed are not looked at again.
// The frequencies must not hold a NaN, which would break the sort; duplicates each keep an entry
// of their own.
void askValuesAt(SummaryState& state, const std::vector<double>& frequencies, size_t told) {
    state.toldValuesAt = std::min(told, frequencies.size());
    std::vector<size_t> byFrequency(frequencies.size());
    std::iota(byFrequency.begin(), byFrequency.end(), size_t{0});
    std::stable_sort(byFrequency.begin(), byFrequency.end(),
                     [&frequencies](size_t a, size_t b) { return frequencies[a] < frequencies[b]; });
    state.valuesAt.assign(frequencies.size(), ValueAt{});
    state.askedOrder.assign(frequencies.size(), 0);
    // For 30, 10, 20 the sorted indices are 1, 2, 0, valuesAt holds 10, 20, 30, and askedOrder
    // becomes 2, 0, 1: request 0 finds its value at place 2.
    for (size_t rank = 0; rank < byFrequency.size(); ++rank) {
        state.valuesAt[rank].frequency = frequencies[byFrequency[rank]];
        state.askedOrder[byFrequency[rank]] = rank;
    }
}

// Hands both to the noise estimator; summaryText is given them again for its fixture line.
void describeFixture(SummaryState& state, Mounting mounting, double referenceResistance) {
    state.noise.describeFixture(mounting, referenceResistance);
}

void addToSummary(SummaryState& state, const ElementPoint& point) {
    if (keptApart(state, point)) return;
    // A point without a finite impedance still counts here and widens the band told. So
    // state.points can be above 0 with no minimum and no low-end points, which the text functions
    // check for separately.
    if (state.points == 0) state.first = point;
    state.last = point;
    ++state.points;
    // Points without a finite impedance (S12 + S21 = 0) take no part in the values.
    if (!std::isfinite(point.resistance) || !std::isfinite(point.reactance)) return;
    state.noise.add(point);
    takeReleased(state);
}

void finishSummary(SummaryState& state) {
    // The order is fixed: the estimator releases its last points, these pass through judge, and
    // then the one left in current is judged without a neighbour above. Only after that are the
    // resonances and the band complete for fitModels.
    state.noise.finish();
    takeReleased(state);
    if (state.hasCurrent) judge(state, nullptr);
    // Cleared so that the last point cannot be judged and counted a second time.
    state.hasCurrent = false;
    std::vector<Resonance> resonances;
    for (size_t i = 0; i < std::min(state.resonances.found(), ResonanceSearch::kKept); ++i) {
        resonances.push_back(state.resonances.at(i));
    }
    std::vector<NoisyPoint> band = state.band.points();
    state.models = fitModels(band, landmarksOf(band, resonances));
}

// Null when R is clearly negative anywhere or nothing was fitted. It does not ask describes(), so
// it can return a best model that the summary says does not describe the part. The pointer is into
// the state and holds only while that lives unchanged.
const ModelFit* chosenModel(const SummaryState& state) {
    if (state.negativePoints > 0 || state.models.chosen < 0) return nullptr;
    return &state.models.best();
}

// Writes one line per band point, with frequency, R, X and two fit uncertainties, then one line
// per model that applies, with all start values before all fitted ones.
std::string modelFitRecord(const SummaryState& state) {
    std::string text;
    char number[32];
    auto add = [&text, &number](double value) {
        text += ' ';
        text.append(number, shortestText(value, number));
    };
    for (const NoisyPoint& p : state.band.points()) {
        text += "point";
        add(p.point.frequency);
        add(p.point.resistance);
        add(p.point.reactance);
        add(fitUncertainty(p, true));
        add(fitUncertainty(p, false));
        text += '\n';
    }
    for (size_t i = 0; i < state.models.fits.size(); ++i) {
        const ModelFit& fit = state.models.fits[i];
        if (!fit.applies) continue;
        // The number is the place in fits, so models that do not apply leave gaps in the
        // numbering.
        text += "model " + countText(i);
        for (size_t k = 0; k < fit.model->count; ++k) add(fit.start[k]);
        for (size_t k = 0; k < fit.model->count; ++k) add(fit.values[k]);
        text += '\n';
    }
    return text;
}

// Gives the low end as numbers under the same tests as the text: a value that is not resolved
// keeps its default, and at most one of capacitance and inductance is set, by the sign of X.
LowEndReading lowEndReading(const SummaryState& state) {
    LowEndReading reading;
    if (state.lowPoints == 0) return reading;
    LowEnd low = lowEndOf(state);
    reading.kind = behaviourOf(low);
    const NoisyPoint& mean = low.mean;
    if (resolved(mean.point.resistance, mean.resistanceNoise)) reading.resistance = mean.point.resistance;
    if (low.reactive && mean.point.reactance < 0 && low.capacitanceResolved) reading.capacitance = low.capacitance;
    if (low.reactive && mean.point.reactance > 0 && resolved(low.inductance, low.inductanceNoise)) {
        reading.inductance = low.inductance;
    }
    return reading;
}

// Null when none was found; otherwise a pointer into the state, valid while that lives unchanged.
const Resonance* firstResonance(const SummaryState& state) {
    return state.resonances.found() > 0 ? &state.resonances.at(0) : nullptr;
}

// Expects a state that finishSummary has completed; before that the last points are not judged and
// no model has been fitted. Lines that do not apply are left out, or say in words why there is no
// value.
std::string summaryText(const SummaryState& state, std::string_view fileName, double referenceResistance,
                        Mounting mounting) {
    std::string text(fileName);
    text += '\n';
    addLine(text, "points", state.points == 0 ? "none with a value"
                                              : countText(state.points) + " from " +
                                                    engineeringText(state.first.frequency, "Hz") + " to " +
                                                    engineeringText(state.last.frequency, "Hz"));
    addLine(text, "fixture", std::string(mounting == Mounting::Series ? "series-thru" : "shunt-thru") +
                                 ", R " + engineeringText(referenceResistance, "ohm"));
    addApartLines(text, state);
    // Without a point that has a place among the values there are no first and last frequencies to
    // tell, so the later sections are skipped.
    if (state.points == 0) {
        addLine(text, "minimum |Z|", "none (no point has a finite |Z|)");
        return text;
    }
    // One clearly negative point is enough to drop the model lines and the L or C derived from the
    // resonance.
    bool passive = state.negativePoints == 0;
    if (!passive) {
        addLine(text, "negative R", "from " + engineeringText(state.negativeFrom, "Hz") + " to " +
                                        engineeringText(state.negativeTo, "Hz") +
                                        ": an active part, or a fixture or calibration fault");
    }
    LowEnd low;
    if (state.lowPoints > 0) {
        low = lowEndOf(state);
        addLine(text, "low end", lowEndText(low, state));
    }
    addResonanceLines(text, state, low, passive);
    addMinimumLine(text, state);
    addModelLines(text, state, passive);
    addValuesAtLines(text, state);
    return text;
}

}  // namespace s2p
