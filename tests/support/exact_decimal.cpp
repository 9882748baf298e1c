#include "support/exact_decimal.h"

#include "convert/binary_rounding.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace s2p::testing {

namespace {

// More significant digits than this cannot change the rounding of a double
// beyond telling whether anything nonzero follows: the longest decimal
// midpoint between two doubles has 767 significant digits.
constexpr size_t kMaxSignificantDigits = 800;
// Exponents count this far: beyond any double, and a sum with a digit
// shift stays in 64 bits.
constexpr int64_t kExponentLimit = 100000000000000000;  // 10^17

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An unsigned integer of any size, 32 bits a limb, lowest limb first.
class BigInteger {
public:
    explicit BigInteger(uint32_t value = 0) {
        if (value != 0) limbs_.push_back(value);
    }

    bool isZero() const { return limbs_.empty(); }

    void multiplyAdd(uint32_t factor, uint32_t addend) {
        uint64_t carry = addend;
        for (uint32_t& limb : limbs_) {
            uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
    }

    void multiplyByPowerOfTen(int64_t exponent) {
        for (; exponent >= 9; exponent -= 9) multiplyAdd(1000000000u, 0);
        static constexpr uint32_t kSmallPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
        if (exponent > 0) multiplyAdd(kSmallPowers[exponent], 0);
    }

    void shiftLeft(int64_t bits) {
        if (isZero() || bits <= 0) return;
        size_t limbShift = static_cast<size_t>(bits / 32);
        int bitShift = static_cast<int>(bits % 32);
        if (bitShift != 0) {
            uint32_t carry = 0;
            for (uint32_t& limb : limbs_) {
                uint32_t next = limb >> (32 - bitShift);
                limb = (limb << bitShift) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), limbShift, 0u);
    }

    int64_t bitLength() const {
        if (isZero()) return 0;
        return int64_t{32} * static_cast<int64_t>(limbs_.size() - 1) + std::bit_width(limbs_.back());
    }

    int compare(const BigInteger& other) const {
        if (limbs_.size() != other.limbs_.size()) return limbs_.size() < other.limbs_.size() ? -1 : 1;
        for (size_t i = limbs_.size(); i > 0; --i) {
            if (limbs_[i - 1] != other.limbs_[i - 1]) return limbs_[i - 1] < other.limbs_[i - 1] ? -1 : 1;
        }
        return 0;
    }

    // this -= other, with other <= this.
    void subtract(const BigInteger& other) {
        int64_t borrow = 0;
        for (size_t i = 0; i < limbs_.size(); ++i) {
            int64_t difference = int64_t{limbs_[i]} - borrow - (i < other.limbs_.size() ? int64_t{other.limbs_[i]} : 0);
            borrow = difference < 0 ? 1 : 0;
            limbs_[i] = static_cast<uint32_t>(difference + (borrow << 32));
        }
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
    }

    // The 64 highest bits, and whether any bit below them is set.
    uint64_t topBits(bool& lowerBitsSet) const {
        int64_t length = bitLength();
        uint64_t top = 0;
        lowerBitsSet = false;
        for (int64_t bit = length - 1, taken = 0; bit >= 0; --bit, ++taken) {
            bool set = (limbs_[static_cast<size_t>(bit / 32)] >> (bit % 32)) & 1u;
            if (taken < 64) {
                top = (top << 1) | (set ? 1u : 0u);
            } else if (set) {
                lowerBitsSet = true;
                break;
            }
        }
        return top;
    }

private:
    std::vector<uint32_t> limbs_;
};

// digits x 10^exponent, the digits given as text without leading zeros.
double decimalToDouble(const std::string& digits, int64_t exponent) {
    if (digits.empty()) return 0.0;
    int64_t magnitude = static_cast<int64_t>(digits.size()) + exponent;  // value < 10^magnitude
    if (magnitude > 310) return std::numeric_limits<double>::infinity();
    if (magnitude < -324) return 0.0;
    BigInteger value;
    for (char c : digits) value.multiplyAdd(10, static_cast<uint32_t>(c - '0'));
    if (exponent >= 0) {
        value.multiplyByPowerOfTen(exponent);  // at most 10^310
        bool lowerBitsSet;
        uint64_t top = value.topBits(lowerBitsSet);
        int64_t shift = value.bitLength() > 64 ? value.bitLength() - 64 : 0;
        return roundToDouble(top, lowerBitsSet, shift);
    }
    // value / 10^-exponent: scale numerator or denominator by a power of two
    // so that the quotient has 63 or 64 bits, then divide bit by bit.
    BigInteger divisor(1);
    divisor.multiplyByPowerOfTen(-exponent);
    int64_t scale = divisor.bitLength() - value.bitLength() + 63;
    value.shiftLeft(scale);
    divisor.shiftLeft(-scale);
    uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        BigInteger shifted = divisor;
        shifted.shiftLeft(bit);
        if (value.compare(shifted) >= 0) {
            value.subtract(shifted);
            quotient |= uint64_t{1} << bit;
        }
    }
    return roundToDouble(quotient, !value.isZero(), -scale);
}

// The exponent after a mantissa: a mark, an optional sign and at least one
// digit; 0 when there is none.
int64_t readExponent(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    char mark = text[at];
    if (mark != 'e' && mark != 'E' && mark != 'd' && mark != 'D') return 0;
    size_t i = at + 1;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || !isDigit(text[i])) return 0;
    int64_t exponent = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
        if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
    }
    return negative ? -exponent : exponent;
}

bool readDecimalBody(std::string_view text, double& magnitude) {
    std::string digits;  // significant digits, leading zeros dropped
    int64_t pointShift = 0;
    bool anyDigit = false;
    bool truncatedNonZero = false;
    size_t i = 0;
    auto take = [&](char c, bool afterPoint) {
        anyDigit = true;
        if (digits.empty() && c == '0') {
            if (afterPoint) --pointShift;
            return;
        }
        if (digits.size() < kMaxSignificantDigits) {
            digits.push_back(c);
            if (afterPoint) --pointShift;
        } else {
            truncatedNonZero = truncatedNonZero || c != '0';
            if (!afterPoint) ++pointShift;
        }
    };
    for (; i < text.size() && isDigit(text[i]); ++i) take(text[i], false);
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) take(text[i], true);
    }
    if (!anyDigit) return false;
    int64_t exponent = readExponent(text, i);
    if (truncatedNonZero) {
        // A digit 1 past the kept ones stands for the nonzero rest: it moves
        // the value off any midpoint without crossing a rounding boundary.
        digits.push_back('1');
        --pointShift;
    }
    magnitude = decimalToDouble(digits, exponent + pointShift);
    return true;
}

}  // namespace

double readDecimalTextExactly(std::string_view text) {
    bool negative = false;
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r'))) ++start;
    if (start < text.size() && (text[start] == '+' || text[start] == '-')) negative = text[start++] == '-';
    double magnitude = 0.0;
    if (!readDecimalBody(text.substr(start), magnitude)) return 0.0;
    return negative ? -magnitude : magnitude;
}

}  // namespace s2p::testing
