#include "format/picture_format.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace s2p {

namespace {

// Literal runs are cut to this size, and no field text is longer.
constexpr size_t kBufferSize = ParsedPicture::kFieldRoom;
// The plain layout takes at most this many integer positions and places:
// the scaled value then fits 64 bits.
constexpr int32_t kPlainPositions = 9;
// Widest field: integer positions, plus point and decimals.
constexpr int32_t kMaxFieldSize = 2036;

// ---------------------------------------------------------------------------
// Reading the picture

// A read position in a picture text; `remaining` counts the characters from
// `position` to the end (of a longer text only the first INT32_MAX).
struct PictureCursor {
    explicit PictureCursor(std::string_view picture)
        : text(picture.data()),
          remaining(picture.size() > INT32_MAX ? INT32_MAX : static_cast<int32_t>(picture.size())) {}

    const char* here() const { return text + position; }
    void consume(int32_t count) {
        position += static_cast<size_t>(count);
        remaining -= count;
    }

    const char* text;
    size_t position = 0;
    int32_t remaining;
};

// Whether a field begins at p; `left` characters remain from p on.
bool startsField(const char* p, int32_t left) {
    switch (p[0]) {
        case '#':
        case '!':
        case '&':
        case '\\':
            return true;
        case '*':
            return left >= 2 && p[1] == '*';
        case '$':
            return left >= 2 && p[1] == '$';
        case '.':
            return left >= 2 && p[1] == '#';
        case '+':
            if (left >= 2 && p[1] == '#') return true;
            return left >= 3 && ((p[1] == '$' && p[2] == '$') || (p[1] == '*' && p[2] == '*') ||
                                 (p[1] == '.' && p[2] == '#'));
        default:
            return false;
    }
}

// Appends the literal text up to the next field start or the picture's
// end, at most kBufferSize characters, to `literals`; returns its length.
size_t scanLiteral(PictureCursor& cursor, std::string& literals) {
    size_t count = 0;
    while (cursor.remaining > 0 && count < kBufferSize) {
        const char* p = cursor.here();
        if (startsField(p, cursor.remaining)) break;
        if (p[0] == '_' && cursor.remaining >= 2) {
            literals.push_back(p[1]);  // "_" makes the next character literal
            cursor.consume(2);
        } else {
            literals.push_back(p[0]);
            cursor.consume(1);
        }
        ++count;
    }
    return count;
}

enum class Accept { No, Yes, YesAndEnd };

// One character of a field: whether it belongs to the field, and its effect.
Accept acceptFieldChar(FieldSpec& f, char c, char previous) {
    bool beforeDigits = f.intPositions == 0 && !f.hasPoint;
    switch (c) {
        case '#':
            if (f.carets != 0) return Accept::No;
            ++(f.hasPoint ? f.decimals : f.intPositions);
            return Accept::Yes;
        case '.':
            if (f.hasPoint || f.carets != 0) return Accept::No;
            f.hasPoint = true;
            return Accept::Yes;
        case ',':
            if (f.hasPoint || f.carets != 0) return Accept::No;
            f.thousands = true;
            ++f.intPositions;
            return Accept::Yes;
        case '*':
            if (beforeDigits) {
                f.intPositions = 1;
                f.fill = '*';
                return Accept::Yes;
            }
            if (f.intPositions == 1 && previous == '*') {
                f.intPositions = 2;
                return Accept::Yes;
            }
            return Accept::No;
        case '$':
            if (previous == '*') {
                f.currency = true;
                return Accept::Yes;
            }
            if (!beforeDigits) return Accept::No;
            // "$$": the second "$" is a digit position.
            f.intPositions = f.currency ? 1 : 0;
            f.currency = true;
            return Accept::Yes;
        case '+':
        case '-':
            if (f.leadSign) return Accept::No;
            if (c == '+' && beforeDigits) {
                f.leadSign = true;
                f.plusSign = true;
                return Accept::Yes;
            }
            if (beforeDigits || (f.carets != 0 && f.carets < 3)) return Accept::No;
            f.trailSign = true;
            if (c == '+') f.plusSign = true;
            return Accept::YesAndEnd;
        case '^':
            if (f.carets > 4) return Accept::No;
            ++f.carets;
            return Accept::Yes;
        case '&':
            if (f.leadSign || !beforeDigits) return Accept::No;
            f.freeForm = true;
            return Accept::YesAndEnd;
        default:
            return Accept::No;
    }
}

// Number of "#" characters from p on, at most `left`.
int32_t hashRun(const char* p, int32_t left) {
    int32_t run = 0;
    while (run < left && p[run] == '#') ++run;
    return run;
}

FieldSpec parseField(PictureCursor& cursor) {
    FieldSpec field;
    char previous = '\0';
    while (cursor.remaining > 0) {
        const char* p = cursor.here();
        if (p[0] == '#' && field.carets == 0) {
            // Digit positions make up most of a field: take them as a run.
            int32_t run = hashRun(p, cursor.remaining);
            (field.hasPoint ? field.decimals : field.intPositions) += run;
            cursor.consume(run);
            previous = '#';
            continue;
        }
        Accept accept = acceptFieldChar(field, p[0], previous);
        if (accept == Accept::No) break;
        cursor.consume(1);
        previous = p[0];
        if (accept == Accept::YesAndEnd) break;
    }
    return field;
}

// Cuts a field wider than kMaxFieldSize: decimals go first.
void cutToSize(FieldSpec& f) {
    int64_t size = int64_t{f.intPositions} + (f.hasPoint ? 1 + int64_t{f.decimals} : 0);
    if (size <= kMaxFieldSize) return;
    if (f.intPositions <= kMaxFieldSize - 1) {
        f.decimals = kMaxFieldSize - 1 - f.intPositions;
    } else {
        f.hasPoint = false;
        f.decimals = 0;
        f.intPositions = kMaxFieldSize;
    }
}

// Whether a field needs nothing but digit positions and a point, with at
// most kPlainPositions of each, so that layoutPlainFixed can take its values.
bool isPlainFixed(const FieldSpec& f) {
    return !f.freeForm && !f.thousands && !f.currency && f.fill == ' ' && !f.leadSign &&
           !f.trailSign && f.carets == 0 && f.hasPoint && f.decimals >= 0 &&
           f.decimals <= kPlainPositions && f.intPositions >= 0 && f.intPositions <= kPlainPositions;
}

// ---------------------------------------------------------------------------
// Field text

// A field's text, written from its right end to its left end.
// The memory ends at `end` and holds at least kBufferSize characters, or as
// many as the field's layout is known to need.
class FieldText {
public:
    explicit FieldText(char* end) : first_(end), end_(end) {}

