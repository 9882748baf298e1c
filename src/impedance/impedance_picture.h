// The picture of a file: a self-contained SVG report with a Smith chart of
// Gamma, |Z| and its phase on log-log axes, and R and X against log
// frequency, from a PictureState.
#pragma once

#include <string>
#include <string_view>

#include "impedance/model_fit.h"
#include "impedance/picture_state.h"

namespace s2p {

struct PictureLabels {
    std::string_view fileName;
    double referenceResistance = 50.0;
    Mounting mounting = Mounting::Series;
    bool resonanceFound = false;
    double resonanceFrequency = 0.0;
    double resonanceResistance = 0.0;
    // The chosen model, drawn dashed over the measurement; null: none.
    const ModelFit* model = nullptr;
};

// The SVG document (UTF-8, "\n" line ends). Each trace holds at most four
// points per column of the state; a state without points gives the frame
// and the grid only. The model's curves hold kModelCurvePoints points each,
// log-spaced over the band.
constexpr size_t kModelCurvePoints = 401;
std::string pictureSvg(const PictureState& state, const PictureLabels& labels);

}  // namespace s2p
