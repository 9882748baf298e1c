// Limits a part is checked against, as typed: "Z@100MHz=120ohm±25%",
// "SRF>1GHz", "C@1kHz=100nF+-10%". A quantity at a frequency (Z, R, X, L,
// C, Q, read as the values of --at), SRF, the first resonance, or ESR, the
// R there; a
// comparison; a value with an SI prefix and the quantity's unit; for "="
// a tolerance, in percent of the value or in the unit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "impedance/impedance_summary.h"

namespace s2p {

// Resonance: SRF, the first resonance's frequency; ResonanceResistance:
// ESR, the R there when it is a series one.
enum class LimitQuantity { Magnitude, Resistance, Reactance, Inductance, Capacitance, Quality, Resonance, ResonanceResistance };
enum class LimitComparison { Equal, Below, Above, AtMost, AtLeast };

struct Limit {
    std::string text;  // as given
    LimitQuantity quantity = LimitQuantity::Magnitude;
    double frequency = 0.0;  // Hz; none for SRF and ESR
    LimitComparison comparison = LimitComparison::Equal;
    double value = 0.0;
    double tolerance = 0.0;  // for Equal: the half width, in the unit
};

// Whether the limit holds at a frequency of its own (not SRF or ESR).
inline bool isAtFrequency(LimitQuantity quantity) {
    return quantity != LimitQuantity::Resonance && quantity != LimitQuantity::ResonanceResistance;
}

// The limit of `text` (spaces ignored), or none with `problem` saying why.
std::optional<Limit> limitOfText(std::string_view text, std::string& problem);

enum class LimitVerdict { Pass, Fail, CannotCheck };

struct LimitResult {
    LimitVerdict verdict = LimitVerdict::CannotCheck;
    std::string measured;  // "|Z| 118.3 ohm", or why it cannot be checked
};

// Checks `limit` against a finished summary; `at` is the value at the
// limit's frequency (asked with askValuesAt), unused for SRF and ESR.
LimitResult checkLimit(const Limit& limit, const SummaryState& state, const ValueAt* at);

// "PASS", "FAIL" or "cannot check".
std::string_view verdictText(LimitVerdict verdict);

}  // namespace s2p
