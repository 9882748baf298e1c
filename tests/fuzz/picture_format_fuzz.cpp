// Picture formatting: arbitrary pictures and values lay out without a
// fault; in the two fields of the output lines every value is laid out as a
// plain reading of the field rules says.
#include <bit>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "format/picture_format.h"
#include "support/picture_sequence.h"

namespace {

std::string written;

s2p::ChannelResult collect(s2p::Channel&, const void* bytes, size_t count) {
    written.append(static_cast<const char*>(bytes), count);
    return s2p::ChannelResult::Ok;
}

std::string layOut(std::string_view picture, double value, uint32_t flags) {
    written.clear();
    s2p::beginPictured(picture);
    s2p::formatPictured(0, value, flags | s2p::kItemLastItem);
    s2p::endPictured(0);
    return written;
}

// A plain, slow reading of the layout rules for the fields "##.#########"
// and "####.#########" (nine places, no sign, fill or caret characters in
// the picture), written from the rules rather than from the code.

struct Decimal {
    uint64_t digits = 0;
    int exponent = 0;
};

int digitCount(uint64_t m) {
    int count = 0;
    for (; m != 0; m /= 10) ++count;
    return count;
}

uint64_t powerOfTen(int k) {
    uint64_t p = 1;
    while (k-- > 0) p *= 10;
    return p;
}

uint64_t roundHalfUp(uint64_t m, int k) {
    if (k <= 0) return m;
    if (k > 19) return 0;  // 10^k beyond 64 bits: m is below half of it
    uint64_t unit = powerOfTen(k);
    return m / unit + (m % unit >= unit / 2 ? 1 : 0);
}

// The magnitude m x 2^n as 16 significant digits: doubling or halving one
// step at a time, keeping m within 64 bits by dividing by 5 or multiplying
// by 5 against the decimal exponent.
Decimal sixteenDigits(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    uint64_t biased = (bits >> 52) & 0x7FF, fraction = bits & ((uint64_t{1} << 52) - 1);
    Decimal d;
    if (biased == 0 && fraction == 0) return d;
    uint64_t m = biased == 0 ? fraction : fraction + (uint64_t{1} << 52);
    int n = biased == 0 ? -1074 : static_cast<int>(biased) - 1075;
    int e = 0;
    for (; n > 0; --n) {
        if (m < (uint64_t{1} << 63)) {
            m *= 2;
        } else {
            m = (m - 3) / 5 + 1;
            ++e;
        }
    }
    for (; n < 0; ++n) {
        if (m <= 3689348814741910323u) {
            m *= 5;
            --e;
        } else {
            m = m / 2 + ((m & 3) == 3 ? 1 : 0);
        }
    }
    int k = digitCount(m) - 16;
    if (k > 0) {
        m = roundHalfUp(m, k);
        e += k;
    }
    d.digits = m;
    d.exponent = e;
    return d;
}

// digits x 10^exponent with exponent >= -9: the integer part's digits and
// the nine places.
void splitFixed(const Decimal& d, std::string& integer, std::string& places) {
    std::string all = d.digits == 0 ? "" : std::to_string(d.digits);
    if (d.exponent > 0 && !all.empty()) all.append(static_cast<size_t>(d.exponent), '0');
    int point = static_cast<int>(all.size()) + (d.exponent < 0 ? d.exponent : 0);  // digits before the point
    if (point < 0) {
        all.insert(0, static_cast<size_t>(-point), '0');
        point = 0;
    }
    integer = all.substr(0, static_cast<size_t>(point));
    places = all.substr(static_cast<size_t>(point));
    places.resize(9, '0');
}

std::string plainField(int positions, double value) {
    bool negative = std::signbit(value);
    const int places = 9;
    int free = negative ? positions - 1 : positions;
    if (!std::isfinite(value)) {
        const char* kind = std::isinf(value) ? "#INF" : std::bit_cast<uint64_t>(value) == 0xFFF8000000000000u ? "#IND" : "#NAN";
        return std::string(static_cast<size_t>(free - 1), ' ') + (negative ? "-" : "") + "1." + kind + "00000";
    }
    Decimal d = sixteenDigits(value);
    Decimal rounded = d;
    if (rounded.exponent < -places) {
        rounded.digits = roundHalfUp(rounded.digits, -places - rounded.exponent);
        rounded.exponent = -places;
    }
    int integerDigits = std::max(0, rounded.digits == 0 ? 0 : digitCount(rounded.digits) + rounded.exponent);
    std::string overflow;
    if (integerDigits <= free + 3) {
        if (integerDigits > free) {
            free = integerDigits;
            overflow = "%";
        }
        std::string integer, fraction;
        splitFixed(rounded, integer, fraction);
        if (integer.empty() && free >= 1) integer = "0";
        return overflow + std::string(static_cast<size_t>(free - static_cast<int>(integer.size())), ' ') +
               (negative ? "-" : "") + integer + "." + fraction;
    }
    // Too wide: exponent layout, one exponent digit, the overflow marker.
    overflow = "%";
    int significant = free + places;
    if (!negative && free > 0 && significant > 1) --significant;
    int n = digitCount(d.digits);
    uint64_t q;
    int x;
    if (n < significant) {
        q = d.digits * powerOfTen(significant - n);
        x = d.exponent + places - (significant - n);
    } else {
        q = roundHalfUp(d.digits, n - significant);
        x = d.exponent + places + (n - significant);
        if (q == powerOfTen(significant)) {
            q /= 10;
            ++x;
        }
    }
    int magnitude = x < 0 ? -x : x;
    std::string exponent = std::string("E") + (x < 0 ? "-" : "+") + (magnitude >= 10 ? "%" : "") + std::to_string(magnitude);
    std::string mantissa = std::to_string(q);
    mantissa.insert(0, static_cast<size_t>(std::max(0, significant - static_cast<int>(mantissa.size()))), '0');
    std::string integer = mantissa.substr(0, mantissa.size() - places);
    std::string fraction = mantissa.substr(mantissa.size() - places);
    if (integer.empty() && free >= 1) integer = "0";
    return overflow + std::string(static_cast<size_t>(std::max(0, free - static_cast<int>(integer.size()))), ' ') +
           (negative ? "-" : "") + integer + "." + fraction + exponent;
}

void checkSystemField(int positions, double value) {
    std::string picture = " " + std::string(static_cast<size_t>(positions), '#') + "." + std::string(9, '#');
    std::string laidOut = layOut(picture, value, 0);
    std::string expected = " " + plainField(positions, value);
    if (laidOut != expected) {
        std::fprintf(stderr, "picture \"%s\", value %a (bits %016llx):\n  laid out \"%s\"\n  expected \"%s\"\n",
                     picture.c_str(), value, static_cast<unsigned long long>(std::bit_cast<uint64_t>(value)),
                     laidOut.c_str(), expected.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static s2p::DeviceOps ops;
    ops.write = collect;
    s2p::installConsoleDevice(&ops, nullptr);
    return 0;
}

// The first eight bytes are the value's bits, the ninth the flags, the rest
// a picture.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    uint64_t bits;
    std::memcpy(&bits, data, 8);
    double value = std::bit_cast<double>(bits);
    uint32_t flags = data[8] & s2p::kItemLineEnd;
    std::string_view picture(reinterpret_cast<const char*>(data) + 9, size - 9);
    layOut(picture, value, flags);
    // A sequence: the picture used for two values, as the output lines do.
    written.clear();
    s2p::beginPictured(picture);
    s2p::formatPictured(0, value, 0);
    s2p::formatPictured(0, -value, flags | s2p::kItemLastItem);
    s2p::endPictured(0);
    checkSystemField(2, value);
    checkSystemField(4, value);
    // Values of the usual size, from the same bits.
    double scaled = static_cast<double>(static_cast<int64_t>(bits % 2000000000000000ull) - 1000000000000000ll) * 1e-14;
    checkSystemField(2, scaled);
    checkSystemField(4, scaled * 100);
    return 0;
}
