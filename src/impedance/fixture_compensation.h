// Open/short compensation of a fixture. The fixture is taken as an
// impedance Zs in series with the part and an admittance Yo across it, so
// that the measured Zm = Zs + Z / (1 + Z Yo). Measured with the part
// replaced by a short, the fixture gives Zs; with the part removed (open),
// Zo = Zs + 1 / Yo. Hence
//     Z = (Zm - Zs) / (1 - (Zm - Zs) Yo),  Yo = 1 / (Zo - Zs),
// with Zs = 0 when only the open is given and Yo = 0 when only the short.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "impedance/element_impedance.h"

namespace s2p {

// An open or short file holds at most this many points in memory.
inline constexpr size_t kLargestStandard = 100000;

struct StandardPoint {
    double frequency = 0.0;  // Hz
    double resistance = 0.0;  // ohm
    double reactance = 0.0;   // ohm
};

// One compensation file, read by the part's rules and mounting formula.
struct CompensationStandard {
    std::string name;  // as the summary and the messages give it
    std::vector<StandardPoint> points;  // rising frequency, finite Z

    bool given() const { return !points.empty(); }
    // Whether `frequency` lies within the first and last point.
    bool covers(double frequency) const;
    // Z at `frequency` (covered), linear in frequency between the
    // neighbouring points: R and X apart.
    StandardPoint at(double frequency) const;
};

struct FixtureCompensation {
    CompensationStandard open;
    CompensationStandard shortCircuit;

    bool applied() const { return open.given() || shortCircuit.given(); }
    // The standard whose band misses `frequency`, or nullptr.
    const CompensationStandard* missing(double frequency) const;
    // The part's impedance at a measured, covered point: R, X and Gamma
    // (against `referenceResistance`) made anew.
    void compensate(ElementPoint& point, double referenceResistance) const;
    // The first frequency, of either standard's points within both bands,
    // where |Z| of the open is not above |Z| of the short (the same file
    // given twice, or the two swapped: Yo would be infinite or wrong); NaN
    // when the open is above the short throughout, or one is not given.
    double openNotAboveShort() const;
    // "open and short (open.s2p, short.s2p)", "open (open.s2p)", ...
    std::string description() const;
};

}  // namespace s2p
