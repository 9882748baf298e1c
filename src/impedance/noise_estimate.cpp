#include "impedance/noise_estimate.h"

#include <algorithm>
#include <cmath>

namespace s2p {

namespace {

// The median of |departure| over 0.6745 is the rms of normal noise.
constexpr double kMedianToRms = 1.0 / 0.6744897501960817;
// A last block with fewer departures than this takes the noise of the one
// before it.
constexpr size_t kFewestDepartures = 8;

using Departures = std::array<double, NoiseEstimate::kBlock + 1>;

// The median of the departures of this block and the one before.
double pooledMedian(const Departures& block, size_t count, const Departures& earlier, size_t earlierCount,
                    std::array<double, 2 * NoiseEstimate::kBlock + 2>& pooled) {
    size_t total = count + earlierCount;
    if (total == 0) return 0.0;
    std::copy_n(block.begin(), count, pooled.begin());
    std::copy_n(earlier.begin(), earlierCount, pooled.begin() + static_cast<std::ptrdiff_t>(count));
    auto middle = pooled.begin() + static_cast<std::ptrdiff_t>(total / 2);
    std::nth_element(pooled.begin(), middle, pooled.begin() + static_cast<std::ptrdiff_t>(total));
    return *middle;
}

}  // namespace

void NoiseEstimate::describeFixture(Mounting mounting, double referenceResistance) {
    mounting_ = mounting;
    if (referenceResistance > 0.0 && std::isfinite(referenceResistance)) referenceResistance_ = referenceResistance;
}

double NoiseEstimate::noiseScale(const ElementPoint& point) const {
    double magnitude = impedanceMagnitude(point);
    if (mounting_ == Mounting::Series) return magnitude + referenceResistance_;
    return magnitude * (magnitude + referenceResistance_) / referenceResistance_;
}

void NoiseEstimate::add(const ElementPoint& point) {
    ring_[arrived_ % kRing] = point;
    ++arrived_;
    if (arrived_ >= 3) noteDeparture(arrived_ - 2);
    if (departures_ == kBlock) release(arrived_ - 1, false);
}

// The departure of point `index` from its neighbours' prediction: R as a
// line in f, X as a f + b / f (a series L and C), both exact for a series
// R-L-C, each scaled by the rms of the difference of independent noise.
void NoiseEstimate::noteDeparture(uint64_t index) {
    const ElementPoint& below = ring_[(index - 1) % kRing];
    const ElementPoint& point = ring_[index % kRing];
    const ElementPoint& above = ring_[(index + 1) % kRing];
    double fa = below.frequency, f = point.frequency, fb = above.frequency;
    double share = (f - fa) / (fb - fa);
    double predictedR = below.resistance + share * (above.resistance - below.resistance);
    double scaleR = std::sqrt(1.0 + share * share + (1.0 - share) * (1.0 - share));
    double determinant = fa / fb - fb / fa;
    double weightBelow = (f / fb - fb / f) / determinant;
    double weightAbove = (fa / f - f / fa) / determinant;
    double predictedX = weightBelow * below.reactance + weightAbove * above.reactance;
    double scaleX = std::sqrt(1.0 + weightBelow * weightBelow + weightAbove * weightAbove);
    double scale = noiseScale(point);
    double departureR = std::fabs(point.resistance - predictedR) / (scaleR * scale);
    double departureX = std::fabs(point.reactance - predictedX) / (scaleX * scale);
    resistanceDepartures_[departures_] = std::isfinite(departureR) ? departureR : 0.0;
    reactanceDepartures_[departures_] = std::isfinite(departureX) ? departureX : 0.0;
    ++departures_;
}

void NoiseEstimate::finish() {
    if (releasedUpTo_ < arrived_) release(arrived_, true);
}

// Gives out the points before `end` with the noise of their block, each
// scaled to its own |Z|.
void NoiseEstimate::release(uint64_t end, bool last) {
    double noiseR = pooledMedian(resistanceDepartures_, departures_, earlierResistanceDepartures_,
                                 earlierDepartures_, pooled_) * kMedianToRms;
    double noiseX = pooledMedian(reactanceDepartures_, departures_, earlierReactanceDepartures_,
                                 earlierDepartures_, pooled_) * kMedianToRms;
    if (last && departures_ < kFewestDepartures && lastResistanceNoise_ >= 0.0) {
        noiseR = lastResistanceNoise_;
        noiseX = lastReactanceNoise_;
    }
    lastResistanceNoise_ = noiseR;
    lastReactanceNoise_ = noiseX;
    earlierResistanceDepartures_ = resistanceDepartures_;
    earlierReactanceDepartures_ = reactanceDepartures_;
    earlierDepartures_ = departures_;
    departures_ = 0;
    for (; releasedUpTo_ < end; ++releasedUpTo_) {
        NoisyPoint& out = ready_[readyCount_++];
        out.point = ring_[releasedUpTo_ % kRing];
        double floor = kRelativeNoiseFloor * impedanceMagnitude(out.point);
        double scale = noiseScale(out.point);
        out.resistanceNoise = std::fmax(noiseR * scale, floor);
        out.reactanceNoise = std::fmax(noiseX * scale, floor);
    }
}

}  // namespace s2p
