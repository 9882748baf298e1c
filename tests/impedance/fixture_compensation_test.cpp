// s2pz's compensation standards and the table's frequency text, case by
// case: the band's edges, the interpolation between points, the formula
// with one standard or both, the decimal shift by the unit.
#include <gtest/gtest.h>

#include <string>

#include "impedance/fixture_compensation.h"
#include "impedance/frequency_text.h"

namespace s2p {
namespace {

// Points are given as frequency, resistance, reactance, in rising frequency; the list is taken by
// value and moved into the standard.
CompensationStandard standard(const char* name, std::vector<StandardPoint> points) {
    CompensationStandard made;
    made.name = name;
    made.points = std::move(points);
    return made;
}

TEST(CompensationStandard, CoversItsBandWithBothEdges) {
    CompensationStandard open = standard("open.s2p", {{1e6, 1, 2}, {2e6, 3, 6}, {4e6, 5, -2}});
    EXPECT_TRUE(open.covers(1e6));
    EXPECT_TRUE(open.covers(4e6));
    EXPECT_FALSE(open.covers(0.999999e6));
    EXPECT_FALSE(open.covers(4.000001e6));
    // With no points there is no first or last frequency to compare with, so an empty standard
    // covers nothing.
    EXPECT_FALSE(CompensationStandard{}.covers(1e6));
}

TEST(CompensationStandard, InterpolatesLinearlyInFrequency) {
    CompensationStandard open = standard("open.s2p", {{1e6, 1, 2}, {2e6, 3, 6}, {4e6, 5, -2}});
    struct Case {
        double frequency, resistance, reactance;
    };
    // The two spans differ in width, and 3e6 lies halfway through the second: 3 + (5 - 3) / 2 = 4
    // and 6 + (-2 - 6) / 2 = 2. Interpolating over log frequency would give other values there.
    const Case cases[] = {{1e6, 1, 2}, {1.5e6, 2, 4}, {2e6, 3, 6}, {3e6, 4, 2}, {4e6, 5, -2}};
    for (const Case& c : cases) {
        StandardPoint at = open.at(c.frequency);
        EXPECT_DOUBLE_EQ(at.resistance, c.resistance) << c.frequency;
        EXPECT_DOUBLE_EQ(at.reactance, c.reactance) << c.frequency;
    }
}

TEST(FixtureCompensation, TakesOutTheShortInSeriesAndTheOpenAcross) {
    // Zs = 1 + 2j, Zo - Zs = -100j (Yo = 0.01j), Zm = 11 + 12j:
    // Zm - Zs = 10 + 10j; (10 + 10j) / (1 - (10 + 10j) 0.01j) = (10 + 10j) / (1.1 - 0.1j).
    FixtureCompensation both;
    // Both ends of each standard carry the same values, so interpolation at 1.5e6 gives them back
    // and the cases test the formula alone.
    both.shortCircuit = standard("short.s2p", {{1e6, 1, 2}, {2e6, 1, 2}});
    both.open = standard("open.s2p", {{1e6, 1, -98}, {2e6, 1, -98}});
    struct Case {
        const char* name;
        bool open, shortCircuit;
        double resistance, reactance;
    };
    // Multiplying by the conjugate 1.1 + 0.1j gives (10 + 12j) / 1.22, about 8.197 + 9.836j.
    const double r = (10 * 1.1 - 10 * 0.1) / (1.1 * 1.1 + 0.1 * 0.1);
    const double x = (10 * 1.1 + 10 * 0.1) / (1.1 * 1.1 + 0.1 * 0.1);
    // Open alone: Yo = 1 / (1 - 98j); short alone: Zm - Zs.
    const double openR = 11 - 0, openX = 12;
    const double yr = 1 / (1 + 98.0 * 98), yi = 98 / (1 + 98.0 * 98);
    // dr + j di is 1 - Zm Yo. Without a short, Zs counts as zero, so the whole Zm = 11 + 12j
    // enters here and in the quotient.
    const double dr = 1 - (openR * yr - openX * yi), di = -(openR * yi + openX * yr);
    const Case cases[] = {
        {"both", true, true, r, x},
        {"short", false, true, 10, 10},
        {"open", true, false, (openR * dr + openX * di) / (dr * dr + di * di),
         (openX * dr - openR * di) / (dr * dr + di * di)},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps a standard of an earlier case from taking part in
        // this one.
        FixtureCompensation compensation;
        if (c.open) compensation.open = both.open;
        if (c.shortCircuit) compensation.shortCircuit = both.shortCircuit;
        ElementPoint point;
        point.frequency = 1.5e6;
        point.resistance = 11;
        point.reactance = 12;
        // The point is changed in place, and its frequency must be set first because the standards
        // are read at that frequency.
        compensation.compensate(point, 50.0);
        EXPECT_NEAR(point.resistance, c.resistance, 1e-12) << c.name;
        EXPECT_NEAR(point.reactance, c.reactance, 1e-12) << c.name;
    }
    EXPECT_EQ(both.description(), "open and short (open.s2p, short.s2p)");
    // Neither standard covers 0.5e6; the open is the one reported, as a pointer into the object
    // itself, so it is valid no longer than that object.
    EXPECT_EQ(both.missing(0.5e6), &both.open);
}

TEST(HertzText, ShiftsTheDecimalByTheUnit) {
    struct Case {
        const char* spelled;
        int exponent;
        const char* text;
    };
    // The digits are moved as text: 0.0010054520051 with exponent 9 has its point nine places
    // further right, 1005452.0051, with no digit lost. Plain notation ends between 1e20 and 1e21
    // above, and between 1.25e-6 and 1.25e-7 below.
    const Case cases[] = {
        {"0.0010054520051", 9, "1005452.0051"},
        {"1.000000000E+08", 0, "100000000"},
        {"-1.5", 3, "-1500"},
        {"0", 9, "0"},
        {"-0.000", 6, "0"},
        {".5", 0, "0.5"},
        {"5.", 3, "5000"},
        {"1e20", 0, "100000000000000000000"},
        {"1e21", 0, "1e+21"},
        {"1.25e-6", 0, "0.00000125"},
        {"1.25e-7", 0, "1.25e-7"},
        // Not plain decimals: the shortest text of the value instead.
        {"1.5e", 0, "2.5"},
        {"1.5GHz", 0, "2.5"},
        {"1e99999", 0, "2.5"},
        {"1234567890123456789012345678901", 0, "2.5"},
        {"", 0, "2.5"},
    };
    for (const Case& c : cases) {
        char text[kHertzTextRoom];
        // The text is read up to the returned end, so the test does not rely on a terminating NUL.
        char* end = hertzText(c.spelled, c.exponent, 2.5, text);
        EXPECT_EQ(std::string(text, end), c.text) << c.spelled;
    }
}

}  // namespace
}  // namespace s2p
