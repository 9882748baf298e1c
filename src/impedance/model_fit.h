// Every circuit model fitted to the reduced band by Levenberg-Marquardt
// (Eigen's port of MINPACK), and the one the data chooses.
//
// Residuals are the real and imaginary parts of Z(model) - Z, each over
// its uncertainty: the larger of the point's noise and kFitFloor of |Z|,
// so that every decade counts alike where the data is good and a point
// the fixture cannot resolve counts for little. The unknowns are log10 of
// the element values, so elements stay positive and a value of 1 pF moves
// as easily as one of 1 kohm.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "impedance/circuit_models.h"
#include "impedance/noise_estimate.h"

namespace s2p {

// The relative floor of a point's uncertainty in the fit.
constexpr double kFitFloor = 1e-3;
// The choice compares the rms of the residuals over their uncertainties,
// which a noisy point swells alike for every model. A model with more
// elements wins only when its rms residual is below this share of the
// simpler one's.
constexpr double kSimplerShare = 0.5;
// One with as many elements wins when its rms residual is lower by more than
// this share; a tie goes to the one earlier in the table.
constexpr double kClearlyLower = 0.05;
// Residuals closer than this (in uncertainties of 0.1 % of |Z|) count as
// equal: the rounding of a file's numbers.
constexpr double kEqualResiduals = 1e-6;
// Significant digits of a fitted element value, as in the netlist.
constexpr int kModelDigits = 6;
// No model describes the part when the best is above this rms error.
constexpr double kDescribes = 0.10;

struct ModelFit {
    const CircuitModel* model = nullptr;
    bool applies = false;
    std::array<double, kMostElements> start{};   // element values (ohm, H, F)
    std::array<double, kMostElements> values{};
    // False where changing the element within the noise changes nothing
    // (3 sigma of its log beyond a factor 2).
    std::array<bool, kMostElements> determined{};
    // Of Z, relative to |Z|, over the points whose |Z| is clear of the
    // noise (all points when none is).
    double rmsError = 0.0;
    double rmsResidual = 0.0;  // of the weighted residuals, which the fit lowers
    // rms of R(model) - R over rms of R, over the points whose R is clear
    // of the noise; NaN when none is.
    double resistanceError = 0.0;
    bool resistanceSmall = false;  // rms R below a tenth of rms X
};

struct ModelChoice {
    std::vector<ModelFit> fits;  // one per model of the table, in its order
    int chosen = -1;             // -1: no model applies or too few points
    int runnerUp = -1;
    bool describes() const { return chosen >= 0 && fits[static_cast<size_t>(chosen)].rmsError <= kDescribes; }
    const ModelFit& best() const { return fits[static_cast<size_t>(chosen)]; }
};

// The uncertainty of a point's R or X in the fit (ohm).
double fitUncertainty(const NoisyPoint& point, bool ofResistance);

// The starting values of each model from the band and its resonances.
Landmarks landmarksOf(const std::vector<NoisyPoint>& band, const std::vector<Resonance>& resonances);

// Fits every model that applies; needs more points than elements.
ModelChoice fitModels(const std::vector<NoisyPoint>& band, const Landmarks& landmarks);

// Z of a fitted model at `frequency` (Hz).
std::complex<double> modelImpedance(const ModelFit& fit, double frequency);

}  // namespace s2p
