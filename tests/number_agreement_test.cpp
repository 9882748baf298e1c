// Number reading against strtod after every D and d has become E and e,
// bit for bit, on millions of generated texts. glibc's strtod is correctly
// rounded for decimal texts of any length. The Windows builds' C runtime
// strtod (mingw-w64's) is not: it reads "1", a million zeros and "e-1000000"
// as infinity and misrounds some long texts at the edge of the subnormals,
// so there a slow, plainly exact big-integer reading decides wherever the
// two disagree.
#include "convert/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/exact_decimal.h"
#include "support/line_text.h"

namespace s2p {
namespace {

double strtodAfterDMapping(const std::string& text) {
    std::string mapped = text;
    for (char& c : mapped) {
        if (c == 'D') c = 'E';
        if (c == 'd') c = 'e';
    }
    return std::strtod(mapped.c_str(), nullptr);
}

// Compares one text; returns false (after reporting it) on a difference.
bool agrees(const std::string& text) {
    uint64_t read = std::bit_cast<uint64_t>(textToNumber(text));
    uint64_t expected = std::bit_cast<uint64_t>(strtodAfterDMapping(text));
#if defined(_WIN32)
    // Two independent readings that agree settle a text; where they do not,
    // the exact reading decides.
    if (read != expected) expected = std::bit_cast<uint64_t>(testing::readDecimalTextExactly(text));
#endif
    if (read == expected) return true;
    ADD_FAILURE() << "text (" << text.size() << " characters): "
                  << (text.size() > 300 ? text.substr(0, 300) + "..." : text) << "\n  read bits " << std::hex
                  << read << ", strtod bits " << expected;
    return false;
}

class TextMaker {
public:
    explicit TextMaker(uint64_t seed) : random_(seed) {}

    uint64_t next() { return random_(); }
    int below(int n) { return static_cast<int>(random_() % static_cast<uint64_t>(n)); }
    char digit() { return static_cast<char>('0' + below(10)); }

    // A sign or none, the way instrument files and scripts write them.
    void sign(std::string& text) {
        int choice = below(4);
        if (choice == 0) text += '-';
        if (choice == 1) text += '+';
    }

    // An exponent with any mark, any sign style and leading zeros.
    void exponent(std::string& text, int value) {
        static const char kMarks[] = {'e', 'E', 'd', 'D'};
        text += kMarks[below(4)];
        if (value < 0) {
            text += '-';
        } else if (below(2) == 0) {
            text += '+';
        }
        if (below(8) == 0) text.append(static_cast<size_t>(below(4)), '0');
        text += std::to_string(value < 0 ? -value : value);
    }

    // Significant digits with the point anywhere among them (or absent), and
    // leading zeros now and then.
    void digits(std::string& text, int count, bool allowLeadingZeros) {
        if (allowLeadingZeros && below(4) == 0) text.append(static_cast<size_t>(1 + below(30)), '0');
        int point = below(count + 2) - 1;  // -1: no point
        text += static_cast<char>('1' + below(9));
        for (int i = 1; i < count; ++i) {
            if (i == point) text += '.';
            text += digit();
        }
        if (point == count) text += '.';
    }

private:
    std::mt19937_64 random_;
};

// An unsigned integer in base 10^9, lowest limb first: exact decimal
// expansions of doubles and of the midpoints between them.
class Decimal {
public:
    explicit Decimal(uint64_t value) {
        while (value != 0) {
            limbs_.push_back(static_cast<uint32_t>(value % 1000000000u));
            value /= 1000000000u;
        }
    }
    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product % 1000000000u);
            carry = product / 1000000000u;
        }
        while (carry != 0) {
            limbs_.push_back(static_cast<uint32_t>(carry % 1000000000u));
            carry /= 1000000000u;
        }
    }
    void multiplyByPower(uint32_t base, uint32_t chunk, int chunkExponent, int exponent) {
        for (; exponent >= chunkExponent; exponent -= chunkExponent) multiply(chunk);
        for (; exponent > 0; --exponent) multiply(base);
    }
    std::string text() const {
        if (limbs_.empty()) return "0";
        std::string result = std::to_string(limbs_.back());
        for (size_t i = limbs_.size() - 1; i > 0; --i) {
            std::string part = std::to_string(limbs_[i - 1]);
            result.append(9 - part.size(), '0');
            result += part;
        }
        return result;
    }

private:
    std::vector<uint32_t> limbs_;
};

// The exact value of significand x 2^binaryExponent as digits and a power
// of ten: digits x 10^decimalExponent.
std::string exactDigits(uint64_t significand, int binaryExponent, int& decimalExponent) {
    Decimal value(significand);
    if (binaryExponent >= 0) {
        value.multiplyByPower(2, 1u << 29, 29, binaryExponent);
        decimalExponent = 0;
    } else {
        value.multiplyByPower(5, 1220703125u, 13, -binaryExponent);  // 5^13
        decimalExponent = binaryExponent;
    }
    return value.text();
}

constexpr uint64_t kSeed = 20261225;

