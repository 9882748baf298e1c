/*
 * Reads a typed limit into a Limit and judges a finished summary against it. limitOfText drops the
 * blanks, then consumes the text from left to right: quantity, frequency, comparison, value and
 * tolerance, stopping at the first part that does not fit. checkLimit takes its number either from
 * the first resonance or from the value at the limit's frequency, which checkAt first holds
 * against its noise. A quantity that is missing or lost in noise thus ends as CannotCheck rather
 * than Fail. Nothing is kept between calls.
 */
#include "impedance/limit_check.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "impedance/value_text.h"

namespace s2p {

namespace {

// `text` is compared byte for byte with what follows the number, so case counts: "m" is 1e-3 and
// "M" is 1e6.
struct Prefix {
    std::string_view text;
    double factor;
};

// Either micro sign (in UTF-8, or the byte of the Windows code page in
// which a command line may arrive there), "u" as the values are written,
// and the other SI prefixes.
constexpr Prefix kPrefixes[] = {{"y", 1e-24}, {"z", 1e-21}, {"a", 1e-18}, {"f", 1e-15}, {"p", 1e-12},
                                {"n", 1e-9},  {"u", 1e-6},  {"\xC2\xB5", 1e-6}, {"\xCE\xBC", 1e-6}, {"\xB5", 1e-6},
                                {"m", 1e-3},  {"k", 1e3},   {"M", 1e6},   {"G", 1e9},   {"T", 1e12},
                                {"P", 1e15},  {"E", 1e18}};

constexpr std::string_view kPlusMinus = "\xC2\xB1";
constexpr std::string_view kCodePagePlusMinus = "\xB1";

// The units a value of `quantity` may end with, apart by spaces.
bool isUnitOf(LimitQuantity quantity, std::string_view unit) {
    switch (quantity) {
        case LimitQuantity::Magnitude:
        case LimitQuantity::Resistance:
        case LimitQuantity::Reactance:
        case LimitQuantity::ResonanceResistance:
            return unit == "ohm" || unit == "Ohm" || unit == "\xCE\xA9" || unit == "\xE2\x84\xA6";
        case LimitQuantity::Inductance: return unit == "H";
        case LimitQuantity::Capacitance: return unit == "F";
        // Q is a bare number that only a prefix may follow: "2k" reads as 2000, "2ohm" is refused.
        case LimitQuantity::Quality: return false;
        case LimitQuantity::Resonance: return unit == "Hz";
    }
    return false;
}

// A number, an optional prefix and an optional unit of `quantity`.
std::optional<double> valueOfText(std::string_view text, LimitQuantity quantity) {
    if (quantity == LimitQuantity::Resonance) return frequencyOfText(text);
    double number = 0.0;
    std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars takes no leading plus sign, reports a number beyond the range of double as an
    // error, and reads "inf" and "nan" as numbers, which is why the finite test is needed.
    if (read.ec != std::errc() || read.ptr == text.data() || !std::isfinite(number)) return std::nullopt;
    std::string_view rest = text.substr(static_cast<size_t>(read.ptr - text.data()));
    if (rest.empty() || isUnitOf(quantity, rest)) return number;
    // A prefix counts only when nothing or a fitting unit follows it. For C, "100nF" gives 100,
    // then "n" leaves "F", so the value is 1e-7; "100nH" matches "n" too, but its unit does not
    // fit and the search ends with none.
    for (const Prefix& prefix : kPrefixes) {
        if (rest.substr(0, prefix.text.size()) != prefix.text) continue;
        std::string_view unit = rest.substr(prefix.text.size());
        if (unit.empty() || isUnitOf(quantity, unit)) return number * prefix.factor;
    }
    return std::nullopt;
}

// The match is exact and keeps case: "z" or an empty text gives none.
std::optional<LimitQuantity> quantityOfText(std::string_view text) {
    if (text == "Z" || text == "|Z|") return LimitQuantity::Magnitude;
    if (text == "R") return LimitQuantity::Resistance;
    if (text == "X") return LimitQuantity::Reactance;
    if (text == "L") return LimitQuantity::Inductance;
    if (text == "C") return LimitQuantity::Capacitance;
    if (text == "Q") return LimitQuantity::Quality;
    if (text == "SRF") return LimitQuantity::Resonance;
    if (text == "ESR") return LimitQuantity::ResonanceResistance;
    return std::nullopt;
}

// The comparison at the start of `text`, and its length.
size_t comparisonOfText(std::string_view text, LimitComparison& comparison) {
    // The signs of two characters are tried first; otherwise "<=" would be taken for "<" and its
    // "=" left in front of the value. Each return sets `comparison` and then yields the length
    // through the comma operator; 0 leaves `comparison` as it was.
    if (text.substr(0, 2) == "<=") return comparison = LimitComparison::AtMost, 2;
    if (text.substr(0, 2) == ">=") return comparison = LimitComparison::AtLeast, 2;
    if (text.substr(0, 1) == "<") return comparison = LimitComparison::Below, 1;
    if (text.substr(0, 1) == ">") return comparison = LimitComparison::Above, 1;
    if (text.substr(0, 1) == "=") return comparison = LimitComparison::Equal, 1;
    return 0;
}

// The half width of "25%" or "10ohm" about `nominal`.
std::optional<double> toleranceOfText(std::string_view text, LimitQuantity quantity, double nominal) {
    // Percent works for each quantity, SRF included, and is turned into the unit at once: 25% of
    // 120 ohm is a half width of 30 ohm. The size of `nominal` is used so that a negative X also
    // gets a positive width.
    if (!text.empty() && text.back() == '%') {
        double percent = 0.0;
        std::string_view number = text.substr(0, text.size() - 1);
        std::from_chars_result read = std::from_chars(number.data(), number.data() + number.size(), percent);
        // The number must reach right up to the percent sign, so "10ohm%" is refused. The negated
        // comparison turns away NaN as well as negative numbers.
        if (read.ec != std::errc() || read.ptr != number.data() + number.size() || !(percent >= 0.0)) return std::nullopt;
        return std::fabs(nominal) * percent / 100.0;
    }
    std::optional<double> width = valueOfText(text, quantity);
    if (!width || !(*width >= 0.0)) return std::nullopt;
    return width;
}

// The comparison is strict: a value of exactly 0 is not resolved even when its noise is 0, and
// neither is NaN. With a noise of 0.1 ohm, a value must exceed 0.3 ohm in size.
bool resolved(double value, double noise) { return std::fabs(value) > kResolvedSigmas * noise; }

// For Equal both ends of the range pass: 120 with a tolerance of 30 takes 90 to 150.
bool holds(const Limit& limit, double measured) {
    switch (limit.comparison) {
        case LimitComparison::Equal: return std::fabs(measured - limit.value) <= limit.tolerance;
        case LimitComparison::Below: return measured < limit.value;
        case LimitComparison::Above: return measured > limit.value;
        case LimitComparison::AtMost: return measured <= limit.value;
        case LimitComparison::AtLeast: return measured >= limit.value;
    }
    return false;
}

// The verdict comes from `measured` itself and not from the text, whose rounding can make a value
// that just fails look equal to its limit. An empty `unit`, as for Q, gives four digits without a
// prefix.
LimitResult judged(const Limit& limit, double measured, std::string_view name, std::string_view unit) {
    std::string text(name);
    text += ' ';
    text += unit.empty() ? significantText(measured, 4) : engineeringText(measured, unit);
    return {holds(limit, measured) ? LimitVerdict::Pass : LimitVerdict::Fail, text};
}

LimitResult cannotCheck(std::string why) { return {LimitVerdict::CannotCheck, std::move(why)}; }

// Judges one quantity at one frequency, testing the noise of just those parts the quantity is made
// from: X for L and C, both R and X for Q.
LimitResult checkAt(const Limit& limit, const NoisyPoint& v) {
    const ElementPoint& p = v.point;
    bool resistive = resolved(p.resistance, v.resistanceNoise);
    bool reactive = resolved(p.reactance, v.reactanceNoise);
    switch (limit.quantity) {
        case LimitQuantity::Magnitude:
            // The noise of |Z| is taken as the root of the summed squares of both parts: with 0.3
            // ohm on R and 0.4 ohm on X it is 0.5 ohm, so |Z| has to exceed 1.5 ohm.
            if (!resolved(impedanceMagnitude(p), std::hypot(v.resistanceNoise, v.reactanceNoise))) {
                return cannotCheck("|Z| not resolved");
            }
            return judged(limit, impedanceMagnitude(p), "|Z|", "ohm");
        case LimitQuantity::Resistance:
            if (!resistive) return cannotCheck("R not resolved");
            return judged(limit, p.resistance, "R", "ohm");
        case LimitQuantity::Reactance:
            if (!reactive) return cannotCheck("X not resolved");
            return judged(limit, p.reactance, "X", "ohm");
        case LimitQuantity::Inductance:
            if (!reactive) return cannotCheck("X not resolved");
            // A resolved X is not 0, so its sign alone decides: below 0 there is no series L to
            // compare, above 0 no series C.
            if (p.reactance < 0) return cannotCheck("capacitive there, X " + engineeringText(p.reactance, "ohm"));
            return judged(limit, seriesInductance(p), "L", "H");
        case LimitQuantity::Capacitance:
            if (!reactive) return cannotCheck("X not resolved");
            if (p.reactance > 0) return cannotCheck("inductive there, X " + engineeringText(p.reactance, "ohm"));
            return judged(limit, seriesCapacitance(p), "C", "F");
        case LimitQuantity::Quality:
            // Q divides by R, so an R lost in noise or below 0 would give a number without
            // meaning.
            if (!reactive || !resistive || !(p.resistance > 0)) return cannotCheck("Q not resolved");
            return judged(limit, qualityFactor(p), "Q", "");
        // checkLimit answers these two itself before it comes here.
        case LimitQuantity::Resonance:
        case LimitQuantity::ResonanceResistance: break;
    }
    return cannotCheck("no value");
}

}  // namespace

// Traced on "Z@100MHz=120ohm+-25%": "Z" ends at the "@", "100MHz" ends at the "=", the value is
// the 120 ohm before "+-", and 25% of it makes the tolerance 30 ohm. On failure `problem` names
// the part that was expected; on success it is left untouched.
std::optional<Limit> limitOfText(std::string_view given, std::string& problem) {
    Limit limit;
    limit.text = given;
    std::string text;
    for (char c : given) {
        if (c != ' ' && c != '\t') text += c;
    }
    std::string_view rest = text;
    size_t quantityEnd = rest.find_first_of("@<>=");
    std::optional<LimitQuantity> quantity = quantityOfText(rest.substr(0, quantityEnd));
    // Without any of the four signs the whole text is tried as the quantity, so the second test is
    // needed to refuse a lone "Z". Past it, `rest` starts with the sign found and front() has a
    // character to read.
    if (!quantity || quantityEnd == std::string_view::npos) {
        problem = "a quantity Z, R, X, L, C, Q, SRF or ESR first";
        return std::nullopt;
    }
    limit.quantity = *quantity;
    rest.remove_prefix(quantityEnd);
    bool atFrequency = isAtFrequency(limit.quantity);
    // Refuses both mismatches at once: a quantity that needs a frequency but has none, and SRF or
    // ESR with one.
    if (atFrequency != (rest.front() == '@')) {
        problem = atFrequency ? "'@FREQUENCY' after the quantity" : "no '@' after SRF or ESR";
        return std::nullopt;
    }
    if (atFrequency) {
        size_t end = rest.find_first_of("<>=");
        // The count is one less than `end` because the "@" is skipped. When no comparison follows,
        // the frequency runs to the end and `rest` becomes empty, which the comparison step then
        // reports.
        std::optional<double> hertz = frequencyOfText(rest.substr(1, end == std::string_view::npos ? end : end - 1));
        if (!hertz) {
            problem = "a frequency such as 100MHz after '@'";
            return std::nullopt;
        }
        limit.frequency = *hertz;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    }
    size_t comparisonLength = comparisonOfText(rest, limit.comparison);
    if (comparisonLength == 0) {
        problem = "a comparison =, <, >, <= or >=";
        return std::nullopt;
    }
    rest.remove_prefix(comparisonLength);
    size_t mark = std::string_view::npos, markLength = 0;
    // The UTF-8 sign must be searched before the single byte, which is also its second byte; the
    // other way round, the first byte would stay attached to the value and spoil its unit.
    for (std::string_view sign : {kPlusMinus, kCodePagePlusMinus, std::string_view("+-")}) {
        mark = rest.find(sign);
        markLength = sign.size();
        if (mark != std::string_view::npos) break;
    }
    std::optional<double> value = valueOfText(rest.substr(0, mark), limit.quantity);
    if (!value) {
        problem = "a value with its unit such as 120ohm, 100nF, 1uH, 50 or 1GHz";
        return std::nullopt;
    }
    limit.value = *value;
    bool equal = limit.comparison == LimitComparison::Equal;
    // "=" and a tolerance go together: "R@1MHz=50" and "R@1MHz<50+-5" are both refused.
    if (equal != (mark != std::string_view::npos)) {
        problem = equal ? "a tolerance after '=', such as ±10% or +-5ohm" : "a tolerance only after '='";
        return std::nullopt;
    }
    if (equal) {
        std::optional<double> tolerance = toleranceOfText(rest.substr(mark + markLength), limit.quantity, limit.value);
        if (!tolerance) {
            problem = "a tolerance such as ±10% or +-5ohm";
            return std::nullopt;
        }
        limit.tolerance = *tolerance;
    }
    return limit;
}

// SRF takes the first resonance of either kind, while ESR also needs it to be series and its R
// resolved. For both, `at` may be null, as it is not looked at.
LimitResult checkLimit(const Limit& limit, const SummaryState& state, const ValueAt* at) {
    if (limit.quantity == LimitQuantity::Resonance) {
        const Resonance* first = firstResonance(state);
        if (first == nullptr) return cannotCheck("no resonance in the band");
        return judged(limit, first->frequency, "SRF", "Hz");
    }
    if (limit.quantity == LimitQuantity::ResonanceResistance) {
        // The R the summary gives at the first resonance, fitted over its
        // points; a parallel one (an inductor's) has no ESR.
        const Resonance* first = firstResonance(state);
        if (first == nullptr) return cannotCheck("no resonance in the band");
        if (!first->series) return cannotCheck("the first resonance is parallel");
        if (!resolved(first->resistance, first->resistanceNoise)) return cannotCheck("ESR not resolved");
        return judged(limit, first->resistance, "ESR", "ohm");
    }
    // A summary without points, a null `at` and a frequency out of the band share one answer; the
    // null test has to come before `at` is read.
    if (state.points == 0 || at == nullptr || !at->inBand) {
        return cannotCheck(engineeringText(limit.frequency, "Hz") + " is outside the band");
    }
    return checkAt(limit, at->value);
}

// CannotCheck leaves the switch for the last return, so a value outside the enum would read
// "cannot check" too, never as a pass.
std::string_view verdictText(LimitVerdict verdict) {
    switch (verdict) {
        case LimitVerdict::Pass: return "PASS";
        case LimitVerdict::Fail: return "FAIL";
        case LimitVerdict::CannotCheck: break;
    }
    return "cannot check";
}

}  // namespace s2p
