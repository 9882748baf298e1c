#include "impedance/model_fit.h"

#include <charconv>
#include <cmath>

#include <Eigen/Core>
#include <Eigen/Eigenvalues>
#include <unsupported/Eigen/NonLinearOptimization>

#include "impedance/decimal_logs.h"

namespace s2p {

namespace {

constexpr double kTwoPi = 6.283185307179586;
// Element values are kept within 10^-30 and 10^30 of their unit: beyond,
// an element does nothing a file could show.
constexpr double kLargestDecade = 30.0;
// The step in log10 of a value for the Jacobian's central differences.
constexpr double kStep = 1e-6;
// A fit whose weighted residuals are this small in rms has met the points
// to about 1e-12 of |Z|.
constexpr double kExactFit = 1e-9;
// Steps (function evaluations) of one fit at most: well-started fits take
// 5 to 30.
constexpr Eigen::Index kMostSteps = 100;
// A point counts in the errors when its |Z| is this many times its noise.
constexpr double kErrorSigmas = 10.0;
// A point whose |X| is this many times its noise shows the reactance.
constexpr double kReactiveSigmas = 10.0;
// R counts in its own error where it stands as clear of its noise.
constexpr double kResistanceSigmas = 10.0;
// Determined: 3 sigma of the log of the value within a factor 2.
constexpr double kDeterminedLog10 = 0.30102999566398120 / 3.0;

// The unknowns of the fit are log10 of the element values: a value stays
// positive, and a step moves every element by the same factor.
constexpr bool kLogUnknowns = true;

double unknownOf(double value) { return kLogUnknowns ? logTen(value) : value; }

double valueOf(double unknown) {
    if (!kLogUnknowns) return unknown;
    return tenToThe(std::fmax(-kLargestDecade, std::fmin(kLargestDecade, unknown)));
}

double stepOf(double unknown) { return kLogUnknowns ? kStep : kStep * std::fabs(unknown); }

// The rms noise of log10 of a value from that of its unknown.
double log10Noise(double noise, double unknown) {
    return kLogUnknowns ? noise : noise / (std::fabs(unknown) * 2.302585092994046);
}

struct Residuals {
    using Scalar = double;
    enum { InputsAtCompileTime = Eigen::Dynamic, ValuesAtCompileTime = Eigen::Dynamic };
    using InputType = Eigen::VectorXd;
    using ValueType = Eigen::VectorXd;
    using JacobianType = Eigen::MatrixXd;

    const CircuitModel& model;
    const std::vector<NoisyPoint>& band;
    std::vector<double> omega, scaleR, scaleX;

    Residuals(const CircuitModel& m, const std::vector<NoisyPoint>& b, bool noiseOnly) : model(m), band(b) {
        for (const NoisyPoint& p : band) {
            omega.push_back(kTwoPi * p.point.frequency);
            if (noiseOnly) {
                double floor = kRelativeNoiseFloor * impedanceMagnitude(p.point);
                scaleR.push_back(std::fmax(p.resistanceNoise, floor));
                scaleX.push_back(std::fmax(p.reactanceNoise, floor));
            } else {
                scaleR.push_back(fitUncertainty(p, true));
                scaleX.push_back(fitUncertainty(p, false));
            }
        }
    }
    int inputs() const { return static_cast<int>(model.count); }
    int values() const { return static_cast<int>(2 * band.size()); }

    int operator()(const Eigen::VectorXd& x, Eigen::VectorXd& f) const {
        double v[kMostElements];
        for (Eigen::Index k = 0; k < x.size(); ++k) v[k] = valueOf(x[k]);
        for (size_t i = 0; i < band.size(); ++i) {
            std::complex<double> z = model.impedance(omega[i], v);
            auto row = static_cast<Eigen::Index>(2 * i);
            f[row] = (z.real() - band[i].point.resistance) / scaleR[i];
            f[row + 1] = (z.imag() - band[i].point.reactance) / scaleX[i];
        }
        return 0;
    }

