// The band in at most kBins points for fitting models: log-frequency bins
// of equal width, each the mean of the points that fall in it. The width
// doubles (neighbouring bins merge) whenever the band outgrows the bins, so
// the state is of fixed size whatever the number of points.
#pragma once

#include <cstddef>
#include <vector>

#include "impedance/noise_estimate.h"

namespace s2p {

class ReducedBand {
public:
    static constexpr size_t kBins = 2048;

    // Takes the next point, in rising frequency; a point at or below 0 Hz
    // has no log frequency and is left out.
    void add(const NoisyPoint& noisy);

    // The bins that hold points, in rising frequency, as means: f, R and
    // X, and the noise of the mean of R and of X.
    std::vector<NoisyPoint> points() const;

private:
    struct Bin {
        double count = 0.0;
        double frequency = 0.0, resistance = 0.0, reactance = 0.0;
        double resistanceNoise2 = 0.0, reactanceNoise2 = 0.0;
        void merge(const Bin& other);
    };
    void halve();

    double origin_ = 0.0;   // log10 of the first frequency
    double width_ = 1e-4;   // decades per bin, to start with
    std::vector<Bin> bins_ = std::vector<Bin>(kBins);
    size_t end_ = 0;  // one past the highest bin used
    bool started_ = false;
};

}  // namespace s2p