TEST(NumberAgreement, RandomTextsOfOneToFortyDigits) {
    TextMaker maker(kSeed);
    std::string text;
    int failures = 0;
    for (int i = 0; i < 2000000 && failures < 10; ++i) {
        text.clear();
        if (maker.below(16) == 0) text.append(static_cast<size_t>(1 + maker.below(3)), ' ');
        maker.sign(text);
        int count = 1 + maker.below(40);
        maker.digits(text, count, true);
        if (maker.below(8) != 0) {
            // Mostly near the double range, its edges included.
            maker.exponent(text, maker.below(8) == 0 ? maker.below(900) - 450 : maker.below(660) - 340 - count / 2);
        }
        if (maker.below(8) == 0) text += "GHz";
        failures += !agrees(text);
    }
}

// Texts at, just above and just below the midpoint between two doubles,
// exact doubles, and such texts cut short: the cases where rounding is
// decided by the last digits. Most lie in the common range, the rest
// anywhere from the subnormals to the largest doubles.
TEST(NumberAgreement, MidpointsAndExactDoubles) {
    TextMaker maker(kSeed + 1);
    std::string text;
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        uint64_t significand = (uint64_t{1} << 52) | (maker.next() >> 12);
        int binaryExponent = maker.below(4) == 0 ? maker.below(2098) - 1074 - 52 : maker.below(260) - 130 - 52;
        if (binaryExponent < -1074) {
            // Subnormal: fewer significant bits.
            significand >>= -1074 - binaryExponent;
            binaryExponent = -1074;
            if (significand == 0) significand = 1;
        }
        if (binaryExponent > 1023 - 52) binaryExponent = 1023 - 52;
        bool midpoint = maker.below(4) != 0;
        if (midpoint) {
            significand = 2 * significand + 1;
            --binaryExponent;
        }
        int decimalExponent;
        std::string digits = exactDigits(significand, binaryExponent, decimalExponent);
        switch (maker.below(4)) {
            case 0:  // exact
                break;
            case 1: {  // a hair above
                size_t zeros = static_cast<size_t>(maker.below(900));
                digits.append(zeros, '0');
                digits += '1';
                decimalExponent -= static_cast<int>(zeros) + 1;
                break;
            }
            case 2:  // a hair below, where the last digit allows it
                if (digits.back() != '0') {
                    --digits.back();
                    size_t nines = static_cast<size_t>(1 + maker.below(40));
                    digits.append(nines, '9');
                    decimalExponent -= static_cast<int>(nines);
                }
                break;
            default: {  // cut short
                size_t keep = static_cast<size_t>(1 + maker.below(static_cast<int>(digits.size())));
                decimalExponent += static_cast<int>(digits.size() - keep);
                digits.resize(keep);
                break;
            }
        }
        text.clear();
        maker.sign(text);
        text += digits;
        maker.exponent(text, decimalExponent);
        failures += !agrees(text);
    }
}

// Texts of 800 to 1,200 significant digits: every digit can matter.
TEST(NumberAgreement, TextsOverEightHundredDigits) {
    TextMaker maker(kSeed + 2);
    std::string text;
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        text.clear();
        maker.sign(text);
        int count = 800 + maker.below(400);
        maker.digits(text, count, true);
        maker.exponent(text, maker.below(700) - 350 - count / (1 + maker.below(2)));
        failures += !agrees(text);
    }
}