    void put(char c) { *--first_ = c; }
    void put(char c, int64_t count) {
        if (count <= 0) return;
        first_ -= count;
        // A fill of a few positions, the common case, costs less than a
        // call to memset (which a loop here would become).
        switch (count) {
            case 4: first_[3] = c; [[fallthrough]];
            case 3: first_[2] = c; [[fallthrough]];
            case 2: first_[1] = c; [[fallthrough]];
            case 1: first_[0] = c; break;
            default: std::memset(first_, c, static_cast<size_t>(count));
        }
    }
    void put(std::string_view text) {
        first_ -= text.size();
        std::memcpy(first_, text.data(), text.size());
    }
    std::string_view view() const { return {first_, static_cast<size_t>(end_ - first_)}; }

private:
    char* first_;
    char* const end_;
};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of a value, most significant first; none for 0.
class DigitString {
public:
    explicit DigitString(uint64_t value) {
        char* p = text_ + sizeof text_;
        // Eight digits at a time, in two independent halves of four.
        while (value >= 100000000) {
            auto low = static_cast<uint32_t>(value % 100000000);
            value /= 100000000;
            p -= 8;
            putFour(p + 4, low % 10000);
            putFour(p, low / 10000);
        }
        auto rest = static_cast<uint32_t>(value);
        while (rest >= 100) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (rest % 100), 2);
            rest /= 100;
        }
        if (rest >= 10) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * rest, 2);
        } else if (rest > 0) {
            *--p = static_cast<char>('0' + rest);
        }
        first_ = p;
    }

    int size() const { return static_cast<int>(text_ + sizeof text_ - first_); }
    const char* data() const { return first_; }

    // Special values show a text in place of their lowest digits.
    void replaceLowest(std::string_view text) {
        std::memcpy(text_ + sizeof text_ - text.size(), text.data(), text.size());
    }