    int df(const Eigen::VectorXd& x, Eigen::MatrixXd& jacobian) const {
        Eigen::VectorXd shifted = x, above(values()), below(values());
        for (Eigen::Index k = 0; k < x.size(); ++k) {
            double step = stepOf(x[k]);
            shifted[k] = x[k] + step;
            (*this)(shifted, above);
            shifted[k] = x[k] - step;
            (*this)(shifted, below);
            shifted[k] = x[k];
            jacobian.col(k) = (above - below) / (2.0 * step);
        }
        return 0;
    }
};

// Which elements the noise leaves determined: the covariance of the logs
// from the Jacobian weighted by the noise alone.
void judgeDetermined(ModelFit& fit, const std::vector<NoisyPoint>& band, const Eigen::VectorXd& x) {
    Residuals noise(*fit.model, band, true);
    Eigen::MatrixXd jacobian(noise.values(), noise.inputs());
    noise.df(x, jacobian);
    Eigen::MatrixXd normal = jacobian.transpose() * jacobian;
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(normal);
    Eigen::VectorXd eigenvalues = solver.eigenvalues();
    double largest = eigenvalues.cwiseAbs().maxCoeff();
    Eigen::VectorXd inverse = eigenvalues.unaryExpr([largest](double e) {
        return 1.0 / std::fmax(e, 1e-300 + 1e-15 * largest);
    });
    Eigen::MatrixXd covariance = solver.eigenvectors() * inverse.asDiagonal() * solver.eigenvectors().transpose();
    for (Eigen::Index k = 0; k < x.size(); ++k) {
        double sigma = log10Noise(std::sqrt(std::fmax(0.0, covariance(k, k))), x[k]);
        fit.determined[static_cast<size_t>(k)] = sigma <= kDeterminedLog10;
    }
}

double roundedValue(double value) {
    char text[32];
    char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, kModelDigits - 1).ptr;
    double rounded = value;
    std::from_chars(text, end, rounded);
    return rounded;
}

bool resolvedValue(double value, double noise) { return std::fabs(value) > kErrorSigmas * noise; }

// The errors count only points whose |Z| (or R) stands clear of the noise:
// where the noise swamps |Z| no model can do better than the noise.
void measureErrors(ModelFit& fit, const std::vector<NoisyPoint>& band) {
    double relative2 = 0.0, resistance2 = 0.0, resistanceDeparture2 = 0.0, reactance2 = 0.0;
    double counted = 0.0;
    bool anyResolved = false;
    for (const NoisyPoint& p : band) {
        anyResolved = anyResolved || resolvedValue(impedanceMagnitude(p.point), std::hypot(p.resistanceNoise, p.reactanceNoise));
    }
    for (const NoisyPoint& p : band) {
        std::complex<double> z = fit.model->impedance(kTwoPi * p.point.frequency, fit.values.data());
        std::complex<double> measured(p.point.resistance, p.point.reactance);
        reactance2 += p.point.reactance * p.point.reactance;
        double magnitude2 = std::norm(measured);
        if (magnitude2 > 0.0 && (!anyResolved || resolvedValue(std::sqrt(magnitude2), std::hypot(p.resistanceNoise, p.reactanceNoise)))) {
            relative2 += std::norm(z - measured) / magnitude2;
            counted += 1.0;
        }
        if (std::fabs(p.point.resistance) > kResistanceSigmas * p.resistanceNoise) {
            double departure = z.real() - p.point.resistance;
            resistance2 += p.point.resistance * p.point.resistance;
            resistanceDeparture2 += departure * departure;
        }
    }
    fit.rmsError = counted > 0.0 ? std::sqrt(relative2 / counted) : INFINITY;
    fit.resistanceError = resistance2 > 0.0 ? std::sqrt(resistanceDeparture2 / resistance2) : NAN;
    fit.resistanceSmall = resistance2 < 0.01 * reactance2;
}

void fitOne(ModelFit& fit, const std::vector<NoisyPoint>& band) {
    const CircuitModel& model = *fit.model;
    Residuals residuals(model, band, false);
    Eigen::VectorXd x(static_cast<Eigen::Index>(model.count));
    for (size_t k = 0; k < model.count; ++k) x[static_cast<Eigen::Index>(k)] = unknownOf(fit.start[k]);
    Eigen::LevenbergMarquardt<Residuals, double> solver(residuals);
    solver.parameters.ftol = 1e-14;
    solver.parameters.xtol = 1e-12;
    solver.parameters.maxfev = kMostSteps;
    // An exact file's fit stops where the model meets every point to the
    // rounding of the file's numbers; an element that does nothing would
    // otherwise keep moving away.
    double exact = kExactFit * std::sqrt(static_cast<double>(residuals.values()));
    auto status = solver.minimizeInit(x);
    while (status == Eigen::LevenbergMarquardtSpace::NotStarted || status == Eigen::LevenbergMarquardtSpace::Running) {
        if (solver.fnorm <= exact) break;
        status = solver.minimizeOneStep(x);
    }
    // The model is its values to kModelDigits: what the netlist holds is
    // what the summary, the table and the picture show, and every build
    // gets the same digits though their arithmetic differs in the last bit.
    for (size_t k = 0; k < model.count; ++k) {
        auto index = static_cast<Eigen::Index>(k);
        fit.values[k] = roundedValue(valueOf(x[index]));
        x[index] = unknownOf(fit.values[k]);
    }
    Eigen::VectorXd final(residuals.values());
    residuals(x, final);
    fit.rmsResidual = final.norm() / std::sqrt(static_cast<double>(final.size()));
    measureErrors(fit, band);
    judgeDetermined(fit, band, x);
}

// True when `candidate` beats `chosen`: fewer elements and a lower rms
// residual, as many and a clearly lower one (or a tie that it looks like
// while `chosen` does not), or more elements and at most kSimplerShare of
// its rms residual.
bool looksRight(const ModelFit& fit) { return fit.model->looksLike == nullptr || fit.model->looksLike(fit.values.data()); }

bool beats(const ModelFit& candidate, const ModelFit& chosen) {
    if (candidate.model->count == chosen.model->count && looksRight(candidate) != looksRight(chosen) &&
        candidate.rmsResidual < (1.0 + kClearlyLower) * chosen.rmsResidual + kEqualResiduals) {
        return looksRight(candidate);
    }
    if (!(chosen.rmsResidual - candidate.rmsResidual > kEqualResiduals)) return false;
    if (candidate.model->count < chosen.model->count) return true;
    if (candidate.model->count == chosen.model->count) {
        return candidate.rmsResidual < (1.0 - kClearlyLower) * chosen.rmsResidual;
    }
    return candidate.rmsResidual < kSimplerShare * chosen.rmsResidual;
}

}  // namespace

