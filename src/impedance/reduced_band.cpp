/*
 * Averages a stream of points into log-frequency bins whose state never grows. Each point adds to
 * the sums of one bin, found from its distance in decades from the first accepted point, and a
 * point beyond the last bin first makes pairs of bins merge. The bins hold sums, so they merge by
 * addition, and division waits until the means are read.
 */
#include "impedance/reduced_band.h"

#include <cmath>

#include "impedance/decimal_logs.h"

namespace s2p {

void ReducedBand::Bin::merge(const Bin& other) {
    count += other.count;
    frequency += other.frequency;
    resistance += other.resistance;
    reactance += other.reactance;
    resistanceNoise2 += other.resistanceNoise2;
    reactanceNoise2 += other.reactanceNoise2;
}

// Merges in place: bin i reads only bins 2i and 2i + 1, which no earlier step has overwritten. The
// origin stays, so old points lie where the doubled width would put them.
void ReducedBand::halve() {
    for (size_t i = 0; i < kBins / 2; ++i) {
        Bin merged = bins_[2 * i];
        merged.merge(bins_[2 * i + 1]);
        bins_[i] = merged;
    }
    for (size_t i = kBins / 2; i < kBins; ++i) bins_[i] = Bin{};
    // Rounds up so that an unpaired last bin stays counted: 3 becomes 2.
    end_ = (end_ + 1) / 2;
    width_ *= 2.0;
}

void ReducedBand::add(const NoisyPoint& noisy) {
    const ElementPoint& p = noisy.point;
    if (!(p.frequency > 0.0)) return;
    double decades = logTen(p.frequency);
    if (!started_) {
        origin_ = decades;
        started_ = true;
    }
    double offset = std::fmax(0.0, decades - origin_);
    auto bin = static_cast<size_t>(offset / width_);
    while (bin >= kBins) {
        halve();
        bin = static_cast<size_t>(offset / width_);
    }
    Bin& b = bins_[bin];
    b.count += 1.0;
    b.frequency += p.frequency;
    b.resistance += p.resistance;
    b.reactance += p.reactance;
    b.resistanceNoise2 += noisy.resistanceNoise * noisy.resistanceNoise;
    b.reactanceNoise2 += noisy.reactanceNoise * noisy.reactanceNoise;
    if (bin + 1 > end_) end_ = bin + 1;
}

std::vector<NoisyPoint> ReducedBand::points() const {
    std::vector<NoisyPoint> means;
    for (size_t i = 0; i < end_; ++i) {
        const Bin& b = bins_[i];
        if (!(b.count > 0.0)) continue;
        NoisyPoint mean;
        mean.point.frequency = b.frequency / b.count;
        mean.point.resistance = b.resistance / b.count;
        mean.point.reactance = b.reactance / b.count;
        // Independent noise adds in squares: four points of noise 1 give a mean of noise 0.5.
        mean.resistanceNoise = std::sqrt(b.resistanceNoise2) / b.count;
        mean.reactanceNoise = std::sqrt(b.reactanceNoise2) / b.count;
        means.push_back(mean);
    }
    return means;
}

}  // namespace s2p
