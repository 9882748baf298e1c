// Picture-field number formatting: lays doubles out in fixed-width fields
// described by a picture text such as " ##.#########", into a caller's
// buffer. Integer arithmetic only; no allocation per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/decimal_form.h"

namespace s2p {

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
        // finite value that fits takes the short plain layout, plainWidth
        // characters wide.
        bool plainFixed = false;
        size_t plainWidth = 0;
        size_t behindBegin = 0;
        size_t behindSize = 0;
        int32_t next = kUsedUp;
        // The most characters layOutPictured writes for this item.
        size_t room = 0;
    };

    // No field text is longer, and a literal run is cut to this size.
    static constexpr size_t kFieldRoom = 2048;
    // The largest `room` of any item of any picture.
    static constexpr size_t kWidestItem = 3 * kFieldRoom;

    // The empty picture: each value in the empty field, no literal text.
    ParsedPicture();
    explicit ParsedPicture(std::string_view picture);

    // Reads `picture` in place of the current one, reusing the storage.
    void assign(std::string_view picture);

    // Item `index`: 0, or an item's `next` other than kUsedUp. There is
    // always an item 0.
    const Item& item(int32_t index) const { return items_[static_cast<size_t>(index)]; }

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
};

// Lays out `value` in the field of item `index` of `picture` (item 0 for
// kUsedUp), with the literal text in front of and behind the field, at
// `out`, which has room for that item's `room` characters. Returns the end
// of what it wrote; `index` becomes the item of the following value. Never
// fails: a value that does not fit its field shows as such in the text.
char* layOutPictured(const ParsedPicture& picture, int32_t& index, double value, char* out);

}  // namespace s2p
