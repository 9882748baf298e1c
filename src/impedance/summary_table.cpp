/*
 * Builds a CSV table as text, one cell at a time, with the header and the rows made by separate
 * functions. The two line up only because they add the same number of cells in the same order, so
 * a value that is missing or lost in noise still adds an empty cell. Inside the code NAN stands
 * for such a value, and addNumber turns it into the empty cell. The model columns come from the
 * whole model table, not from the model chosen for a row, which keeps them equal across files.
 */
#include "impedance/summary_table.h"

#include <cmath>
#include <string>

#include "impedance/value_text.h"

namespace s2p {

namespace {

// A cell quoted when it holds a comma, a quote or a line end.
void addCell(std::string& row, std::string_view cell) {
    // The comma depends on text already in the row, so the first cell of a row must not be empty
    // if the second is to be set apart from it.
    if (!row.empty() && row.back() != '\n') row += ',';  // a cell after another
    if (cell.find_first_of(",\"\r\n") == std::string_view::npos) {
        row += cell;
        return;
    }
    row += '"';
    for (char c : cell) {
        // A quote inside a quoted cell is doubled: a"b becomes "a""b".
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

// The comparison is strict and false for NaN, so a NaN value, or a zero with zero noise, counts as
// not resolved.
bool resolved(double value, double noise) { return std::fabs(value) > kResolvedSigmas * noise; }

double resolvedOr(double value, double noise) { return resolved(value, noise) ? value : NAN; }

// The shortest form may have an exponent: 100000000 gives "1e+08Hz", and so the column
// "Z_ohm@1e+08Hz".
std::string hertzName(double frequency) {
    char digits[32];
    char* end = shortestText(frequency, digits);
    return std::string(digits, end) + "Hz";
}

const char* unitOf(ElementKind kind) {
    switch (kind) {
        case ElementKind::Resistor: return "_ohm";
        case ElementKind::Inductor: return "_H";
        // Leaves the switch for the return below; a kind without a case of its own would get "_F"
        // too.
        case ElementKind::Capacitor: break;
    }
    return "_F";
}

// Every element name of the model table once, in the order of first use:
// one column each, so that a column means one element in every row.
std::vector<const ModelElement*> elementColumns() {
    std::vector<const ModelElement*> columns;
    for (const CircuitModel& model : circuitModels()) {
        for (size_t k = 0; k < model.count; ++k) {
            const ModelElement& element = model.elements[k];
            bool known = false;
            // Compares names, not addresses: models that use the same name share a column, and the
            // element met first supplies the unit in the header.
            for (const ModelElement* column : columns) known = known || column->name == element.name;
            if (!known) columns.push_back(&element);
        }
    }
    return columns;
}

// The chosen model's name, its rms error and its determined elements.
void addModel(std::string& row, const SummaryState& state) {
    // May be null when no model was chosen; each cell below is then still added, but empty.
    const ModelFit* fit = chosenModel(state);
    addCell(row, fit != nullptr ? fit->model->circuit : "");
    addNumber(row, fit != nullptr ? 100.0 * fit->rmsError : NAN);
    for (const ModelElement* column : elementColumns()) {
        double value = NAN;
        for (size_t k = 0; fit != nullptr && k < fit->model->count; ++k) {
            // Matched by name because an element's index in its model is not its column's index.
            // An undetermined element leaves NAN, although the fit holds a number for it.
            if (fit->model->elements[k].name == column->name && fit->determined[k]) value = fit->values[k];
        }
        addNumber(row, value);
    }
}

}  // namespace

std::string summaryTableHeader(const std::vector<double>& valuesAt, const std::vector<Limit>& limits) {
    std::string row;
    // These eight names belong to the first eight cells of summaryTableRow; change both together.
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
    addCell(row, "model");
    addCell(row, "model_error_pct");
    for (const ModelElement* column : elementColumns()) addCell(row, std::string(column->name) + unitOf(column->kind));
    // The limit's text goes in as it is; addCell quotes it when it holds a comma.
    for (const Limit& limit : limits) addCell(row, limit.text);
    row += "\r\n";
    return row;
}

// `told` must equal the number of frequencies given to the header, and `verdicts` must follow the
// order of its limits, since neither is checked here.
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
        // at(i) is reached only below both bounds, the number found and kKept. The three empty
        // cells keep later columns in place.
        if (i >= search.found() || i >= ResonanceSearch::kKept) {
            for (int cell = 0; cell < 3; ++cell) addCell(row, "");
            continue;
        }
        const Resonance& resonance = search.at(i);
        addNumber(row, resonance.frequency);
        addCell(row, resonance.series ? "series" : "parallel");
        // Only the resistance is tested against noise; frequency and kind are written for every
        // resonance that has columns.
        addNumber(row, resolvedOr(resonance.resistance, resonance.resistanceNoise));
    }
    const NoisyPoint& m = state.minimum;
    bool minimum = state.hasMinimum && state.points > 0;
    // The noise of both parts is combined as a root of squares: 0.03 and 0.04 ohm give 0.05 ohm,
    // and the magnitude must exceed kResolvedSigmas times that.
    addNumber(row, minimum ? resolvedOr(impedanceMagnitude(m.point), std::hypot(m.resistanceNoise, m.reactanceNoise))
                           : NAN);
    // Written even when the magnitude before it was not resolved.
    addNumber(row, minimum ? m.point.frequency : NAN);
    for (size_t asked = 0; asked < told; ++asked) {
        const ValueAt& at = valueAtAsked(state, asked);
        const NoisyPoint& v = at.value;
        // A frequency outside the band still takes its three cells, all empty.
        bool there = at.inBand && state.points > 0;
        addNumber(row, there ? resolvedOr(impedanceMagnitude(v.point), std::hypot(v.resistanceNoise, v.reactanceNoise))
                             : NAN);
        addNumber(row, there ? resolvedOr(v.point.resistance, v.resistanceNoise) : NAN);
        addNumber(row, there ? resolvedOr(v.point.reactance, v.reactanceNoise) : NAN);
    }
    addModel(row, state);
    for (const LimitResult& verdict : verdicts) addCell(row, verdictText(verdict.verdict));
    row += "\r\n";
    return row;
}

}  // namespace s2p
