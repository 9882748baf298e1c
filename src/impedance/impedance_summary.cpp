#include "impedance/impedance_summary.h"

#include <charconv>
#include <cmath>

#include "impedance/decimal_logs.h"
#include "impedance/value_text.h"

namespace s2p {

namespace {

// A reactance this small beside |Z| is the rounding of a resistive part.
constexpr double kSignedReactance = 1e-9;

int reactanceSign(const ElementPoint& point) {
    double x = point.reactance;
    if (!(std::fabs(x) > kSignedReactance * impedanceMagnitude(point))) return 0;
    return x > 0 ? 1 : -1;
}

void noteResonance(SummaryState& state, const ElementPoint& point, int sign) {
    if (sign == 0) return;
    if (state.lastSign != 0 && sign != state.lastSign && !state.resonanceFound) {
        // X is taken as linear in log f between the two points.
        const ElementPoint& below = state.lastSigned;
        double t = below.reactance / (below.reactance - point.reactance);
        double logBelow = logTen(below.frequency);
        state.resonanceFrequency = tenToThe(logBelow + t * (logTen(point.frequency) - logBelow));
        state.resonanceResistance = below.resistance + t * (point.resistance - below.resistance);
        state.resonanceFound = true;
    }
    state.lastSigned = point;
    state.lastSign = sign;
}

void addToFit(SummaryState& state, const ElementPoint& point) {
    double magnitude = impedanceMagnitude(point);
    double omega = angularFrequency(point);
    if (!(magnitude > 0.0) || !std::isfinite(magnitude) || !(omega > 0.0) || !std::isfinite(omega)) return;
    if (state.fitted == 0) state.scale = omega;
    long double w = 1.0L / (static_cast<long double>(magnitude) * magnitude);
    long double u = static_cast<long double>(omega) / state.scale;
    long double v = -static_cast<long double>(state.scale) / omega;
    long double r = point.resistance, x = point.reactance;
    state.weights += w;
    state.weightedR += w * r;
    state.weightedR2 += w * r * r;
    state.uu += w * u * u;
    state.uv += w * u * v;
    state.vv += w * v * v;
    state.uX += w * u * x;
    state.vX += w * v * x;
    state.X2 += w * x * x;
    state.largestU = std::fmax(state.largestU, static_cast<double>(u));
    state.largestV = std::fmax(state.largestV, static_cast<double>(-v));
    ++state.fitted;
}

std::string percentText(double fraction) {
    char digits[32];
    char* end = std::to_chars(digits, digits + sizeof digits, fraction * 100.0, std::chars_format::general, 4).ptr;
    return std::string(digits, end) + " %";
}

std::string countText(uint64_t count) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    return std::string(digits, end);
}

void addLine(std::string& text, std::string_view label, std::string_view value) {
    text += "  ";
    text += label;
    text.append(label.size() < 18 ? 18 - label.size() : 1, ' ');
    text += value;
    text += '\n';
}

std::string reactiveValue(const ElementPoint& point) {
    if (point.reactance < 0) return ", C " + engineeringText(seriesCapacitance(point), "F");
    if (point.reactance > 0) return ", L " + engineeringText(seriesInductance(point), "H");
    return "";
}

std::string_view behaviourOf(const ElementPoint& point) {
    if (!(std::fabs(point.reactance) > std::fabs(point.resistance))) return "resistive";
    return point.reactance < 0 ? "capacitive" : "inductive";
}

// Takes a point that has no place among the values: true for a point
// without transmission and for a first point at 0 Hz.
bool keptApart(SummaryState& state, const ElementPoint& point) {
    if (!point.transmitted) {
        if (state.untransmitted++ == 0) state.firstUntransmitted = point.frequency;
        state.lastUntransmitted = point.frequency;
        return true;
    }
    if (point.frequency != 0.0 || state.points > 0 || state.direct) return false;
    state.direct = true;
    state.directResistance = point.resistance;
    return true;
}

void addApartLines(std::string& text, const SummaryState& state) {
    if (!state.compensation.empty()) addLine(text, "compensation", state.compensation);
    if (state.direct) addLine(text, "DC resistance", engineeringText(state.directResistance, "ohm"));
    if (state.untransmitted > 0) {
        addLine(text, "left out", countText(state.untransmitted) +
                                      (state.untransmitted == 1 ? " point" : " points") + " with no transmission from " +
                                      engineeringText(state.firstUntransmitted, "Hz") + " to " +
                                      engineeringText(state.lastUntransmitted, "Hz"));
    }
}

}  // namespace

