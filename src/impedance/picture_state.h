// What the picture of a file needs of its points, in a state of fixed size
// whatever the file's length: the points are gathered into columns of
// equal width in log frequency, and each column keeps only its first and
// last point and the points where a plotted quantity is smallest or
// largest. Every peak and dip survives; when the columns run out, pairs of
// them merge and the width doubles.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "impedance/element_impedance.h"

namespace s2p {

// The plotted quantities of one point.
struct PlotPoint {
    uint64_t index = 0;  // position in the file, for drawing in order
    double frequency = 0.0;
    double logFrequency = 0.0;
    double magnitude = 0.0;
    double phase = 0.0;
    double resistance = 0.0;
    double reactance = 0.0;
    double gammaReal = 0.0;
    double gammaImaginary = 0.0;
};

// The quantities whose extremes a column keeps.
enum class Plotted { Magnitude, Phase, Resistance, Reactance, GammaReal, GammaImaginary };
inline constexpr size_t kPlottedCount = 6;

struct PictureColumn {
    bool used = false;
    PlotPoint first;
    PlotPoint last;
    std::array<PlotPoint, kPlottedCount> lowest;
    std::array<PlotPoint, kPlottedCount> highest;
};

class PictureState {
public:
    // At most `columns` columns (an even number); the picture then holds at
    // most four points per column and trace.
    explicit PictureState(size_t columns = 800);

    // Takes the next point, in rising frequency. Points with a quantity
    // that is not finite, or a frequency not above 0, are left out.
    void add(const ElementPoint& point);

    const std::vector<PictureColumn>& columns() const { return columns_; }
    uint64_t points() const { return added_; }
    bool empty() const { return !anyPoint_; }
    const PlotPoint& firstPoint() const { return firstPoint_; }
    const PlotPoint& lastPoint() const { return lastPoint_; }

private:
    void mergePairs();

    std::vector<PictureColumn> columns_;
    double origin_ = 0.0;  // log10 of the first frequency
    double width_ = 1e-6;  // of a column, in decades
    uint64_t added_ = 0;
    bool anyPoint_ = false;
    PlotPoint firstPoint_;
    PlotPoint lastPoint_;
};

// The value of `quantity` in a point.
double plottedValue(const PlotPoint& point, Plotted quantity);

}  // namespace s2p
