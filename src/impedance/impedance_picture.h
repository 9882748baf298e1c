// The picture of a file: a self-contained SVG report with a Smith chart of
// Gamma, |Z| and its phase on log-log axes, and |R| and |X| on log axes
// (a dashed line where the value is below 0), from a PictureState.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "impedance/impedance_summary.h"
#include "impedance/model_fit.h"
#include "impedance/picture_state.h"

namespace s2p {

// A point the summary names, marked on every panel.
struct PictureMark {
    enum class Kind { Resonance, MinimumMagnitude, AskedFrequency };
    Kind kind = Kind::Resonance;
    double frequency = 0.0;
    double resistance = 0.0;  // at a resonance X is 0
    double reactance = 0.0;
};

struct PictureLabels {
    std::string_view fileName;
    double referenceResistance = 50.0;
    Mounting mounting = Mounting::Series;
    std::vector<PictureMark> marks;
    // The chosen model, drawn dashed over the measurement; null: none.
    const ModelFit* model = nullptr;
};

// The marks of a finished summary: every resonance it keeps, the least
// |Z| and each asked-for frequency within the band.
std::vector<PictureMark> pictureMarks(const SummaryState& state);

// The SVG document (UTF-8, "\n" line ends). Each trace holds at most four
// points per column of the state, none the same as the one before; a
// state without points gives the frame and the grid only. Labels that
// would cover another label, a trace or a marker are left out. The model's
// curves hold kModelCurvePoints points each, log-spaced over the band.
constexpr size_t kModelCurvePoints = 401;
std::string pictureSvg(const PictureState& state, const PictureLabels& labels);

// One file of a comparison picture: its points and what the picture names.
struct ComparedFile {
    std::string name;  // shown in the legend; a long name is shortened in its middle
    double referenceResistance = 50.0;
    std::vector<double> resonances;  // in Hz, marked small in the file's colour
    PictureState state;
};

// The most files one comparison picture takes: each has a colour of its own.
constexpr size_t kMostCompared = 12;

// The SVG document comparing `files` (at most kMostCompared; later ones
// are left out): the Smith chart, |Z|, |R| and |X| of every file on axes
// that hold them all, each file in its colour and named in the legend
// below the plots; no model curves and no labelled marks. Each trace holds
// at most four points per column of its file's state.
constexpr double kComparisonWidth = 1120;
constexpr double kComparisonHeight = 860;
std::string comparisonSvg(const std::vector<ComparedFile>& files, Mounting mounting);

}  // namespace s2p