private:
    static void putFour(char* p, uint32_t four) {
        std::memcpy(p, kDigitPairs + 2 * (four / 100), 2);
        std::memcpy(p + 2, kDigitPairs + 2 * (four % 100), 2);
    }

    char text_[20];
    char* first_;
};

// Hands out the places of a number from the lowest up: first `zeros`
// zeros for places below the digits the number has, then its digits, then
// zeros again for places above them.
class PlaceCursor {
public:
    PlaceCursor(const DigitString& digits, int64_t zeros)
        : digits_(digits.data()), left_(digits.size()), zeros_(zeros) {}

    // Writes the next `count` places.
    void put(FieldText& out, int64_t count) {
        int64_t zeros = zeros_ < count ? zeros_ : count;
        out.put('0', zeros);
        zeros_ -= zeros;
        count -= zeros;
        int take = left_ < count ? left_ : static_cast<int>(count);
        left_ -= take;
        out.put(std::string_view(digits_ + left_, static_cast<size_t>(take)));
        out.put('0', count - take);
    }

    char next() {
        if (zeros_ > 0) {
            --zeros_;
            return '0';
        }
        return left_ > 0 ? digits_[--left_] : '0';
    }

private:
    const char* digits_;
    int left_;
    int64_t zeros_;
};

std::string_view specialText(SpecialKind kind) {
    switch (kind) {
        case SpecialKind::Inf:
            return "#INF";
        case SpecialKind::Ind:
            return "#IND";
        case SpecialKind::Nan:
            return "#NAN";
        case SpecialKind::None:
            break;
    }
    return {};
}

// A special value is laid out as 1.1234 with its text in place of the lowest
// four digits, so that it reads left to right (1.#INF). When the layout has
// rounded 1.1234 to fewer than five digits the text does not fit: the field
// gets the overflow marker and a short stand-in instead ("$" for 1.1, "$0"
// for 1.12, "$00" for 1.123, nothing for 1).
void showSpecial(const DecimalForm& d, DigitString& digits, bool& overflow) {
    if (d.special == SpecialKind::None) return;
    if (digits.size() >= 5) {
        digits.replaceLowest(specialText(d.special));
        return;
    }
    overflow = true;
    static constexpr std::string_view kStandIns[] = {"", "", "$", "$0", "$00"};
    digits.replaceLowest(kStandIns[digits.size()]);
}

// The field after the sign position has been settled.
struct Frame {
    int32_t intPositions;  // N; -1 when a minus sign took the only position
    int32_t decimals;      // D
    bool leadSign;
    bool overflow = false;
};

Frame settleSign(const FieldSpec& f, const DecimalForm& d) {
    Frame frame{f.intPositions, f.hasPoint ? f.decimals : 0, f.leadSign};
    if (!f.trailSign && !frame.leadSign && d.negative) {
        frame.leadSign = true;
        --frame.intPositions;
    }
    return frame;
}

void putTrailSign(const FieldSpec& f, const DecimalForm& d, FieldText& out) {
    if (f.trailSign) out.put(d.negative ? '-' : (f.plusSign ? '+' : ' '));
}

// The integer part has written `used` positions. Without any digit there, a
// single "0" while a position is free: 0.5, but .5 in a field whose only
// position went to the minus sign.
void putZeroIfBare(const Frame& frame, int64_t& used, FieldText& out) {
    if (used == 0 && frame.intPositions > 0) {
        out.put('0');
        used = 1;
    }
}

// Currency, leading sign, fill for the free positions, overflow marker.
void putLeftEnd(const FieldSpec& f, const DecimalForm& d, const Frame& frame, int64_t used,
                FieldText& out) {
    if (f.currency) out.put('$');
    if (frame.leadSign) out.put(d.negative ? '-' : (f.plusSign ? '+' : f.fill));
    out.put(f.fill, frame.intPositions - used);
    if (frame.overflow) out.put('%');
}

// Writes value in decimal, with leading zeros up to `width` digits.
void putUnsigned(uint64_t value, int width, FieldText& out) {
    for (; width > 0 || value != 0; --width) {
        out.put(static_cast<char>('0' + value % 10));
        value /= 10;
    }
}

// Mantissa of P digits and exponent x, the value being q x 10^(x - D).
// A decimal form longer than P is rounded, and a carry can make it one digit
// too long: 99996 with P = 4 rounds to 10000, kept as 1000 with x one higher.
// A decimal form shorter than P is padded with zeros, counted in padZeros
// and not stored in q, since P can be far above 19 digits.
struct Mantissa {
    uint64_t q = 0;
    int padZeros = 0;
    int32_t x = 0;
};

