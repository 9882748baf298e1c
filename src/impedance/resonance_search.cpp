/*
 * Finds sign changes of the reactance in a stream of points and fits the frequency and resistance
 * of each. A zone of running sums restarts at every point of clear sign and gathers the unclear
 * points after it. A point of the opposite sign joins the zone, closes it into a resonance and
 * then starts the next one.
 */
#include "impedance/resonance_search.h"

#include <cmath>

#include "impedance/decimal_logs.h"

namespace s2p {

namespace {

// Noise is never taken as exactly 0 in a weight.
constexpr double kSmallestNoise = 1e-30;

long double inverseSquare(double noise) {
    long double n = std::fmax(noise, kSmallestNoise);
    return 1.0L / (n * n);
}

}  // namespace

// The cross term is the bare weight because u times 1/u is 1.
void ResonanceSearch::CrossingFit::add(long double u, long double y, long double weight) {
    long double v = 1.0L / u;
    uu += weight * u * u;
    uv += weight;
    vv += weight * v * v;
    uy += weight * u * y;
    vy += weight * v * y;
}

// Both kinds cross upwards, since B has the opposite sign to X, so a must be positive and b
// negative. With a = 2 and b = -8 the zero is at u = 2.
double ResonanceSearch::CrossingFit::zero() const {
    long double determinant = uu * vv - uv * uv;
    if (!(determinant > 0)) return 0.0;
    long double a = (uy * vv - vy * uv) / determinant;
    long double b = (vy * uu - uy * uv) / determinant;
    if (!(a > 0 && b < 0)) return 0.0;
    return std::sqrt(static_cast<double>(-b / a));
}

void ResonanceSearch::add(const NoisyPoint& noisy, int clearSign) {
    // The test for 0 matters: before any clear point the last sign is 0 too, and would match.
    if (clearSign != 0 && clearSign == -lastClearSign_) {
        addToZone(noisy);
        Resonance resonance = closeZone(noisy.point, clearSign > 0);
        if (found_ < kKept) kept_[found_] = resonance;
        last_ = resonance;
        // Counts on past the kept array, while the last resonance is still updated.
        ++found_;
    }
    if (clearSign != 0) {
        lastClearSign_ = clearSign;
        startZone(noisy);
    } else if (lastClearSign_ != 0) {
        addToZone(noisy);
    }
}

void ResonanceSearch::startZone(const NoisyPoint& noisy) {
    zone_ = Zone{};
    zone_.start = noisy.point;
    addToZone(noisy);
}

void ResonanceSearch::addToZone(const NoisyPoint& noisy) {
    const ElementPoint& p = noisy.point;
    long double u = static_cast<long double>(p.frequency) / zone_.start.frequency;
    long double r = p.resistance, x = p.reactance;
    long double magnitude2 = r * r + x * x;
    long double reactanceWeight = inverseSquare(noisy.reactanceNoise);
    zone_.reactance.add(u, x, reactanceWeight);
    if (magnitude2 > 0) {
        // Dividing by |Z|^2 shrinks the noise by that factor, so the weight grows by its square.
        zone_.susceptance.add(u, -x / magnitude2, reactanceWeight * magnitude2 * magnitude2);
        long double resistanceWeight = inverseSquare(noisy.resistanceNoise) * magnitude2 * magnitude2 / (u * u * u * u);
        zone_.gw += resistanceWeight;
        zone_.gwg += resistanceWeight * r / magnitude2 * u * u;
    }
    long double t = logTen(static_cast<double>(u));
    long double w = inverseSquare(noisy.resistanceNoise);
    zone_.w += w;
    zone_.wt += w * t;
    zone_.wtt += w * t * t;
    zone_.wr += w * r;
    zone_.wrt += w * r * t;
}

// The resonance between the zone's start and `end`, the first point clearly
// of the other sign.
Resonance ResonanceSearch::closeZone(const ElementPoint& end, bool series) const {
    Resonance resonance;
    resonance.series = series;
    const ElementPoint& start = zone_.start;
    double endU = end.frequency / start.frequency;
    double u0 = (series ? zone_.reactance : zone_.susceptance).zero();
    // Also catches NaN and the 0 of a failed fit. With X from -3 to 1 and an end at u = 16, the
    // share is 0.75 and u0 is 8.
    if (!(u0 >= 1.0 && u0 <= endU)) {
        // No fitted crossing inside the zone: X as a line in log f between its ends.
        double share = start.reactance / (start.reactance - end.reactance);
        u0 = tenToThe(share * logTen(endU));
    }
    resonance.frequency = start.frequency * u0;
    if (series) {
        long double t0 = logTen(u0);
        long double determinant = zone_.w * zone_.wtt - zone_.wt * zone_.wt;
        if (determinant > 0) {
            long double slope = (zone_.w * zone_.wrt - zone_.wt * zone_.wr) / determinant;
            long double intercept = (zone_.wr - slope * zone_.wt) / zone_.w;
            // The variance of the fitted line at t0, which grows with distance from the weighted
            // centre of the points.
            long double variance = (zone_.wtt - 2 * t0 * zone_.wt + t0 * t0 * zone_.w) / determinant;
            resonance.resistance = static_cast<double>(intercept + slope * t0);
            resonance.resistanceNoise = std::sqrt(std::fmax(0.0, static_cast<double>(variance)));
        } else {
            // With no spread in frequency to give a slope, the weighted mean of R stands in.
            resonance.resistance = static_cast<double>(zone_.wr / zone_.w);
            resonance.resistanceNoise = static_cast<double>(1.0L / std::sqrt(zone_.w));
        }
    } else {
        // R = 1/G at the peak, G u^2 taken as constant about it.
        long double gu2 = zone_.gwg / zone_.gw;
        long double conductance = gu2 / (static_cast<long double>(u0) * u0);
        long double conductanceNoise = 1.0L / std::sqrt(zone_.gw) / (static_cast<long double>(u0) * u0);
        resonance.resistance = static_cast<double>(1.0L / conductance);
        // The noise of 1/G is that of G over G squared.
        resonance.resistanceNoise = static_cast<double>(conductanceNoise / (conductance * conductance));
    }
    return resonance;
}

}  // namespace s2p
