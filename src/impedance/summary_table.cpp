#include "impedance/summary_table.h"

#include <cmath>

#include "impedance/value_text.h"

namespace s2p {

namespace {

// A cell quoted when it holds a comma, a quote or a line end.
void addCell(std::string& row, std::string_view cell) {
    if (!row.empty() && row.back() != '\n') row += ',';  // a cell after another
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += cell;
        return;
    }
    row += '"';
    for (char c : cell) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

void addNumber(std::string& row, double value) {
    if (!std::isfinite(value)) return addCell(row, "");
    char digits[32];
    char* end = shortestText(value, digits);
    addCell(row, std::string_view(digits, static_cast<size_t>(end - digits)));
}

bool resolved(double value, double noise) { return std::fabs(value) > kResolvedSigmas * noise; }

double resolvedOr(double value, double noise) { return resolved(value, noise) ? value : NAN; }

std::string hertzName(double frequency) {
    char digits[32];
    char* end = shortestText(frequency, digits);
    return std::string(digits, end) + "Hz";
}

}  // namespace

std::string summaryTableHeader(const std::vector<double>& valuesAt, const std::vector<Limit>& limits) {
    std::string row;
    for (const char* name : {"file", "points", "from_Hz", "to_Hz", "low_end", "low_end_R_ohm", "low_end_C_F",
                             "low_end_L_H"}) {
        addCell(row, name);
    }
    for (size_t i = 1; i <= kTableResonances; ++i) {
        std::string n = std::to_string(i);
        addCell(row, "resonance" + n + "_Hz");
        addCell(row, "resonance" + n + "_kind");
        addCell(row, "resonance" + n + "_R_ohm");
    }
    addCell(row, "min_Z_ohm");
    addCell(row, "min_Z_Hz");
    for (double frequency : valuesAt) {
        for (const char* name : {"Z_ohm@", "R_ohm@", "X_ohm@"}) addCell(row, name + hertzName(frequency));
    }
    for (const Limit& limit : limits) addCell(row, limit.text);
    row += "\r\n";
    return row;
}

std::string summaryTableRow(const SummaryState& state, std::string_view fileName, size_t told,
                            const std::vector<LimitResult>& verdicts) {
    std::string row;
    addCell(row, fileName);
    addCell(row, std::to_string(state.points));
    addNumber(row, state.points > 0 ? state.first.frequency : NAN);
    addNumber(row, state.points > 0 ? state.last.frequency : NAN);
    LowEndReading low = lowEndReading(state);
    addCell(row, low.kind);
    addNumber(row, low.resistance);
    addNumber(row, low.capacitance);
    addNumber(row, low.inductance);
    const ResonanceSearch& search = state.resonances;
    for (size_t i = 0; i < kTableResonances; ++i) {
        if (i >= search.found() || i >= ResonanceSearch::kKept) {
            for (int cell = 0; cell < 3; ++cell) addCell(row, "");
            continue;
        }
        const Resonance& resonance = search.at(i);
        addNumber(row, resonance.frequency);
        addCell(row, resonance.series ? "series" : "parallel");
        addNumber(row, resolvedOr(resonance.resistance, resonance.resistanceNoise));
    }
    const NoisyPoint& m = state.minimum;
    bool minimum = state.hasMinimum && state.points > 0;
    addNumber(row, minimum ? resolvedOr(impedanceMagnitude(m.point), std::hypot(m.resistanceNoise, m.reactanceNoise))
                           : NAN);
    addNumber(row, minimum ? m.point.frequency : NAN);
    for (size_t asked = 0; asked < told; ++asked) {
        const ValueAt& at = valueAtAsked(state, asked);
        const NoisyPoint& v = at.value;
        bool there = at.inBand && state.points > 0;
        addNumber(row, there ? resolvedOr(impedanceMagnitude(v.point), std::hypot(v.resistanceNoise, v.reactanceNoise))
                             : NAN);
        addNumber(row, there ? resolvedOr(v.point.resistance, v.resistanceNoise) : NAN);
        addNumber(row, there ? resolvedOr(v.point.reactance, v.reactanceNoise) : NAN);
    }
    for (const LimitResult& verdict : verdicts) addCell(row, verdictText(verdict.verdict));
    row += "\r\n";
    return row;
}

}  // namespace s2p