Mantissa mantissaOf(const DecimalForm& d, int precision, int32_t decimals) {
    Mantissa mantissa;
    if (d.digits == 0) return mantissa;
    int n = decimalDigitCount(d.digits);
    if (n <= precision) {
        mantissa.q = d.digits;
        mantissa.padZeros = precision - n;
        mantissa.x = d.exponent + decimals - mantissa.padZeros;
        return mantissa;
    }
    mantissa.q = roundDecimal(d.digits, n - precision);
    mantissa.x = d.exponent + decimals + (n - precision);
    if (mantissa.q == kPowersOfTen[precision]) {
        mantissa.q /= 10;
        ++mantissa.x;
    }
    return mantissa;
}

// "E", the exponent's sign and at least `width` digits; "%" in front of
// the digits when they need more than `width`.
void putExponent(int32_t x, int width, FieldText& out) {
    uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    if (magnitude >= kPowersOfTen[width]) {
        putUnsigned(magnitude, 0, out);
        out.put('%');
    } else {
        putUnsigned(magnitude, width, out);
    }
    out.put(x < 0 ? '-' : '+');
    out.put('E');
}

// Exponent layout. `exponentDigits` is the minimum width of the exponent;
// `fitCarets` the "^" characters of a fixed field that overflowed into
// this layout, written at the right end.
void layoutExponent(const FieldSpec& f, const DecimalForm& d, Frame frame, int exponentDigits,
                    int fitCarets, FieldText& out) {
    int32_t& positions = frame.intPositions;
    if (positions == -1) {
        positions = 0;
        frame.overflow = true;
    } else if (positions == 0 && frame.decimals == 0) {
        positions = 1;
        frame.overflow = true;
    }
    int precision = positions + frame.decimals;
    // A positive value in a field without sign characters keeps one
    // position free, where a minus sign would go.
    if (!d.negative && !frame.leadSign && !f.trailSign && positions > 0 && precision > 1) {
        --precision;
    }
    Mantissa mantissa = mantissaOf(d, precision, frame.decimals);
    DigitString digits(mantissa.q);
    showSpecial(d, digits, frame.overflow);

    putTrailSign(f, d, out);
    out.put('^', fitCarets);
    putExponent(mantissa.x, exponentDigits, out);
    PlaceCursor places(digits, mantissa.padZeros);
    if (f.hasPoint) {
        places.put(out, frame.decimals);
        out.put('.');
    }
    int64_t used = d.digits == 0 ? 0 : precision - frame.decimals;
    places.put(out, used);
    putZeroIfBare(frame, used, out);
    putLeftEnd(f, d, frame, used, out);
}

// Integer digits with "," between groups of three: 1234567 as 1,234,567.
int64_t putGroupedDigits(PlaceCursor& places, int32_t count, FieldText& out) {
    int64_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0 && i % 3 == 0) {
            out.put(',');
            ++used;
        }
        out.put(places.next());
        ++used;
    }
    return used;
}

// Writes the lowest `count` digits of value, two at a time, and returns the
// value without them.
uint64_t putLowDigits(uint64_t value, int32_t count, FieldText& out) {
    for (; count >= 2; count -= 2, value /= 100) {
        out.put(std::string_view(kDigitPairs + 2 * (value % 100), 2));
    }
    if (count == 1) {
        out.put(static_cast<char>('0' + value % 10));
        value /= 10;
    }
    return value;
}

// The decimal form rounded to a field's places, and the number of integer
// digits it then has: 0.35 in #.# has the form 35 x 10^-2 and becomes
// 4 x 10^-1, with no integer digit; 99.96 in ##.# becomes 1000 x 10^-1,
// with three.
struct PlacesRounding {
    uint64_t digits;
    int32_t exponent;  // at least -decimals
    int32_t intDigits;
};

PlacesRounding roundToPlaces(const DecimalForm& d, int32_t decimals) {
    PlacesRounding r{d.digits, d.exponent, 0};
    if (r.exponent < -decimals) {
        r.digits = roundDecimal(r.digits, -decimals - r.exponent);
        r.exponent = -decimals;
    }
    int32_t digits = decimalDigitCount(r.digits);
    r.intDigits = digits + r.exponent > 0 ? digits + r.exponent : 0;
    return r;
}

