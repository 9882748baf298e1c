// Picture-field number formatting: lays doubles out in fixed-width fields
// described by a picture text such as " ##.#########", writing each piece
// through a channel. Integer arithmetic only; no allocation per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace s2p {

// Flags of formatPictured.
inline constexpr uint32_t kItemLineEnd = 1;            // CR LF after the value
inline constexpr uint32_t kItemLastItem = 0x80000000u; // picture released after it

enum class SpecialKind : uint8_t { None, Inf, Ind, Nan };

// The magnitude is digits x 10^exponent.
struct DecimalForm {
    uint64_t digits = 0;
    int32_t exponent = 0;
    bool negative = false;
    SpecialKind special = SpecialKind::None;
};

// The 16-significant-digit decimal form of a double, built by the
// doubling/halving loop (not a correctly rounded conversion).
DecimalForm decimalFormOf(double value);

// Rounds m to k fewer digits, halves away from zero; m itself for k <= 0.
uint64_t roundDecimal(uint64_t m, int k);

// The field text that formatPictured writes for `value` in a field of
// `intPositions` "#", a point and `decimals` "#" (such as ##.#########),
// for the common case of a finite value that fits a field of at most nine
// positions and nine places: intPositions + decimals + 1 characters at
// `out`. False, with nothing written, leaves the value to formatPictured.
bool plainFixedFieldText(double value, int32_t intPositions, int32_t decimals, char* out,
                         size_t& length);

// Starts a sequence with its own copy of the picture.
void beginPictured(std::string_view picture);

// Lays out one value of the sequence on channel `channel`.
void formatPictured(int32_t channel, double value, uint32_t flags);

// Writes pending literal text (only when no value was laid out) and
// releases the picture.
void endPictured(int32_t channel);

}  // namespace s2p