// The last decimal exponents before overflow, the smallest normal and
// subnormal doubles and half of the smallest subnormal, with nearby digits.
TEST(NumberAgreement, EdgesOfTheExponentRange) {
    static const char* const kEdges[] = {
        "1.7976931348623157", "1.7976931348623158", "1.797693134862315807", "1.7976931348623159",
        "2.2250738585072011", "2.2250738585072012", "2.2250738585072014", "4.9406564584124654",
        "2.4703282292062327", "2.4703282292062328", "1", "9.9999999999999999",
    };
    static const int kExponents[] = {308, 309, 307, -308, -307, -309, -324, -323, -325, -322};
    TextMaker maker(kSeed + 3);
    std::string text;
    int failures = 0;
    for (const char* edge : kEdges) {
        for (int exponent : kExponents) {
            for (int variant = 0; variant < 200; ++variant) {
                text.assign(edge);
                // Some more digits after the edge value itself.
                int extra = maker.below(24);
                if (text.find('.') == std::string::npos && extra > 0) text += '.';
                for (int k = 0; k < extra; ++k) text += maker.digit();
                maker.exponent(text, exponent);
                failures += !agrees(text);
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// A million digits with an exponent that brings them back into range: the
// exponent and the digit shift must both count in full.
TEST(NumberAgreement, MillionDigitTextsWithCompensatingExponents) {
    const std::string zeros(1000000, '0');
    const std::string nines(1000000, '9');
    const std::string texts[] = {
        "1" + zeros + "e-1000000",
        "1" + zeros + "D-1000000",
        "0." + zeros + "1e1000001",
        "-0." + zeros + "17976931348623157d1000309",
        "9007199254740993" + zeros + "e-1000000",         // a tie, to even
        "9007199254740993" + zeros + "1e-1000001",        // just above the tie
        "9007199254740992" + nines + "e-1000000",         // just below the tie
        "2.4703282292062327208828439643411068618252990130716238221279284125033775363510437593264991818081799618989828234772285886546332835517796989819938739800539093906315035659515570226392290858392449105184435931802849936536152500319370457678249219365623669863658480757001585769269903706311928279558551332927834338409351978015531246597263579574622766465272827220056374006485499977096599470454020828166226237857393450736339007967761930577506740176324673600968951340535537458516661134223766678604162159680461914467291840300530057530849048765391711386591646239524912623653881879636239373280423891018672348497668235089863388587925628302755995657524455507255189313690836254779186948667994968324049705821028513185451396213837722826145437693412532098591327667236328125e-324" + std::string(20, '0') + "e0",
        zeros + "1e-1",
        "0." + zeros + "e999999",
        "1" + zeros + "e-999700",
        "1" + zeros + "e-1000400",
    };
    for (const std::string& text : texts) EXPECT_TRUE(agrees(text));
    EXPECT_EQ(textToNumber(texts[0]), 1.0);
    EXPECT_EQ(textToNumber(texts[1]), 1.0);
}

// Hexadecimal floating forms, read only after a sign or white space, with
// D and d read as E and e among their digits. glibc's strtod misrounds some
// of them in the subnormal range (it gives 0x87abeb0f68230 for
// 0x87ABEB0F68230Cp-1078), so the reference here is plain: at most 16
// significant hexadecimal digits are an exact 64-bit integer, scaled exactly
// in the 80-bit long double of every build and then rounded once.
static_assert(std::numeric_limits<long double>::digits >= 64 && std::numeric_limits<long double>::max_exponent >= 16384);

double plainHexadecimalReading(const std::string& text) {
    std::string digits;  // every digit, without the point
    long exponent = 0;
    bool afterPoint = false;
    size_t at = 3;  // after the sign and "0x"
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
        } else if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
            exponent -= afterPoint ? 4 : 0;
        } else {
            break;
        }
    }
    if (at < text.size() && (text[at] == 'p' || text[at] == 'P')) exponent += std::stol(text.substr(at + 1));
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        exponent += 4;
    }
    uint64_t bits = 0;
    for (char c : digits) {
        if (c == 'd' || c == 'D') c = 'e';
        bits = bits * 16 + static_cast<uint64_t>(std::stoi(std::string(1, c), nullptr, 16));
    }
    double magnitude = static_cast<double>(std::ldexp(static_cast<long double>(bits), static_cast<int>(exponent)));
    return text[0] == '-' ? -magnitude : magnitude;
}

TEST(NumberAgreement, SignedHexadecimalForms) {
    static const char kHexDigits[] = "0123456789abcdefABCDEFdD";
    TextMaker maker(kSeed + 4);
    std::string text;
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        text.assign(maker.below(2) == 0 ? "-0x" : "+0X");
        int count = 1 + maker.below(16);
        if (maker.below(4) == 0) text.append(static_cast<size_t>(maker.below(40)), '0');
        int point = maker.below(count + 2) - 1;
        for (int k = 0; k < count; ++k) {
            if (k == point) text += '.';
            text += kHexDigits[maker.below(24)];
        }
        if (point >= count && maker.below(2) == 0) text += '.';
        if (text.find('.') != std::string::npos && maker.below(4) == 0) text.append(static_cast<size_t>(maker.below(40)), '0');
        if (maker.below(4) != 0) {
            text += maker.below(2) == 0 ? 'p' : 'P';
            if (maker.below(2) == 0) text += '-';
            text += std::to_string(maker.below(1200));
        }
        uint64_t read = std::bit_cast<uint64_t>(textToNumber(text));
        uint64_t expected = std::bit_cast<uint64_t>(plainHexadecimalReading(text));
        EXPECT_EQ(read, expected) << text;
        failures += read != expected;
    }
}

#if !defined(_WIN32)
// The exact reading that stands in for strtod on Windows agrees with glibc.
TEST(NumberAgreement, ExactReferenceAgreesWithStrtod) {
    TextMaker maker(kSeed + 5);
    std::string text;
    int failures = 0;
    for (int i = 0; i < 40000 && failures < 10; ++i) {
        text.clear();
        if (maker.below(16) == 0) text += ' ';
        maker.sign(text);
        int count = 1 + (maker.below(8) == 0 ? maker.below(1000) : maker.below(40));
        maker.digits(text, count, true);
        maker.exponent(text, maker.below(700) - 360 - count / 2);
        uint64_t exact = std::bit_cast<uint64_t>(testing::readDecimalTextExactly(text));
        uint64_t expected = std::bit_cast<uint64_t>(strtodAfterDMapping(text));
        EXPECT_EQ(exact, expected) << text;
        failures += exact != expected;
    }
}
#endif

}  // namespace
}  // namespace s2p