// The digits of a plain field: `scaled` is the magnitude rounded to the
// field's places, counted in its last place, with `intDigits` digits before
// the point. False, with nothing written, when they do not fit.
bool putPlainDigits(const FieldSpec& f, bool negative, uint64_t scaled, int32_t intDigits,
                    FieldText& out) {
    const int32_t positions = f.intPositions - (negative ? 1 : 0);
    if (intDigits > positions) return false;
    scaled = putLowDigits(scaled, f.decimals, out);
    out.put('.');
    putLowDigits(scaled, intDigits, out);
    int32_t used = intDigits;
    if (used == 0 && positions > 0) {
        out.put('0');
        used = 1;
    }
    if (negative) out.put('-');
    out.put(' ', positions - used);
    return true;
}

// The common field of digit positions and a point, such as ##.#########,
// with a finite value that fits: the same text as the full layout below,
// from one scaled integer. False leaves the value to the full layout.
// `f` must satisfy isPlainFixed.
bool layoutPlainFixed(const FieldSpec& f, const DecimalForm& d, FieldText& out) {
    if (d.special != SpecialKind::None) return false;
    const PlacesRounding rounded = roundToPlaces(d, f.decimals);
    // At most kPlainPositions integer digits and places: fits 64 bits.
    if (rounded.intDigits > kPlainPositions) return false;
    const uint64_t scaled = rounded.digits * kPowersOfTen[rounded.exponent + f.decimals];
    return putPlainDigits(f, d.negative, scaled, rounded.intDigits, out);
}

// The same rounding to a plain field's places straight from the double's
// bits, by one exact 128-bit product, for values below 10^15 places: the
// 16-digit decimal form then has a digit below the last place, and the
// form differs from the exact value by less than 2^-50 of it (every step
// of its halving loop rounds by at most 2^-61 of the value, the cut to 16
// digits by at most 5 x 10^-16). So an exact value farther than 2^-50 of
// itself from a midpoint of the places rounds as the form does. False for
// the values this cannot settle; the form then decides.
// An unsigned number below 2^128 in two halves (not every target has a
// 128-bit type), with the few steps roundPlainExactly needs.
struct Wide {
    uint64_t high = 0;
    uint64_t low = 0;

    // a x b, exactly.
    static Wide product(uint64_t a, uint32_t b) {
        const uint64_t lowPart = (a & 0xFFFFFFFFull) * b;
        const uint64_t highPart = (a >> 32) * b;
        const uint64_t low = lowPart + (highPart << 32);
        return {(highPart >> 32) + (low < lowPart ? 1u : 0u), low};
    }
    // 2^bits, for bits below 128.
    static Wide power(int bits) {
        return bits >= 64 ? Wide{uint64_t{1} << (bits - 64), 0} : Wide{0, uint64_t{1} << bits};
    }
    // This divided by 2^bits, and what that leaves, for bits in 1..127.
    Wide shiftedDown(int bits) const {
        if (bits >= 64) return {0, high >> (bits - 64)};
        return {high >> bits, (low >> bits) | (high << (64 - bits))};
    }
    Wide lowest(int bits) const {
        if (bits >= 64) return {bits == 64 ? 0 : high & ((uint64_t{1} << (bits - 64)) - 1), low};
        return {0, low & ((uint64_t{1} << bits) - 1)};
    }
    Wide minus(const Wide& other) const {  // other must not be larger
        return {high - other.high - (low < other.low ? 1u : 0u), low - other.low};
    }
    Wide plusOne() const { return {high + (low == UINT64_MAX ? 1u : 0u), low + 1}; }
    bool operator<(const Wide& other) const {
        return high != other.high ? high < other.high : low < other.low;
    }
};

