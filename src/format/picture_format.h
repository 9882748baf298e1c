// Picture-field number formatting: lays doubles out in fixed-width fields
// described by a picture text such as " ##.#########", writing each piece
// through a channel. Integer arithmetic only; no allocation per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/decimal_form.h"

namespace s2p {

// Flags of formatPictured.
inline constexpr uint32_t kItemLineEnd = 1;            // CR LF after the value
inline constexpr uint32_t kItemLastItem = 0x80000000u; // picture released after it

// One number field of a picture, as read from characters such as
// "##.#########" (2 positions, a point, 9 decimals). A parsed picture's
// fields are already cut to the widest field, 2036 positions.
struct FieldSpec {
    int32_t intPositions = 0;
    bool hasPoint = false;
    int32_t decimals = 0;
    bool thousands = false;
    bool currency = false;
    char fill = ' ';
    bool leadSign = false;
    bool plusSign = false;
    bool trailSign = false;
    int32_t carets = 0;
    bool freeForm = false;
};

// A picture read once into what each value of a sequence writes: the
// literal text in front of its field, the field and the literal text behind
// it. Laying values out from it reads no picture character again.
class ParsedPicture {
public:
    // What one value takes from the picture. `next` is the item of the
    // following value, or kUsedUp when the picture starts again from item 0.
    struct Item {
        static constexpr int32_t kUsedUp = -1;
        size_t frontBegin = 0;
        size_t frontSize = 0;
        FieldSpec field;
        // The field's layout needs only digit positions and a point, so a
        // finite value that fits takes the short plain layout.
        bool plainFixed = false;
        size_t behindBegin = 0;
        size_t behindSize = 0;
        int32_t next = kUsedUp;
    };

    // The empty picture: each value in the empty field, no literal text.
    ParsedPicture();
    explicit ParsedPicture(std::string_view picture);

    // Reads `picture` in place of the current one, reusing the storage.
    void assign(std::string_view picture);

    // Item `index`: 0, or an item's `next` other than kUsedUp. There is
    // always an item 0.
    const Item& item(int32_t index) const { return items_[static_cast<size_t>(index)]; }

    // Every item has a plain field and at most kShortLiteral characters of
    // literal text on either side, as the output file's pictures do.
    static constexpr size_t kShortLiteral = 2;
    bool plainItems() const { return plainItems_; }

    // The literal text in front of and behind the field of an item of this picture.
    std::string_view front(const Item& item) const {
        return {literals_.data() + item.frontBegin, item.frontSize};
    }
    std::string_view behind(const Item& item) const {
        return {literals_.data() + item.behindBegin, item.behindSize};
    }

private:
    std::string literals_;  // the literal runs, "_" escapes resolved
    std::vector<Item> items_;
    bool plainItems_ = false;
};

// The field text that formatPictured writes for `value` in a field of
// `intPositions` "#", a point and `decimals` "#" (such as ##.#########),
// for the common case of a finite value that fits a field of at most nine
// positions and nine places: intPositions + decimals + 1 characters at
// `out`. False, with nothing written, leaves the value to formatPictured.
bool plainFixedFieldText(double value, int32_t intPositions, int32_t decimals, char* out,
                         size_t& length);

// Starts a sequence with its own copy of the picture.
void beginPictured(std::string_view picture);

// Starts a sequence with a picture parsed earlier, which must stay alive
// and unchanged until the sequence ends (its last item or endPictured).
void beginPictured(const ParsedPicture& picture);

// Lays out one value of the sequence on channel `channel`.
void formatPictured(int32_t channel, double value, uint32_t flags);

// Writes pending literal text (only when no value was laid out) and
// releases the picture.
void endPictured(int32_t channel);

// One whole line in one write: `prefix`, then `values` laid out with
// `picture` as one sequence whose last value ends the line. The bytes are
// those of writeText(channel, prefix, 0), beginPictured, formatPictured for
// each value (the last with kItemLastItem | kItemLineEnd) and endPictured;
// like them it leaves no picture behind. Without values it writes what
// beginPictured and endPictured alone would, and no line end.
void writePicturedLine(int32_t channel, std::string_view prefix, const ParsedPicture& picture,
                       std::span<const double> values);

}  // namespace s2p
