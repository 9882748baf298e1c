// The impedance table: CSV (RFC 4180, CR LF line ends), a header row that
// names the units, then one row per point.
#pragma once

#include <string_view>

#include "impedance/element_impedance.h"
#include "impedance/model_fit.h"
#include "impedance/text_sink.h"

namespace s2p {

// The header row, with its line end. The last two columns hold R and X of
// the fitted `model` (null: none), named after it.
void writeTableHeader(TextSink& sink, const ModelFit* model = nullptr);

// One row: frequency (`frequencyText`, at most kHertzTextRoom characters),
// R, X, |Z|, phase, C, L, Q, Gamma real and imaginary, each as the
// shortest text that reads back to its double, then R and X of `model`
// there. A value that does not exist (not finite: R and X of an open
// point, C and L at 0 Hz, Q where R = 0, the model's without a model)
// leaves its cell empty; C is empty unless X < 0, L unless X > 0.
void writeTableRow(TextSink& sink, const ElementPoint& point, std::string_view frequencyText,
                   const ModelFit* model = nullptr);

}  // namespace s2p