bool roundPlainExactly(uint64_t magnitudeBits, int32_t decimals, uint64_t& scaled) {
    const uint64_t biased = magnitudeBits >> 52;
    if (biased == 0 || biased >= 1075) return magnitudeBits == 0 ? (scaled = 0, true) : false;
    const uint64_t mantissa = (magnitudeBits & 0x000FFFFFFFFFFFFFull) | (uint64_t{1} << 52);
    const auto shift = static_cast<int>(1075 - biased);  // the value is mantissa / 2^shift
    // Below 2^-18 of the last place at most: it rounds to 0, far from 1/2.
    if (shift > 100) {
        scaled = 0;
        return true;
    }
    // Below 2^83: the place value times 2^shift.
    const Wide product = Wide::product(mantissa, static_cast<uint32_t>(kPowersOfTen[decimals]));
    const Wide whole = product.shiftedDown(shift);
    const Wide rest = product.lowest(shift);
    const Wide half = Wide::power(shift - 1);
    const Wide margin = product.shiftedDown(50).plusOne();
    const bool above = half < rest;
    const Wide distance = above ? rest.minus(half) : half.minus(rest);
    if (!(margin < distance) || whole.high != 0 || whole.low >= kPowersOfTen[15]) return false;
    scaled = whole.low + (above ? 1 : 0);
    return true;
}

// A plain field laid out from the double itself where roundPlainExactly
// settles its rounding. False leaves the value to layoutPlainFixed.
bool layoutPlainExactly(const FieldSpec& f, double value, FieldText& out) {
    const auto bits = std::bit_cast<uint64_t>(value);
    uint64_t scaled = 0;
    if (!roundPlainExactly(bits & ~(uint64_t{1} << 63), f.decimals, scaled)) return false;
    const int32_t digits = decimalDigitCount(scaled);
    const int32_t intDigits = digits > f.decimals ? digits - f.decimals : 0;
    return putPlainDigits(f, (bits >> 63) != 0, scaled, intDigits, out);
}

// Fixed layout, or exponent layout behind "%" when the integer part needs
// more than three positions beyond the field.
void layoutFixed(const FieldSpec& f, const DecimalForm& d, FieldText& out) {
    Frame frame = settleSign(f, d);
    const int32_t decimals = frame.decimals;
    const PlacesRounding rounded = roundToPlaces(d, decimals);
    const int32_t exponent = rounded.exponent;
    const int32_t intDigits = rounded.intDigits;
    DigitString digits(rounded.digits);
    int32_t width = intDigits;
    if (f.thousands && width >= 1) width += (width - 1) / 3;

    if (width > frame.intPositions + 3) {
        frame.overflow = true;
        layoutExponent(f, d, frame, 1, f.carets < 3 ? f.carets : 0, out);
        return;
    }
    if (width > frame.intPositions) {
        frame.intPositions = width;
        frame.overflow = true;
    }
    showSpecial(d, digits, frame.overflow);

    putTrailSign(f, d, out);
    if (f.carets == 1 || f.carets == 2) out.put('^', f.carets);
    // exponent >= -decimals now: the lowest decimals + exponent places lie
    // below the digits (infinity, 11234 x 10^-4, leaves five of the nine
    // places of ##.######### as zeros: 1.#INF00000).
    PlaceCursor places(digits, int64_t{decimals} + exponent);
    if (f.hasPoint) {
        places.put(out, decimals);
        out.put('.');
    }
    int64_t used = intDigits;
    if (f.thousands) {
        used = putGroupedDigits(places, intDigits, out);
    } else {
        places.put(out, intDigits);
    }
    putZeroIfBare(frame, used, out);
    putLeftEnd(f, d, frame, used, out);
}

// "&" field: the shortest plain text of the 16-digit form.
void layoutFree(const DecimalForm& d, FieldText& out) {
    if (d.special != SpecialKind::None) {
        out.put(specialText(d.special));
        out.put("1.");
    } else if (d.digits == 0) {
        out.put('0');
    } else {
        uint64_t digits = d.digits;
        int32_t exponent = d.exponent;
        while (digits % 10 == 0) {
            digits /= 10;
            ++exponent;
        }
        int n = decimalDigitCount(digits);
        int32_t leading = n + exponent;  // digits before the point
        if (leading >= -2 && leading <= 16) {
            if (leading <= 0) {
                putUnsigned(digits, n, out);
                out.put('0', -leading);
                out.put("0.");
            } else if (leading >= n) {
                out.put('0', leading - n);
                putUnsigned(digits, n, out);
            } else {
                putUnsigned(digits % kPowersOfTen[n - leading], n - leading, out);
                out.put('.');
                putUnsigned(digits / kPowersOfTen[n - leading], leading, out);
            }
        } else {
            int32_t power = leading - 1;
            putUnsigned(power < 0 ? static_cast<uint64_t>(-int64_t{power})
                                  : static_cast<uint64_t>(power),
                        1, out);
            out.put(power < 0 ? '-' : '+');
            out.put('E');
            putUnsigned(digits % kPowersOfTen[n - 1], n - 1, out);
            out.put('.');
            putUnsigned(digits / kPowersOfTen[n - 1], 1, out);
        }
    }
    if (d.negative) out.put('-');
}

