// The impedance table: CSV (RFC 4180, CR LF line ends), a header row that
// names the units, then one row per point.
#pragma once

#include "impedance/element_impedance.h"
#include "impedance/text_sink.h"

namespace s2p {

// The header row, with its line end.
void writeTableHeader(TextSink& sink);

// One row: frequency, R, X, |Z|, phase, C, L, Q, Gamma real and imaginary,
// each as the shortest text that reads back to its double. C is empty
// unless X < 0, L empty unless X > 0.
void writeTableRow(TextSink& sink, const ElementPoint& point);

}  // namespace s2p
