// Every resonance of a band, found from points whose reactance is judged
// clear of its noise: a resonance lies between a point clearly of one sign
// and the next point clearly of the other, and is fitted over the points
// between them, so that noise about X = 0 makes none. Fixed size whatever
// the number of points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "impedance/noise_estimate.h"

namespace s2p {

struct Resonance {
    bool series = true;  // X from - to +: a minimum of |Z|; else a maximum
    double frequency = 0.0;
    double resistance = 0.0;       // R there: the estimate
    double resistanceNoise = 0.0;  // its rms noise
};

class ResonanceSearch {
public:
    static constexpr size_t kKept = 16;

    // Takes the next point and the sign its X is clearly of (0: within
    // its noise).
    void add(const NoisyPoint& noisy, int clearSign);

    size_t found() const { return found_; }  // may exceed kKept
    // The first min(found, kKept) resonances, in rising frequency.
    const Resonance& at(size_t index) const { return kept_[index]; }
    double lastFrequency() const { return last_.frequency; }

private:
    // Weighted least squares of y = a u + b / u, u = f / (the zone's
    // first f): for a series resonance y = X, for a parallel one y = B.
    struct CrossingFit {
        long double uu = 0, uv = 0, vv = 0, uy = 0, vy = 0;
        void add(long double u, long double y, long double weight);
        // u where y = 0; 0 when the fit finds no crossing.
        double zero() const;
    };
    struct Zone {
        ElementPoint start;  // clearly of one sign
        CrossingFit reactance;    // X, weights 1/noise^2
        CrossingFit susceptance;  // B = -X/|Z|^2, weights |Z|^4/noise^2
        // R as a line in t = log10 u, weights 1/noise^2.
        long double w = 0, wt = 0, wtt = 0, wr = 0, wrt = 0;
        // G u^2 (G = R/|Z|^2, about constant near a parallel resonance
        // of a coil's R and L with a C), weights 1/its noise^2.
        long double gw = 0, gwg = 0;
    };

    void startZone(const NoisyPoint& noisy);
    void addToZone(const NoisyPoint& noisy);
    Resonance closeZone(const ElementPoint& end, bool series) const;

    int lastClearSign_ = 0;
    Zone zone_;
    std::array<Resonance, kKept> kept_{};
    size_t found_ = 0;
    Resonance last_;
};

}  // namespace s2p