// The field of `item`, already cut to size when the picture was read; a
// plain field's common values are laid out before it comes to this.
void layOut(const ParsedPicture::Item& item, const DecimalForm& d, FieldText& out) {
    const FieldSpec& field = item.field;
    if (field.freeForm) {
        layoutFree(d, out);
    } else if (field.carets >= 3) {
        layoutExponent(field, d, settleSign(field, d), field.carets - 2, 0, out);
    } else {
        layoutFixed(field, d, out);
    }
}

// ---------------------------------------------------------------------------
// Values and lines

// Literal runs are mostly a separator or nothing: a call to memcpy would
// cost more than the copy.
char* putLiteral(char* to, std::string_view literal) {
    const size_t count = literal.size();
    if (count <= 2) {
        if (count >= 1) to[0] = literal[0];
        if (count == 2) to[1] = literal[1];
    } else {
        std::memcpy(to, literal.data(), count);
    }
    return to + count;
}

// Any field laid out at `out`, which has room for kBufferSize characters:
// written from the right end of that room and moved to its start. Kept out
// of line: its registers would otherwise weigh on the plain fields' path.
[[gnu::noinline]] char* putAnyField(const ParsedPicture::Item& item, const DecimalForm& d,
                                    char* out) {
    FieldText text(out + kBufferSize);
    layOut(item, d, text);
    const std::string_view view = text.view();
    std::memmove(out, view.data(), view.size());
    return out + view.size();
}

// The field of `item` at `out`, room for kBufferSize characters: a plain
// field whose value fits is exactly its positions, the point and its places
// wide, and is written in place, most often without the decimal form.
char* putField(const ParsedPicture::Item& item, double value, char* out) {
    if (item.plainFixed) {
        char* end = out + item.plainWidth;
        FieldText text(end);
        if (layoutPlainExactly(item.field, value, text)) return end;
        const DecimalForm d = decimalFormOf(value);
        if (layoutPlainFixed(item.field, d, text)) return end;
        return putAnyField(item, d, out);
    }
    return putAnyField(item, decimalFormOf(value), out);
}

}  // namespace

ParsedPicture::ParsedPicture() { assign({}); }

ParsedPicture::ParsedPicture(std::string_view picture) { assign(picture); }

// Reads the picture as the values of one sequence would, one after another:
// each value scans the literal in front of its field, reads the field (the
// empty field where the picture has none left) and scans the literal behind
// it. The items end where the picture is used up, or where a value would
// read nothing (a text field such as "!", which numbers never pass): that
// item then follows itself.
void ParsedPicture::assign(std::string_view picture) {
    literals_.clear();
    items_.clear();
    PictureCursor cursor(picture);
    for (;;) {
        const size_t start = cursor.position;
        const auto index = static_cast<int32_t>(items_.size());
        Item item;
        item.frontBegin = literals_.size();
        item.frontSize = scanLiteral(cursor, literals_);
        if (cursor.remaining > 0) item.field = parseField(cursor);
        if (!item.field.freeForm) cutToSize(item.field);
        item.plainFixed = isPlainFixed(item.field);
        item.plainWidth = item.plainFixed ? static_cast<size_t>(item.field.intPositions + 1 + item.field.decimals) : 0;
        item.behindBegin = literals_.size();
        item.behindSize = scanLiteral(cursor, literals_);
        item.room = item.frontSize + kBufferSize + item.behindSize;
        if (cursor.remaining == 0) {
            item.next = Item::kUsedUp;
        } else if (cursor.position == start) {
            item.next = index;
        } else {
            item.next = index + 1;
        }
        items_.push_back(item);
        if (item.next != index + 1) break;
    }
}

char* layOutPictured(const ParsedPicture& picture, int32_t& index, double value, char* out) {
    const ParsedPicture::Item& item = picture.item(index == ParsedPicture::Item::kUsedUp ? 0 : index);
    out = putLiteral(out, picture.front(item));
    out = putField(item, value, out);
    out = putLiteral(out, picture.behind(item));
    index = item.next;
    return out;
}

}  // namespace s2p