void addToSummary(SummaryState& state, const ElementPoint& point) {
    if (keptApart(state, point)) return;
    double magnitude = impedanceMagnitude(point);
    if (state.points == 0) state.first = point;
    // Not-a-number points (S12 + S21 = 0) take no part in the minimum.
    if (magnitude < state.minimumMagnitude) {
        state.minimumMagnitude = magnitude;
        state.minimumFrequency = point.frequency;
    }
    state.maximumMagnitude = std::fmax(state.maximumMagnitude, magnitude);
    state.last = point;
    ++state.points;
    noteResonance(state, point, reactanceSign(point));
    addToFit(state, point);
}

FittedModel fittedModel(const SummaryState& state) {
    FittedModel model;
    long double determinant = state.uu * state.vv - state.uv * state.uv;
    if (state.fitted < 3 || !(determinant > 0)) return model;
    long double a = (state.uX * state.vv - state.vX * state.uv) / determinant;
    long double b = (state.vX * state.uu - state.uX * state.uv) / determinant;
    long double r = state.weightedR / state.weights;
    long double resistiveResidual = state.weightedR2 - r * state.weightedR;
    long double reactiveResidual = state.X2 - a * state.uX - b * state.vX;
    long double residual = resistiveResidual + reactiveResidual;
    model.valid = true;
    model.resistance = static_cast<double>(r);
    model.rmsRelativeError = std::sqrt(std::fmax(0.0, static_cast<double>(residual / state.fitted)));
    double negligible = kSignedReactance * state.maximumMagnitude;
    if (a > 0 && static_cast<double>(a) * state.largestU > negligible) {
        model.inductance = static_cast<double>(a / state.scale);
    }
    if (b > 0 && static_cast<double>(b) * state.largestV > negligible) {
        model.capacitance = static_cast<double>(1.0L / (b * state.scale));
    }
    return model;
}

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
    if (state.points == 0) {
        addLine(text, "minimum |Z|", "none (no point has a finite |Z|)");
        return text;
    }
    const ElementPoint& low = state.first;
    addLine(text, "low end", std::string(behaviourOf(low)) + " at " + engineeringText(low.frequency, "Hz") +
                                 ": R " + engineeringText(low.resistance, "ohm") + reactiveValue(low));
    if (state.resonanceFound) {
        // Capacitive below: a series resonance, whose R is the ESR.
        bool seriesResonance = low.reactance < 0;
        addLine(text, "self-resonance", engineeringText(state.resonanceFrequency, "Hz") +
                                            (seriesResonance ? ", R there (ESR) " : ", parallel, R there ") +
                                            engineeringText(state.resonanceResistance, "ohm"));
        // One reactance resonates the other: w^2 L C = 1 at resonance.
        double omega = 6.283185307179586 * state.resonanceFrequency;
        if (low.reactance < 0) {
            double inductance = 1.0 / (omega * omega * seriesCapacitance(low));
            addLine(text, "above resonance", "L " + engineeringText(inductance, "H") + " (ESL, from C and resonance)");
        } else if (low.reactance > 0) {
            double capacitance = 1.0 / (omega * omega * seriesInductance(low));
            addLine(text, "above resonance",
                    "C " + engineeringText(capacitance, "F") + " (parallel C, from L and resonance)");
        }
    } else {
        addLine(text, "self-resonance", "none in range");
    }
    if (state.minimumMagnitude < INFINITY) {
        addLine(text, "minimum |Z|", engineeringText(state.minimumMagnitude, "ohm") + " at " +
                                         engineeringText(state.minimumFrequency, "Hz"));
    } else {
        addLine(text, "minimum |Z|", "none (no point has a finite |Z|)");
    }
    FittedModel model = fittedModel(state);
    if (!model.valid) {
        addLine(text, "R-L-C fit", "needs 3 points or more");
    } else {
        std::string fit = "R " + engineeringText(model.resistance, "ohm");
        fit += model.inductance > 0 ? ", L " + engineeringText(model.inductance, "H") : ", no L";
        fit += model.capacitance > 0 ? ", C " + engineeringText(model.capacitance, "F") : ", no C";
        fit += "; rms error " + percentText(model.rmsRelativeError);
        addLine(text, "R-L-C fit", fit);
    }
    return text;
}

}  // namespace s2p
