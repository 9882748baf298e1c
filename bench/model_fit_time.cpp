// The time to fit every equivalent circuit, beside the time of the summary's
// pass over the points, for parts of 10^3 to 10^6 points (printed by
// bench/s2pz.sh). The fit works on the reduced band, so its time should not
// grow with the number of points.
//
//   model_fit_time [POINTS...]
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "impedance/impedance_summary.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Part {
    const char* name;
    std::complex<double> (*impedance)(double omega);
};

// An inductor with winding capacitance and a ferrite bead, with a little
// deterministic ripple so that the noise estimate has something to find.
std::complex<double> inductor(double w) {
    std::complex<double> winding(0.5, w * 1e-6);
    return winding / (1.0 + std::complex<double>(0.0, w * 0.2e-12) * winding);
}

std::complex<double> bead(double w) {
    std::complex<double> admittance(1.0 / 120.0, w * 0.6e-12 - 1.0 / (w * 1e-6));
    return 0.1 + 1.0 / admittance;
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {1000, 100000, 1000000};
    const Part parts[] = {{"1 uH inductor", inductor}, {"120 ohm bead", bead}};
    std::printf("%-16s %10s %16s %14s  %s\n", "part", "points", "summary pass", "finish+fit (ms)", "model");
    for (const Part& part : parts) {
        for (long count : counts) {
            s2p::SummaryState state;
            auto start = Clock::now();
            for (long i = 0; i < count; ++i) {
                double f = 1e5 * std::pow(1e4, static_cast<double>(i) / static_cast<double>(count - 1));
                std::complex<double> z = part.impedance(6.283185307179586 * f);
                double ripple = 1.0 + 1e-4 * std::sin(static_cast<double>(i) * 0.7);
                s2p::ElementPoint point;
                point.frequency = f;
                point.resistance = z.real() * ripple;
                point.reactance = z.imag() * ripple;
                s2p::addToSummary(state, point);
            }
            auto read = Clock::now();
            // The last points, the resonances and every model's fit.
            s2p::finishSummary(state);
            auto fitEnd = Clock::now();
            auto fitStart = read;
            const s2p::ModelChoice& choice = state.models;
            size_t bins = state.band.points().size();
            std::string model = choice.chosen >= 0 ? std::string(choice.best().model->circuit) : "none";
            std::printf("%-16s %10ld %13.1f ms %14.2f  %s (%zu bins)\n", part.name, count,
                        milliseconds(read - start), milliseconds(fitEnd - fitStart), model.c_str(), bins);
        }
    }
    return 0;
}
