/*
 * Takes the fixture's series and parallel parts out of a measured impedance, using the open and
 * short standards interpolated to the measured frequency. compensate does not check the band
 * itself: outside it, at() holds the nearest end point, so a caller asks missing() first.
 * openNotAboveShort compares the two standards with each other, before any part is involved.
 */
#include "impedance/fixture_compensation.h"

#include <algorithm>
#include <cmath>

namespace s2p {

namespace {

struct Rect {
    double re;
    double im;
};

Rect operator-(Rect a, Rect b) { return {a.re - b.re, a.im - b.im}; }
Rect operator*(Rect a, Rect b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Rect operator/(Rect a, Rect b) {
    double d = b.re * b.re + b.im * b.im;
    return {(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
}

Rect impedanceOf(const StandardPoint& point) { return {point.resistance, point.reactance}; }

}  // namespace

bool CompensationStandard::covers(double frequency) const {
    // given() comes first because front() and back() need a point. Both band ends count as
    // covered.
    return given() && frequency >= points.front().frequency && frequency <= points.back().frequency;
}

StandardPoint CompensationStandard::at(double frequency) const {
    // This finds the first point strictly above `frequency`, so the divisor below is positive even
    // where a frequency is repeated. The last point's own frequency finds none and returns that
    // point.
    auto above = std::upper_bound(points.begin(), points.end(), frequency,
                                  [](double f, const StandardPoint& p) { return f < p.frequency; });
    if (above == points.begin()) return points.front();
    if (above == points.end()) return points.back();
    const StandardPoint& low = *(above - 1);
    const StandardPoint& high = *above;
    // Between 1 and 3 MHz, 1.5 MHz gives t = 0.25; an R going from 10 to 20 ohm then reads 12.5.
    double t = (frequency - low.frequency) / (high.frequency - low.frequency);
    return {frequency, low.resistance + t * (high.resistance - low.resistance),
            low.reactance + t * (high.reactance - low.reactance)};
}

const CompensationStandard* FixtureCompensation::missing(double frequency) const {
    // A standard that is not given is never reported; when both miss the frequency, the open is
    // named.
    if (open.given() && !open.covers(frequency)) return &open;
    if (shortCircuit.given() && !shortCircuit.covers(frequency)) return &shortCircuit;
    return nullptr;
}

void FixtureCompensation::compensate(ElementPoint& point, double referenceResistance) const {
    const Rect one{1.0, 0.0};
    Rect series{0.0, 0.0};
    // This must come before the open's step, which subtracts the same series impedance; without a
    // short it stays 0.
    if (shortCircuit.given()) series = impedanceOf(shortCircuit.at(point.frequency));
    Rect difference = Rect{point.resistance, point.reactance} - series;
    Rect z = difference;
    if (open.given()) {
        // With short 1, open 1001 and measured 501 ohm, difference is 500 and across 0.001, so z =
        // 500 / (1 - 0.5) = 1000 ohm.
        Rect across = one / (impedanceOf(open.at(point.frequency)) - series);
        z = difference / (one - difference * across);
    }
    setImpedance(point, z.re, z.im, referenceResistance);
}

double FixtureCompensation::openNotAboveShort() const {
    if (!open.given() || !shortCircuit.given()) return NAN;
    double first = NAN;
    // Points rise in frequency, so the first hit in a standard is its lowest and the scan can stop
    // there.
    auto look = [&](const CompensationStandard& own) {
        for (const StandardPoint& p : own.points) {
            if (!open.covers(p.frequency) || !shortCircuit.covers(p.frequency)) continue;
            StandardPoint o = open.at(p.frequency), s = shortCircuit.at(p.frequency);
            if (std::hypot(o.resistance, o.reactance) > std::hypot(s.resistance, s.reactance)) continue;
            // The negated test is also true while `first` is NaN, so it stores the first hit and
            // later only a lower one.
            if (!(first <= p.frequency)) first = p.frequency;
            return;
        }
    };
    look(open);
    look(shortCircuit);
    return first;
}

std::string FixtureCompensation::description() const {
    if (open.given() && shortCircuit.given()) return "open and short (" + open.name + ", " + shortCircuit.name + ")";
    if (open.given()) return "open (" + open.name + ")";
    // This is also reached when neither standard is given, so the text has meaning only when
    // applied() holds.
    return "short (" + shortCircuit.name + ")";
}

}  // namespace s2p