double fitUncertainty(const NoisyPoint& point, bool ofResistance) {
    double floor = kFitFloor * impedanceMagnitude(point.point);
    return std::fmax(ofResistance ? point.resistanceNoise : point.reactanceNoise, floor);
}

Landmarks landmarksOf(const std::vector<NoisyPoint>& band, const std::vector<Resonance>& resonances) {
    Landmarks marks;
    if (band.empty()) return marks;
    marks.low = band.front();
    marks.high = band.back();
    marks.peak = marks.largestR = marks.smallest = marks.firstReactive = band.front();
    bool reactive = false;
    for (const NoisyPoint& p : band) {
        if (!reactive && std::fabs(p.point.reactance) > kReactiveSigmas * p.reactanceNoise) {
            marks.firstReactive = p;
            reactive = true;
        }
        double magnitude = impedanceMagnitude(p.point);
        if (magnitude > impedanceMagnitude(marks.peak.point)) marks.peak = p;
        if (magnitude < impedanceMagnitude(marks.smallest.point)) marks.smallest = p;
        if (p.point.resistance > marks.largestR.point.resistance) marks.largestR = p;
    }
    marks.resonances = resonances;
    return marks;
}

ModelChoice fitModels(const std::vector<NoisyPoint>& band, const Landmarks& landmarks) {
    ModelChoice choice;
    for (const CircuitModel& model : circuitModels()) {
        ModelFit fit;
        fit.model = &model;
        fit.applies = band.size() > model.count && model.start(landmarks, fit.start.data());
        if (fit.applies) fitOne(fit, band);
        choice.fits.push_back(fit);
    }
    for (size_t i = 0; i < choice.fits.size(); ++i) {
        if (!choice.fits[i].applies) continue;
        if (choice.chosen < 0 || beats(choice.fits[i], choice.best())) choice.chosen = static_cast<int>(i);
    }
    for (size_t i = 0; i < choice.fits.size(); ++i) {
        if (!choice.fits[i].applies || static_cast<int>(i) == choice.chosen) continue;
        if (choice.runnerUp < 0 || choice.fits[i].rmsError < choice.fits[static_cast<size_t>(choice.runnerUp)].rmsError) {
            choice.runnerUp = static_cast<int>(i);
        }
    }
    return choice;
}

std::complex<double> modelImpedance(const ModelFit& fit, double frequency) {
    return fit.model->impedance(kTwoPi * frequency, fit.values.data());
}

}  // namespace s2p
