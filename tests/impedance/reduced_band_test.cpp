// The reduced band the models are fitted on: bounded whatever the number of
// points, each bin the mean of its points, in rising frequency.
#include <gtest/gtest.h>

#include <cmath>

#include "impedance/reduced_band.h"

namespace s2p {
namespace {

NoisyPoint pointAt(double frequency, double resistance, double reactance, double noise) {
    NoisyPoint p;
    p.point.frequency = frequency;
    p.point.resistance = resistance;
    p.point.reactance = reactance;
    p.resistanceNoise = noise;
    p.reactanceNoise = 2 * noise;
    return p;
}

TEST(ReducedBand, AFewPointsStayAsTheyAre) {
    ReducedBand band;
    for (int i = 0; i < 50; ++i) band.add(pointAt(1e6 * (1 + i), i, -i, 0.1));
    std::vector<NoisyPoint> points = band.points();
    ASSERT_EQ(points.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_DOUBLE_EQ(points[static_cast<size_t>(i)].point.frequency, 1e6 * (1 + i));
        EXPECT_DOUBLE_EQ(points[static_cast<size_t>(i)].point.resistance, i);
        EXPECT_DOUBLE_EQ(points[static_cast<size_t>(i)].resistanceNoise, 0.1);
    }
}

TEST(ReducedBand, AMillionPointsOverNineDecadesFitTheBinsAsMeans) {
    ReducedBand band;
    const int count = 1000000;
    for (int i = 0; i < count; ++i) {
        double f = 1e1 * std::pow(1e9, static_cast<double>(i) / (count - 1));
        // R is log10 f: the mean of a bin lies between its first and last.
        band.add(pointAt(f, std::log10(f), 1.0, 1.0));
    }
    std::vector<NoisyPoint> points = band.points();
    ASSERT_LE(points.size(), ReducedBand::kBins);
    ASSERT_GE(points.size(), ReducedBand::kBins / 2);
    double total = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const NoisyPoint& p = points[i];
        if (i > 0) {
            EXPECT_GT(p.point.frequency, points[i - 1].point.frequency);
        }
        EXPECT_NEAR(p.point.resistance, std::log10(p.point.frequency), 1e-2);
        EXPECT_DOUBLE_EQ(p.point.reactance, 1.0);
        // The noise of the mean of n points of noise 1 is 1/sqrt(n).
        double n = 1.0 / (p.resistanceNoise * p.resistanceNoise);
        total += n;
        EXPECT_NEAR(p.reactanceNoise, 2 * p.resistanceNoise, 1e-12);
    }
    EXPECT_NEAR(total, count, 1e-3 * count);
}

TEST(ReducedBand, APointAtZeroHertzIsLeftOut) {
    ReducedBand band;
    band.add(pointAt(0.0, 0.028, 0.0, 0.001));
    band.add(pointAt(1e3, 0.03, 0.001, 0.001));
    std::vector<NoisyPoint> points = band.points();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_DOUBLE_EQ(points[0].point.frequency, 1e3);
}

}  // namespace
}  // namespace s2p
