#include "format/picture_format.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "channels/channels.h"

namespace s2p {

namespace {

// Literal runs and field texts are assembled in buffers of this size.
constexpr int kBufferSize = 2048;
// Widest field: integer positions, plus point and decimals.
constexpr int32_t kMaxFieldSize = 2036;

constexpr uint64_t kPowersOfTen[20] = {
    1ull,
    10ull,
    100ull,
    1000ull,
    10000ull,
    100000ull,
    1000000ull,
    10000000ull,
    100000000ull,
    1000000000ull,
    10000000000ull,
    100000000000ull,
    1000000000000ull,
    10000000000000ull,
    100000000000000ull,
    1000000000000000ull,
    10000000000000000ull,
    100000000000000000ull,
    1000000000000000000ull,
    10000000000000000000ull,
};

// Number of decimal digits; 0 for 0. The bit width gives the count to
// within one (1233 / 4096 is just above log10(2)); one compare settles it.
int digitCount(uint64_t m) {
    int guess = (std::bit_width(m) * 1233) >> 12;
    return guess + (m >= kPowersOfTen[guess] ? 1 : 0);
}

constexpr uint64_t kSignBit = 0x8000000000000000ull;
constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kFractionMask = 0x000FFFFFFFFFFFFFull;
constexpr uint64_t kIndefinite = 0xFFF8000000000000ull;
// Largest m for which 5 * m still fits in 64 bits.
constexpr uint64_t kFiveFold = 0x3333333333333333ull;

// Special values are laid out as the number 1.1234.
constexpr uint64_t kSpecialDigits = 11234;
constexpr int32_t kSpecialExponent = -4;

uint64_t halve(uint64_t m) { return (m >> 1) + ((m & 3) == 3 ? 1 : 0); }  // ties to even

// One step of dividing by 2: m x 5 with the decimal exponent one lower
// while that fits in 64 bits, else m halved.
void halvingStep(uint64_t& m, int32_t& e) {
    if (m <= kFiveFold) {
        m *= 5;
        --e;
    } else {
        m = halve(m);
    }
}

// Once a halving has brought m back to kFiveFold (T) or below, m stays in
// [(T + 1) / 2, T] between blocks of steps of a fixed shape: x 5 gives more
// than 2.5 T, so two halvings follow; they leave at least 0.625 T and at
// most 2^62, so a third halving follows only while m is still above T. A
// block is computed straight from x = 5m: two rounded halvings are x / 4
// plus a correction given by the low three bits of x, three halvings x / 8
// plus one given by the low four bits. Bit i of a mask is the correction
// for low bits i: x = 6 halves to 3, then to 1.5, which rounds to the even
// 2, while 6 / 4 truncates to 1, so bit 6 of the first mask is set.
constexpr uint32_t kTwoHalvingsCarry = 0xC8;
constexpr uint32_t kThreeHalvingsCarry = 0xF8C0;

// m x 2^n with n < 0, as m x 10^e: `steps` = -n steps of halvingStep.
void halveRepeatedly(uint64_t& m, int32_t& e, int steps) {
    bool halved = false;
    while (steps > 0 && !(halved && m <= kFiveFold)) {
        halved = m > kFiveFold;
        halvingStep(m, e);
        --steps;
    }
    while (steps >= 4) {
        uint64_t x = m * 5;
        uint64_t two = (x >> 2) + ((kTwoHalvingsCarry >> (x & 7)) & 1);
        uint64_t three = (x >> 3) + ((kThreeHalvingsCarry >> (x & 15)) & 1);
        // A branch: the third halvings follow the value's magnitude closely
        // enough to predict well, and a masked select measured slower.
        bool third = two > kFiveFold;
        m = third ? three : two;
        steps -= third ? 4 : 3;
        --e;
    }
    for (; steps > 0; --steps) halvingStep(m, e);
}

// m x 2^n with n > 0, as m x 10^e: doubling while m stays below 2^63, else
// m / 5 rounded to nearest with the decimal exponent one higher.
void doubleRepeatedly(uint64_t& m, int32_t& e, int steps) {
    for (; steps > 0; --steps) {
        if (m < kSignBit) {
            m <<= 1;
        } else {
            m = (m - 3) / 5 + 1;  // remainders 0 to 2 round down, 3 and 4 up
            ++e;
        }
    }
}

// The magnitude m x 2^n of a finite non-zero double as digits x 10^e with
// at most 16 digits. Every step rounds, so the result can differ in the
// 16th digit from a correctly rounded conversion: 0.7071067815 gives
// 7071067814999999 x 10^-16.
DecimalForm toDecimalForm(uint64_t bits) {
    uint64_t biased = (bits & kExponentMask) >> 52;
    uint64_t fraction = bits & kFractionMask;
    uint64_t m = biased == 0 ? fraction : fraction | (1ull << 52);
    int n = biased == 0 ? -1074 : static_cast<int>(biased) - 1075;
    int32_t e = 0;
    if (n > 0) doubleRepeatedly(m, e, n);
    if (n < 0) halveRepeatedly(m, e, -n);
    int excess = digitCount(m) - 16;
    if (excess > 0) {
        m = roundDecimal(m, excess);
        e += excess;
    }
    DecimalForm form;
    form.digits = m;
    form.exponent = e;
    return form;
}

// ---------------------------------------------------------------------------
// Picture state and literal text

struct PictureState {
    std::string picture;  // capacity is kept between sequences
    bool hasPicture = false;
    size_t position = 0;
    int32_t remaining = 0;
};

PictureState state;

void releasePicture() {
    state.picture.clear();
    state.hasPicture = false;
    state.position = 0;
    state.remaining = 0;
}

int32_t pictureLength() {
    if (!state.hasPicture) return 0;
    return state.picture.size() > INT32_MAX ? INT32_MAX
                                            : static_cast<int32_t>(state.picture.size());
}

void consume(int32_t count) {
    state.position += static_cast<size_t>(count);
    state.remaining -= count;
}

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

// What one value of a sequence writes: the literal text before its field,
// the field, the literal text behind it and the line end. The pieces go to
// the channel in one write; the bytes and their order are the same as when
// written piece by piece.
class SequenceOutput {
public:
    void append(std::string_view piece) {
        std::memcpy(bytes_ + size_, piece.data(), piece.size());
        size_ += piece.size();
    }
    void flush(int32_t channel) {
        if (size_ > 0) writeText(channel, std::string_view(bytes_, size_), 0);
        size_ = 0;
    }

private:
    // Two literal runs, a field and a line end.
    char bytes_[3 * kBufferSize + 2];
    size_t size_ = 0;
};

// Collects the literal text up to the next field start or the picture's end.
void scanLiteral(SequenceOutput& output) {
    char run[kBufferSize];
    int count = 0;
    while (state.remaining > 0 && count < kBufferSize) {
        const char* p = state.picture.data() + state.position;
        if (startsField(p, state.remaining)) break;
        if (p[0] == '_' && state.remaining >= 2) {
            run[count++] = p[1];  // "_" makes the next character literal
            consume(2);
        } else {
            run[count++] = p[0];
            consume(1);
        }
    }
    output.append(std::string_view(run, static_cast<size_t>(count)));
}

// ---------------------------------------------------------------------------
// Fields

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

FieldSpec parseField() {
    FieldSpec field;
    char previous = '\0';
    while (state.remaining > 0) {
        const char* p = state.picture.data() + state.position;
        if (p[0] == '#' && field.carets == 0) {
            // Digit positions make up most of a field: take them as a run.
            int32_t run = hashRun(p, state.remaining);
            (field.hasPoint ? field.decimals : field.intPositions) += run;
            consume(run);
            previous = '#';
            continue;
        }
        Accept accept = acceptFieldChar(field, p[0], previous);
        if (accept == Accept::No) break;
        consume(1);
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

// ---------------------------------------------------------------------------
// Field text

// A field's text, written from its right end to its left end.
class FieldText {
public:
    void put(char c) { *--first_ = c; }
    void put(char c, int64_t count) {
        if (count <= 0) return;
        first_ -= count;
        std::memset(first_, c, static_cast<size_t>(count));
    }
    void put(std::string_view text) {
        first_ -= text.size();
        std::memcpy(first_, text.data(), text.size());
    }
    std::string_view view() const {
        return {first_, static_cast<size_t>(buffer_ + kBufferSize - first_)};
    }

private:
    char buffer_[kBufferSize];
    char* first_ = buffer_ + kBufferSize;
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
    int n = digitCount(d.digits);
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

// The common field of digit positions and a point, such as ##.#########,
// with a finite value that fits: the same text as the full layout below,
// from one scaled integer. False leaves the value to the full layout.
bool layoutPlainFixed(const FieldSpec& f, const DecimalForm& d, FieldText& out) {
    if (f.thousands || f.currency || f.fill != ' ' || f.leadSign || f.trailSign || f.carets != 0 ||
        !f.hasPoint || d.special != SpecialKind::None || f.decimals > 9 || f.intPositions > 9) {
        return false;
    }
    const int32_t positions = f.intPositions - (d.negative ? 1 : 0);
    const int32_t decimals = f.decimals;
    uint64_t rounded = d.digits;
    int32_t exponent = d.exponent;
    if (exponent < -decimals) {
        rounded = roundDecimal(rounded, -decimals - exponent);
        exponent = -decimals;
    }
    int32_t digits = digitCount(rounded);
    int32_t intDigits = digits + exponent > 0 ? digits + exponent : 0;
    if (intDigits > positions) return false;
    // At most 9 integer digits and 9 places: the scaled value fits 64 bits.
    uint64_t scaled = rounded * kPowersOfTen[exponent + decimals];
    scaled = putLowDigits(scaled, decimals, out);
    out.put('.');
    putLowDigits(scaled, intDigits, out);
    int32_t used = intDigits;
    if (used == 0 && positions > 0) {
        out.put('0');
        used = 1;
    }
    if (d.negative) out.put('-');
    out.put(' ', positions - used);
    return true;
}

// Fixed layout, or exponent layout behind "%" when the integer part needs
// more than three positions beyond the field.
void layoutFixed(const FieldSpec& f, const DecimalForm& d, FieldText& out) {
    if (layoutPlainFixed(f, d, out)) return;
    Frame frame = settleSign(f, d);
    const int32_t decimals = frame.decimals;

    // Round to the field's places: 0.35 in #.# has the form 35 x 10^-2 and
    // becomes 4 x 10^-1.
    uint64_t rounded = d.digits;
    int32_t exponent = d.exponent;
    if (exponent < -decimals) {
        rounded = roundDecimal(rounded, -decimals - exponent);
        exponent = -decimals;
    }
    DigitString digits(rounded);
    int32_t intDigits = digits.size() + exponent > 0 ? digits.size() + exponent : 0;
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
        int n = digitCount(digits);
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

void layOut(FieldSpec field, const DecimalForm& d, FieldText& out) {
    if (field.freeForm) {
        layoutFree(d, out);
        return;
    }
    cutToSize(field);
    if (field.carets >= 3) {
        layoutExponent(field, d, settleSign(field, d), field.carets - 2, 0, out);
    } else {
        layoutFixed(field, d, out);
    }
}

template <int K>
uint64_t roundByPowerOfTen(uint64_t m) {
    constexpr uint64_t unit = kPowersOfTen[K];
    uint64_t q = m / unit;
    return m - q * unit >= unit / 2 ? q + 1 : q;
}

}  // namespace

bool plainFixedFieldText(double value, int32_t intPositions, int32_t decimals, char* out,
                         size_t& length) {
    FieldSpec field;
    field.intPositions = intPositions;
    field.hasPoint = true;
    field.decimals = decimals;
    FieldText text;
    if (!layoutPlainFixed(field, decimalFormOf(value), text)) return false;
    std::string_view view = text.view();
    std::memcpy(out, view.data(), view.size());
    length = view.size();
    return true;
}

uint64_t roundDecimal(uint64_t m, int k) {
    if (k <= 0) return m;
    if (k >= 20) return 0;  // m < 10^20 / 2: nothing is left
    // Constant divisors become multiplications; a variable one is a slow
    // hardware division.
    switch (k) {
        case 1: return roundByPowerOfTen<1>(m);
        case 2: return roundByPowerOfTen<2>(m);
        case 3: return roundByPowerOfTen<3>(m);
        case 4: return roundByPowerOfTen<4>(m);
        case 5: return roundByPowerOfTen<5>(m);
        case 6: return roundByPowerOfTen<6>(m);
        case 7: return roundByPowerOfTen<7>(m);
        case 8: return roundByPowerOfTen<8>(m);
        case 9: return roundByPowerOfTen<9>(m);
        case 10: return roundByPowerOfTen<10>(m);
        case 11: return roundByPowerOfTen<11>(m);
        case 12: return roundByPowerOfTen<12>(m);
        case 13: return roundByPowerOfTen<13>(m);
        case 14: return roundByPowerOfTen<14>(m);
        case 15: return roundByPowerOfTen<15>(m);
        case 16: return roundByPowerOfTen<16>(m);
        case 17: return roundByPowerOfTen<17>(m);
        case 18: return roundByPowerOfTen<18>(m);
        default: return roundByPowerOfTen<19>(m);
    }
}

DecimalForm decimalFormOf(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    DecimalForm form;
    uint64_t magnitude = bits & ~kSignBit;
    if (magnitude == 0) {
        // digits 0, exponent 0
    } else if ((bits & kExponentMask) == kExponentMask) {
        form.digits = kSpecialDigits;
        form.exponent = kSpecialExponent;
        if ((bits & kFractionMask) == 0) {
            form.special = SpecialKind::Inf;
        } else {
            form.special = bits == kIndefinite ? SpecialKind::Ind : SpecialKind::Nan;
        }
    } else {
        form = toDecimalForm(magnitude);
    }
    form.negative = (bits & kSignBit) != 0;
    return form;
}

void beginPictured(std::string_view picture) {
    state.picture.assign(picture.data(), picture.size());
    state.hasPicture = true;
    state.position = 0;
    state.remaining = pictureLength();
}

void formatPictured(int32_t channel, double value, uint32_t flags) {
    if (state.remaining == 0) {
        // A used-up picture starts again from its first character.
        state.position = 0;
        state.remaining = pictureLength();
    }
    static SequenceOutput output;
    scanLiteral(output);
    FieldSpec field = state.remaining > 0 ? parseField() : FieldSpec{};
    FieldText text;
    layOut(field, decimalFormOf(value), text);
    output.append(text.view());
    scanLiteral(output);
    if ((flags & kItemLineEnd) != 0) output.append("\r\n");
    output.flush(channel);
    if ((flags & kItemLastItem) != 0) releasePicture();
}

void endPictured(int32_t channel) {
    SequenceOutput output;
    scanLiteral(output);
    output.flush(channel);
    releasePicture();
}

}  // namespace s2p
