// The noise of R and of X, estimated from the points themselves: each
// point's departure from what its two neighbours predict, and per block of
// neighbouring points the median of those departures, so that a resonance
// or an outlier among them does not count as noise. The departures are
// taken relative to how the fixture turns noise of the S-parameters into
// noise of Z, so that within a block the noise follows |Z|: in series-thru
// as |Z| + R0, as a shunt as |Z| (|Z| + R0) / R0. Points come out in
// order, a block later, each with the noise of its block; the state is of
// fixed size whatever the number of points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "impedance/element_impedance.h"

namespace s2p {

// A point with the rms noise of its R and X (ohm).
struct NoisyPoint {
    ElementPoint point;
    double resistanceNoise = 0.0;
    double reactanceNoise = 0.0;
};

// The noise is never taken below this part of |Z|: the S-parameters of a
// file resolve no finer than that.
constexpr double kRelativeNoiseFloor = 1e-6;

class NoiseEstimate {
public:
    static constexpr size_t kBlock = 128;
    // Room for one block, the point before it and the one after it.
    static constexpr size_t kRing = 256;

    // The fixture, before the first point (default: series-thru, 50 ohm).
    void describeFixture(Mounting mounting, double referenceResistance);

    // Takes the next point (finite R and X, rising frequency).
    void add(const ElementPoint& point);
    // After the last point: the points still held are given out.
    void finish();

    // The points given out since the last take, in order; `released`
    // tells how many of `ready` are valid.
    const std::array<NoisyPoint, kBlock + 1>& ready() const { return ready_; }
    size_t released() const { return readyCount_; }
    void take() { readyCount_ = 0; }


private:
    double noiseScale(const ElementPoint& point) const;
    void noteDeparture(uint64_t index);
    void release(uint64_t end, bool last);

    Mounting mounting_ = Mounting::Series;
    double referenceResistance_ = 50.0;
    std::array<ElementPoint, kRing> ring_{};
    uint64_t arrived_ = 0;
    uint64_t releasedUpTo_ = 0;  // points before this index are given out
    // Departures of the points of the block being gathered, scaled to the
    // rms noise of one point.
    std::array<double, kBlock + 1> resistanceDepartures_{};
    std::array<double, kBlock + 1> reactanceDepartures_{};
    size_t departures_ = 0;
    // Those of the block before, and room for both at once.
    std::array<double, kBlock + 1> earlierResistanceDepartures_{};
    std::array<double, kBlock + 1> earlierReactanceDepartures_{};
    size_t earlierDepartures_ = 0;
    std::array<double, 2 * kBlock + 2> pooled_{};
    double lastResistanceNoise_ = -1.0;  // of the block before; -1: none yet
    double lastReactanceNoise_ = -1.0;
    std::array<NoisyPoint, kBlock + 1> ready_{};
    size_t readyCount_ = 0;
};

}  // namespace s2p
