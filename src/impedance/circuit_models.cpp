#include "impedance/circuit_models.h"

#include <cmath>
#include <optional>

namespace s2p {

namespace {

using Complex = std::complex<double>;

constexpr double kTwoPi = 6.283185307179586;
// An element the band does not show starts where its reactance is this
// small (or large) beside |Z|: a bystander, yet one whose change the fit
// still sees.
constexpr double kBystander = 0.03;

double omegaOf(const NoisyPoint& p) { return kTwoPi * p.point.frequency; }
double magnitudeOf(const NoisyPoint& p) { return std::hypot(p.point.resistance, p.point.reactance); }

std::optional<Resonance> firstResonance(const Landmarks& marks, bool series, double above = 0.0) {
    for (const Resonance& r : marks.resonances) {
        if (r.series == series && r.frequency > above) return r;
    }
    return std::nullopt;
}

// A resistance to start from: positive, at least a part in 10^6 of |Z|.
double positiveResistance(double r, double magnitude) { return std::fmax(r, 1e-6 * magnitude); }

// L from the first clearly reactive point where it is inductive, else a
// bystander.
double lowInductance(const Landmarks& marks) {
    double x = marks.firstReactive.point.reactance, omega = omegaOf(marks.firstReactive);
    return x > 0 ? x / omega : kBystander * magnitudeOf(marks.firstReactive) / omega;
}

// A low end whose X is not clearly capacitive: a coil, a resistor, a bead.
bool lowEndNotCapacitive(const Landmarks& marks) {
    const ElementPoint& p = marks.firstReactive.point;
    return p.reactance >= 0 || -p.reactance < std::fabs(p.resistance);
}

// ---- series R-L-C

Complex seriesRlc(double omega, const double* v) {
    return Complex(v[0], omega * v[1] - 1.0 / (omega * v[2]));
}

bool startSeriesRlc(const Landmarks& marks, double* v) {
    const ElementPoint& low = marks.low.point;
    double lowOmega = omegaOf(marks.low);
    double c = low.reactance < 0 ? -1.0 / (lowOmega * low.reactance) : 1.0 / (kBystander * lowOmega * magnitudeOf(marks.low));
    double highOmega = omegaOf(marks.high);
    double l = kBystander * magnitudeOf(marks.high) / highOmega;
    double r = marks.smallest.point.resistance;
    if (std::optional<Resonance> s = firstResonance(marks, true)) {
        double omega = kTwoPi * s->frequency;
        l = 1.0 / (omega * omega * c);
        r = s->resistance;
    } else if (marks.high.point.reactance > 0) {
        l = (marks.high.point.reactance + 1.0 / (highOmega * c)) / highOmega;
    }
    v[0] = positiveResistance(r, magnitudeOf(marks.smallest));
    v[1] = l;
    v[2] = c;
    return true;
}

// ---- (R + L) || C and (R + L) || C || Rp

Complex coilWithCapacitance(double omega, const double* v) {
    Complex winding(v[0], omega * v[1]);
    return quotient(winding, 1.0 + product(Complex(0.0, omega * v[2]), winding));
}

// C across the coil: from the first parallel resonance, else a bystander.
double acrossCapacitance(const Landmarks& marks, double l) {
    if (std::optional<Resonance> p = firstResonance(marks, false)) {
        double omega = kTwoPi * p->frequency;
        return 1.0 / (omega * omega * l);
    }
    return kBystander / (omegaOf(marks.high) * magnitudeOf(marks.high));
}

bool startCoilWithCapacitance(const Landmarks& marks, double* v) {
    if (!lowEndNotCapacitive(marks)) return false;
    v[0] = positiveResistance(marks.low.point.resistance, magnitudeOf(marks.low));
    v[1] = lowInductance(marks);
    v[2] = acrossCapacitance(marks, v[1]);
    return true;
}

Complex lossyCoil(double omega, const double* v) {
    Complex z = coilWithCapacitance(omega, v);
    return quotient(z * v[3], z + v[3]);
}

bool startLossyCoil(const Landmarks& marks, double* v) {
    if (!startCoilWithCapacitance(marks, v)) return false;
    // The peak's R, were it all the core's; the fit shares it out.
    v[3] = positiveResistance(2.0 * marks.largestR.point.resistance, magnitudeOf(marks.peak));
    return true;
}

// ---- Rs + (Rp || L || C)

Complex bead(double omega, const double* v) {
    Complex admittance(1.0 / v[1], omega * v[3] - 1.0 / (omega * v[2]));
    return v[0] + quotient(1.0, admittance);
}

bool startBead(const Landmarks& marks, double* v) {
    if (!lowEndNotCapacitive(marks)) return false;
    v[0] = positiveResistance(marks.low.point.resistance, magnitudeOf(marks.low));
    double l = lowInductance(marks);
    // Rp || L || C peaks in R where L and C resonate.
    double omega = omegaOf(marks.largestR);
    v[1] = positiveResistance(marks.largestR.point.resistance - v[0], magnitudeOf(marks.peak));
    v[2] = l;
    v[3] = 1.0 / (omega * omega * l);
    return true;
}

// A bead and a coil with core loss differ by where Rs sits, which the data
// cannot show when Rs is small beside Rp; a bead's resonance is broad (Rp
// damps it: Q = Rp sqrt(C/L) below kBroadQ), a coil's sharp.
constexpr double kBroadQ = 2.0;

bool looksLikeBead(const double* v) { return v[1] * std::sqrt(v[3] / v[2]) < kBroadQ; }

bool looksLikeLossyCoil(const double* v) { return v[3] * std::sqrt(v[2] / v[1]) >= kBroadQ; }

// ---- series R-L-C in series with L2 || C2

Complex capacitorWithTrap(double omega, const double* v) {
    Complex trap(0.0, omega * v[3] / (1.0 - omega * omega * v[3] * v[4]));
    return seriesRlc(omega, v) + trap;
}

bool startCapacitorWithTrap(const Landmarks& marks, double* v) {
    std::optional<Resonance> first = firstResonance(marks, true);
    if (!first) return false;
    std::optional<Resonance> parallel = firstResonance(marks, false, first->frequency);
    if (!parallel) return false;
    startSeriesRlc(marks, v);
    // Below the parallel resonance both inductances resonate with C; above
    // it C2 resonates with L alone.
    double total = v[1];
    double parallelOmega = kTwoPi * parallel->frequency;
    double l2, c2;
    if (std::optional<Resonance> second = firstResonance(marks, true, parallel->frequency)) {
        double secondOmega = kTwoPi * second->frequency;
        c2 = (1.0 / (parallelOmega * parallelOmega) + 1.0 / (secondOmega * secondOmega)) / total;
        l2 = 1.0 / (parallelOmega * parallelOmega * c2);
    } else {
        l2 = 0.9 * total;
        c2 = 1.0 / (parallelOmega * parallelOmega * l2);
    }
    v[1] = std::fmax(total - l2, 1e-3 * total);
    v[3] = l2;
    v[4] = c2;
    return true;
}

constexpr ElementKind R = ElementKind::Resistor;
constexpr ElementKind L = ElementKind::Inductor;
constexpr ElementKind C = ElementKind::Capacitor;

constexpr std::array<CircuitModel, 5> kModels{{
    {"capacitor or part below resonance", "series R-L-C", 3,
     {{{"Rs", R, "1", "a"}, {"Ls", L, "a", "b"}, {"Cs", C, "b", "2"}}}, seriesRlc, startSeriesRlc, nullptr},
    {"inductor with winding capacitance", "(R + L) || C", 3,
     {{{"Rs", R, "1", "a"}, {"Ls", L, "a", "2"}, {"Cp", C, "1", "2"}}}, coilWithCapacitance,
     startCoilWithCapacitance, nullptr},
    {"ferrite bead", "Rs + (Rp || L || C)", 4,
     {{{"Rs", R, "1", "a"}, {"Rp", R, "a", "2"}, {"Lp", L, "a", "2"}, {"Cp", C, "a", "2"}}}, bead, startBead, looksLikeBead},
    {"inductor with core loss", "(R + L) || C || Rp", 4,
     {{{"Rs", R, "1", "a"}, {"Ls", L, "a", "2"}, {"Cp", C, "1", "2"}, {"Rp", R, "1", "2"}}}, lossyCoil,
     startLossyCoil, looksLikeLossyCoil},
    {"capacitor with a parallel resonance", "series R-L-C + (L2 || C2)", 5,
     {{{"Rs", R, "1", "a"}, {"Ls", L, "a", "b"}, {"Cs", C, "b", "c"}, {"L2", L, "c", "2"}, {"C2", C, "c", "2"}}},
     capacitorWithTrap, startCapacitorWithTrap, nullptr},
}};

}  // namespace

std::complex<double> product(std::complex<double> a, std::complex<double> b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

std::complex<double> quotient(std::complex<double> a, std::complex<double> b) {
    double size = b.real() * b.real() + b.imag() * b.imag();
    return {(a.real() * b.real() + a.imag() * b.imag()) / size, (a.imag() * b.real() - a.real() * b.imag()) / size};
}

std::span<const CircuitModel> circuitModels() { return kModels; }

}  // namespace s2p
