/*
 * Writes the impedance as CSV text into a TextSink: the header first, then one row per call. A row
 * is built in place, in room reserved from the sink for the longest row, and handed over by one
 * commit at the end. Both functions need the same `model`, or the last two headings name another
 * circuit than the one the rows hold.
 */
#include "impedance/impedance_table.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>

#include "impedance/frequency_text.h"
#include "impedance/value_text.h"

namespace s2p {

namespace {

constexpr std::string_view kHeader =
    "frequency (Hz),R (ohm),X (ohm),|Z| (ohm),phase of Z (deg),series C (F),series L (H),Q,"
    "Gamma real,Gamma imaginary";

// The frequency, eleven numbers of at most 32 characters, their commas and
// the line end.
constexpr size_t kLongestRow = kHertzTextRoom + 11 * 33 + 2;

// A number, or nothing where it does not exist (not finite).
char* cell(char* at, double value) { return std::isfinite(value) ? shortestText(value, at) : at; }

// The comma follows even an empty cell, so later values keep their columns.
char* field(char* at, double value) {
    at = cell(at, value);
    *at++ = ',';
    return at;
}

}  // namespace

void writeTableHeader(TextSink& sink, const ModelFit* model) {
    sink.append(kHeader);
    std::string name = model != nullptr ? std::string(model->model->circuit) : "no model";
    sink.append(",R of " + name + " (ohm),X of " + name + " (ohm)\r\n");
}

void writeTableRow(TextSink& sink, const ElementPoint& point, std::string_view frequencyText,
                   const ModelFit* model) {
    char* start = sink.reserve(kLongestRow);
    char* at = std::copy(frequencyText.begin(), frequencyText.end(), start);
    *at++ = ',';
    // Without a finite impedance, Gamma alone has a value.
    bool finite = std::isfinite(point.resistance) && std::isfinite(point.reactance);
    at = field(at, finite ? point.resistance : NAN);
    at = field(at, finite ? point.reactance : NAN);
    at = field(at, finite ? impedanceMagnitude(point) : NAN);
    at = field(at, finite ? impedancePhaseDegrees(point) : NAN);
    // The commas of C and L stand outside the conditions: at X = 0 both cells stay empty and the
    // columns still line up.
    if (finite && point.reactance < 0.0) at = cell(at, seriesCapacitance(point));
    *at++ = ',';
    if (finite && point.reactance > 0.0) at = cell(at, seriesInductance(point));
    *at++ = ',';
    at = field(at, finite ? qualityFactor(point) : NAN);
    at = field(at, point.gammaReal);
    at = field(at, point.gammaImaginary);
    // The model needs only the frequency, so its cells can be filled where the point's own R and X
    // are missing.
    std::complex<double> z = model != nullptr ? modelImpedance(*model, point.frequency) : std::complex<double>(NAN, NAN);
    at = field(at, z.real());
    at = cell(at, z.imag());
    *at++ = '\r';
    *at++ = '\n';
    sink.commit(at);
}

}  // namespace s2p
