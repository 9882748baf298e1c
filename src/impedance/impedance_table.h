// The impedance table: CSV (RFC 4180, CR LF line ends), a header row that
// names the units, then one row per point.
#pragma once

#include <string_view>

#include "impedance/element_impedance.h"
#include "impedance/text_sink.h"

namespace s2p {

// The header row, with its line end.
void writeTableHeader(TextSink& sink);

// One row: frequency (`frequencyText`, at most kHertzTextRoom characters),
// R, X, |Z|, phase, C, L, Q, Gamma real and imaginary, each as the
// shortest text that reads back to its double. A value that does not
// exist (not finite: R and X of an open point, C and L at 0 Hz, Q where
// R = 0) leaves its cell empty; C is empty unless X < 0, L unless X > 0.
void writeTableRow(TextSink& sink, const ElementPoint& point, std::string_view frequencyText);

}  // namespace s2p
