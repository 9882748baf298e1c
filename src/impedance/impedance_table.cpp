#include "impedance/impedance_table.h"

#include <cmath>
#include <complex>
#include <string>

#include "impedance/value_text.h"

namespace s2p {

namespace {

constexpr std::string_view kHeader =
    "frequency (Hz),R (ohm),X (ohm),|Z| (ohm),phase of Z (deg),series C (F),series L (H),Q,"
    "Gamma real,Gamma imaginary";

// Twelve numbers of at most 32 characters, their commas and the line end.
constexpr size_t kLongestRow = 12 * 33 + 2;

char* field(char* at, double value) {
    at = shortestText(value, at);
    *at++ = ',';
    return at;
}

}  // namespace

void writeTableHeader(TextSink& sink, const ModelFit* model) {
    sink.append(kHeader);
    std::string name = model != nullptr ? std::string(model->model->circuit) : "no model";
    sink.append(",R of " + name + " (ohm),X of " + name + " (ohm)\r\n");
}

void writeTableRow(TextSink& sink, const ElementPoint& point, const ModelFit* model) {
    char* start = sink.reserve(kLongestRow);
    char* at = field(start, point.frequency);
    at = field(at, point.resistance);
    at = field(at, point.reactance);
    at = field(at, impedanceMagnitude(point));
    at = field(at, impedancePhaseDegrees(point));
    if (point.reactance < 0.0) at = shortestText(seriesCapacitance(point), at);
    *at++ = ',';
    if (point.reactance > 0.0) at = shortestText(seriesInductance(point), at);
    *at++ = ',';
    at = field(at, qualityFactor(point));
    at = field(at, point.gammaReal);
    at = shortestText(point.gammaImaginary, at);
    std::complex<double> z = model != nullptr ? modelImpedance(*model, point.frequency) : std::complex<double>(NAN, NAN);
    *at++ = ',';
    if (std::isfinite(z.real())) at = shortestText(z.real(), at);
    *at++ = ',';
    if (std::isfinite(z.imag())) at = shortestText(z.imag(), at);
    *at++ = '\r';
    *at++ = '\n';
    sink.commit(at);
}

}  // namespace s2p
