/*
 * Condenses a sweep into a fixed number of columns of equal width in log frequency. add converts a
 * point, drops it if it cannot be drawn, and puts it in its column with takeInto. When a point
 * falls beyond the last column, mergePairs joins neighbours and doubles the width until it fits.
 * The first accepted point fixes the origin for good, so existing columns never need to be
 * re-sorted.
 */
#include "impedance/picture_state.h"

#include <cmath>

#include "impedance/decimal_logs.h"

namespace s2p {

namespace {


PlotPoint plotPointOf(const ElementPoint& point, uint64_t index) {
    PlotPoint plotted;
    plotted.index = index;
    plotted.frequency = point.frequency;
    plotted.logFrequency = logTen(point.frequency);
    plotted.magnitude = impedanceMagnitude(point);
    plotted.phase = impedancePhaseDegrees(point);
    plotted.resistance = point.resistance;
    plotted.reactance = point.reactance;
    plotted.gammaReal = point.gammaReal;
    plotted.gammaImaginary = point.gammaImaginary;
    return plotted;
}

// Zero magnitude is refused too, since it has no place on a logarithmic axis.
bool finite(const PlotPoint& p) {
    return std::isfinite(p.logFrequency) && std::isfinite(p.magnitude) && p.magnitude > 0.0 &&
           std::isfinite(p.phase) && std::isfinite(p.resistance) && std::isfinite(p.reactance) &&
           std::isfinite(p.gammaReal) && std::isfinite(p.gammaImaginary);
}

void takeInto(PictureColumn& column, const PlotPoint& point) {
    if (!column.used) {
        column.used = true;
        column.first = column.last = point;
        column.lowest.fill(point);
        column.highest.fill(point);
        return;
    }
    column.last = point;
    for (size_t q = 0; q < kPlottedCount; ++q) {
        double value = plottedValue(point, static_cast<Plotted>(q));
        // The strict comparisons keep the earliest of equal points.
        if (value < plottedValue(column.lowest[q], static_cast<Plotted>(q))) column.lowest[q] = point;
        if (value > plottedValue(column.highest[q], static_cast<Plotted>(q))) column.highest[q] = point;
    }
}

// `later` follows `earlier` in the file.
PictureColumn merged(const PictureColumn& earlier, const PictureColumn& later) {
    if (!earlier.used) return later;
    if (!later.used) return earlier;
    PictureColumn column = earlier;
    column.last = later.last;
    for (size_t q = 0; q < kPlottedCount; ++q) {
        Plotted quantity = static_cast<Plotted>(q);
        if (plottedValue(later.lowest[q], quantity) < plottedValue(column.lowest[q], quantity)) {
            column.lowest[q] = later.lowest[q];
        }
        if (plottedValue(later.highest[q], quantity) > plottedValue(column.highest[q], quantity)) {
            column.highest[q] = later.highest[q];
        }
    }
    return column;
}

}  // namespace

double plottedValue(const PlotPoint& point, Plotted quantity) {
    switch (quantity) {
        case Plotted::Magnitude: return point.magnitude;
        case Plotted::Phase: return point.phase;
        case Plotted::Resistance: return point.resistance;
        case Plotted::Reactance: return point.reactance;
        case Plotted::GammaReal: return point.gammaReal;
        case Plotted::GammaImaginary: return point.gammaImaginary;
    }
    return 0.0;
}

// An odd count is rounded up (801 gives 802), because mergePairs takes the columns two by two.
PictureState::PictureState(size_t columns) : columns_(columns + columns % 2) {}

void PictureState::mergePairs() {
    size_t half = columns_.size() / 2;
    // Merging in place works because column i is written only after columns 2i and 2i + 1 have
    // been read, and later steps read only higher ones.
    for (size_t i = 0; i < half; ++i) columns_[i] = merged(columns_[2 * i], columns_[2 * i + 1]);
    for (size_t i = half; i < columns_.size(); ++i) columns_[i] = PictureColumn{};
    width_ *= 2.0;
}

void PictureState::add(const ElementPoint& point) {
    // The index advances for rejected points as well, so it stays the position in the file.
    PlotPoint plotted = plotPointOf(point, added_++);
    if (!(point.frequency > 0.0) || !finite(plotted)) return;
    if (!anyPoint_) {
        anyPoint_ = true;
        origin_ = plotted.logFrequency;
        firstPoint_ = plotted;
    }
    lastPoint_ = plotted;
    double offset = (plotted.logFrequency - origin_) / width_;
    // Each merge halves the offset. With 800 columns of 1e-6 decades, a second point one decade up
    // starts at offset 1e6; eleven merges bring it to about 488.3, so it goes into column 488.
    while (offset >= static_cast<double>(columns_.size())) {
        mergePairs();
        offset = (plotted.logFrequency - origin_) / width_;
    }
    // A frequency below the first (never from the reader, which stops at a
    // falling one) joins the first column.
    size_t column = offset > 0.0 ? static_cast<size_t>(offset) : 0;
    takeInto(columns_[column], plotted);
}

}  // namespace s2p
