// The table across files of --summary-csv: one CSV row per input, the
// values of its summary in the shortest decimal that reads back exactly,
// an empty cell where a value does not exist or is not resolved. Rows end
// in CR LF, as the impedance table's do.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "impedance/impedance_summary.h"
#include "impedance/limit_check.h"

namespace s2p {

// Resonances with columns of their own; later ones are left out.
inline constexpr size_t kTableResonances = 3;

// The header: the fixed columns, three for each frequency of `valuesAt`
// and one, named by its text, for each limit.
std::string summaryTableHeader(const std::vector<double>& valuesAt, const std::vector<Limit>& limits);

// The row of one finished summary; its first `told` asked frequencies are
// those of the header.
std::string summaryTableRow(const SummaryState& state, std::string_view fileName, size_t told,
                            const std::vector<LimitResult>& verdicts);

}  // namespace s2p
