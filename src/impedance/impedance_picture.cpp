#include "impedance/impedance_picture.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <vector>

#include "impedance/decimal_logs.h"
#include "impedance/value_text.h"

namespace s2p {

namespace {


// The page and its three panels, in SVG user units (pixels).
constexpr double kWidth = 1120;
constexpr double kHeight = 640;
constexpr double kSmithX = 270, kSmithY = 350, kSmithRadius = 220;
constexpr double kPlotLeft = 610, kPlotRight = 1030;
constexpr double kUpperTop = 95, kUpperBottom = 300;
constexpr double kLowerTop = 395, kLowerBottom = 580;

constexpr const char* kMagnitudeColour = "#1f5fbf";
constexpr const char* kPhaseColour = "#d9730d";
constexpr const char* kResistanceColour = "#2e8b3a";
constexpr const char* kReactanceColour = "#8e3bb5";
// The model: dark dashes over each measured trace.
constexpr const char* kModelStyle = "stroke=\"#202020\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\"";

std::string number(double value) {
    char digits[32];
    char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    std::string text(digits, end);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

// Text for the picture: engineering notation, with the micro sign.
std::string valueText(double value, std::string_view unit) {
    std::string text = engineeringText(value, unit);
    size_t micro = text.size() - unit.size() - 1;
    if (micro < text.size() && text[micro] == 'u' && micro > 0 && text[micro - 1] == ' ') {
        text.replace(micro, 1, "\xC2\xB5");
    }
    return text;
}

// 10^exponent as a tick label: "100 kHz", "10 m\u03A9".
std::string decadeText(int exponent, std::string_view unit) {
    static constexpr const char* kPrefixes[] = {"a", "f", "p", "n", "\xC2\xB5", "m", "", "k", "M", "G", "T", "P", "E"};
    int group = exponent >= 0 ? exponent / 3 * 3 : -((-exponent + 2) / 3 * 3);
    if (group < -18 || group > 18) return "1e" + std::to_string(exponent) + " " + std::string(unit);
    std::string text = "1";
    text.append(static_cast<size_t>(exponent - group), '0');
    text += ' ';
    text += kPrefixes[(group + 18) / 3];
    text += unit;
    return text;
}

// A round value such as 2e8 as "200 MHz": engineering text without its
// trailing zeros.
std::string roundText(double value, std::string_view unit) {
    std::string text = valueText(value, unit);
    size_t space = text.find(' ');
    size_t point = text.find('.');
    if (point == std::string::npos || point > space) return text;
    size_t end = space;
    while (end > point + 1 && text[end - 1] == '0') --end;
    if (end == point + 1) --end;
    text.erase(end, space - end);
    return text;
}

// The bytes of `text` as XML character data: markup characters escaped,
// bytes that are not UTF-8 shown as "?".
std::string xmlText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c < 0x20) out += '?';
        else if (c < 0x80) out += static_cast<char>(c);
        else {
            size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            bool valid = length > 0 && i + length <= text.size();
            for (size_t k = 1; valid && k < length; ++k) {
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out.append(text.substr(i, length));
                i += length - 1;
            } else {
                out += '?';
            }
        }
    }
    return out;
}

struct Range {
    double low;
    double high;
};

// From a value range to a pixel range.
double scaled(double value, Range from, double to0, double to1) {
    return to0 + (value - from.low) / (from.high - from.low) * (to1 - to0);
}

// Decades that hold [low, high] (both > 0 as logs): whole decades, one at least.
Range decadesAround(double logLow, double logHigh) {
    double low = std::floor(logLow + 1e-9), high = std::ceil(logHigh - 1e-9);
    if (high <= low) high = low + 1;
    return {low, high};
}

class Svg {
public:
    std::string text;

    void line(double x1, double y1, double x2, double y2, std::string_view style) {
        text += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" +
                number(y2) + "\" " + std::string(style) + "/>\n";
    }
    void label(double x, double y, std::string_view content, std::string_view anchor, std::string_view style = "") {
        text += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + std::string(anchor) + "\"";
        if (!style.empty()) text += " " + std::string(style);
        text += ">" + std::string(content) + "</text>\n";
    }
    void polyline(const std::vector<std::pair<double, double>>& points, std::string_view style) {
        if (points.empty()) return;
        text += "<polyline fill=\"none\" " + std::string(style) + " points=\"";
        for (size_t i = 0; i < points.size(); ++i) {
            if (i > 0) text += ' ';
            text += number(points[i].first) + "," + number(points[i].second);
        }
        text += "\"/>\n";
    }
};

// The points of one trace, in file order: per column its first and last
// point and the extremes of the given quantities.
std::vector<PlotPoint> tracePoints(const PictureState& state, std::initializer_list<Plotted> quantities) {
    std::vector<PlotPoint> points;
    for (const PictureColumn& column : state.columns()) {
        if (!column.used) continue;
        size_t begin = points.size();
        points.push_back(column.first);
        for (Plotted q : quantities) {
            points.push_back(column.lowest[static_cast<size_t>(q)]);
            points.push_back(column.highest[static_cast<size_t>(q)]);
        }
        points.push_back(column.last);
        std::sort(points.begin() + static_cast<std::ptrdiff_t>(begin), points.end(),
                  [](const PlotPoint& a, const PlotPoint& b) { return a.index < b.index; });
        points.erase(std::unique(points.begin() + static_cast<std::ptrdiff_t>(begin), points.end(),
                                 [](const PlotPoint& a, const PlotPoint& b) { return a.index == b.index; }),
                     points.end());
    }
    return points;
}

// The model's Z at log-spaced frequencies over the band, as plot points.
std::vector<PlotPoint> modelCurve(const PictureState& state, const PictureLabels& labels) {
    std::vector<PlotPoint> curve;
    if (labels.model == nullptr || state.empty()) return curve;
    double low = state.firstPoint().logFrequency, high = state.lastPoint().logFrequency;
    for (size_t i = 0; i < kModelCurvePoints; ++i) {
        PlotPoint p;
        p.index = i;
        p.logFrequency = low + (high - low) * static_cast<double>(i) / static_cast<double>(kModelCurvePoints - 1);
        p.frequency = tenToThe(p.logFrequency);
        std::complex<double> z = modelImpedance(*labels.model, p.frequency);
        if (!std::isfinite(z.real()) || !std::isfinite(z.imag())) continue;
        ElementPoint element;
        element.resistance = z.real();
        element.reactance = z.imag();
        p.resistance = z.real();
        p.reactance = z.imag();
        p.magnitude = impedanceMagnitude(element);
        p.phase = impedancePhaseDegrees(element);
        std::complex<double> gamma = quotient(z - labels.referenceResistance, z + labels.referenceResistance);
        p.gammaReal = gamma.real();
        p.gammaImaginary = gamma.imag();
        curve.push_back(p);
    }
    return curve;
}

struct Smith {
    double x(double re) const { return kSmithX + kSmithRadius * re; }
    double y(double im) const { return kSmithY - kSmithRadius * im; }
};

void drawSmithGrid(Svg& svg) {
    Smith s;
    svg.text += "<clipPath id=\"unit\"><circle cx=\"" + number(kSmithX) + "\" cy=\"" + number(kSmithY) + "\" r=\"" +
                number(kSmithRadius) + "\"/></clipPath>\n";
    svg.text += "<g fill=\"none\" stroke=\"#b8b8b8\" stroke-width=\"0.8\" clip-path=\"url(#unit)\">\n";
    for (double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        svg.text += "<circle cx=\"" + number(s.x(r / (1 + r))) + "\" cy=\"" + number(kSmithY) + "\" r=\"" +
                    number(kSmithRadius / (1 + r)) + "\"/>\n";
    }
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        svg.text += "<circle cx=\"" + number(s.x(1)) + "\" cy=\"" + number(s.y(1 / x)) + "\" r=\"" +
                    number(kSmithRadius / std::fabs(x)) + "\"/>\n";
    }
    svg.text += "</g>\n";
    svg.line(s.x(-1), kSmithY, s.x(1), kSmithY, "stroke=\"#b8b8b8\" stroke-width=\"0.8\"");
    svg.text += "<circle cx=\"" + number(kSmithX) + "\" cy=\"" + number(kSmithY) + "\" r=\"" + number(kSmithRadius) +
                "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1.5\"/>\n";
    for (double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        svg.label(s.x((r - 1) / (r + 1)) + 2, kSmithY - 4, number(r), "start", "font-size=\"10\" fill=\"#666\"");
    }
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        double re = (x * x - 1) / (x * x + 1), im = 2 * x / (x * x + 1);
        svg.label(s.x(re * 1.07), s.y(im * 1.07) + 4, (x > 0 ? "+j" : "\xE2\x88\x92j") + number(std::fabs(x)),
                  "middle", "font-size=\"10\" fill=\"#666\"");
    }
}

// A labelled point of the Smith chart; the label goes toward the centre.
void marker(Svg& svg, double x, double y, std::string_view colour, std::string_view text, double dy) {
    svg.text += "<circle cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"4.5\" fill=\"" + std::string(colour) +
                "\" stroke=\"#000\" stroke-width=\"0.8\"/>\n";
    bool left = x < kSmithX;
    svg.label(left ? x + 9 : x - 9, y + dy, text, left ? "start" : "end",
              "font-size=\"11\" fill=\"" + std::string(colour) + "\"");
}

void drawSmith(Svg& svg, const PictureState& state, const PictureLabels& labels, const std::vector<PlotPoint>& model) {
    Smith s;
    svg.label(kSmithX, 75, "Smith chart of \xCE\x93 (impedance grid, R = " + xmlText(valueText(labels.referenceResistance, "\xCE\xA9")) + ")",
              "middle", "font-size=\"14\" font-weight=\"bold\"");
    drawSmithGrid(svg);
    if (state.empty()) return;
    std::vector<std::pair<double, double>> points;
    for (const PlotPoint& p : tracePoints(state, {Plotted::GammaReal, Plotted::GammaImaginary})) {
        points.emplace_back(s.x(p.gammaReal), s.y(p.gammaImaginary));
    }
    svg.polyline(points, "stroke=\"" + std::string(kMagnitudeColour) + "\" stroke-width=\"1.6\"");
    points.clear();
    for (const PlotPoint& p : model) points.emplace_back(s.x(p.gammaReal), s.y(p.gammaImaginary));
    svg.polyline(points, std::string("clip-path=\"url(#unit)\" ") + kModelStyle);
    const PlotPoint& first = state.firstPoint();
    const PlotPoint& last = state.lastPoint();
    marker(svg, s.x(first.gammaReal), s.y(first.gammaImaginary), "#1a7f1a", xmlText(valueText(first.frequency, "Hz")), -6);
    marker(svg, s.x(last.gammaReal), s.y(last.gammaImaginary), "#c0202a", xmlText(valueText(last.frequency, "Hz")), 14);
    if (labels.resonanceFound) {
        // At resonance X = 0: Gamma lies on the real axis.
        double r = labels.resonanceResistance / labels.referenceResistance;
        double re = (r - 1) / (r + 1);
        if (std::isfinite(re)) {
            double x = s.x(re), y = kSmithY;
            svg.text += "<path d=\"M" + number(x) + "," + number(y - 6) + " l6,6 l-6,6 l-6,-6 z\" fill=\"#f2c200\" stroke=\"#000\" stroke-width=\"0.8\"/>\n";
            bool left = x < kSmithX;
            svg.label(left ? x + 10 : x - 10, y + 18, "SRF " + xmlText(valueText(labels.resonanceFrequency, "Hz")),
                      left ? "start" : "end", "font-size=\"11\" fill=\"#7a5f00\"");
        }
    }
    svg.label(kSmithX - kSmithRadius, kSmithY + kSmithRadius + 42,
              "<tspan fill=\"#1a7f1a\">\xE2\x97\x8F</tspan> first point   <tspan fill=\"#c0202a\">\xE2\x97\x8F</tspan> last point   "
              "<tspan fill=\"#c9a000\">\xE2\x97\x86</tspan> self-resonance (X = 0)", "start",
              "font-size=\"11\" fill=\"#444\"");
    if (labels.model != nullptr) {
        // The legend of the dashed curves, for all three panels.
        double y = kSmithY + kSmithRadius + 60;
        double x = kSmithX - kSmithRadius;
        svg.line(x, y - 4, x + 28, y - 4, kModelStyle);
        svg.label(x + 34, y, "model: " + xmlText(labels.model->model->name) + ", " + xmlText(labels.model->model->circuit) +
                                 " (rms error " + significantText(labels.model->rmsError * 100.0, 3) + " %)",
                  "start", "font-size=\"11\" fill=\"#202020\"");
    }
}

void frequencyAxis(Svg& svg, Range decades, double bottom, double top) {
    int step = decades.high - decades.low > 10 ? 2 : 1;
    for (int k = static_cast<int>(decades.low); k <= static_cast<int>(decades.high); ++k) {
        double x = scaled(k, decades, kPlotLeft, kPlotRight);
        svg.line(x, top, x, bottom, "stroke=\"#d0d0d0\" stroke-width=\"0.8\"");
        for (int m = 2; m < 10 && k < decades.high; ++m) {
            double minor = scaled(k + logTen(m), decades, kPlotLeft, kPlotRight);
            svg.line(minor, bottom, minor, bottom - 4, "stroke=\"#000\" stroke-width=\"0.6\"");
            // Two decades or fewer leave room to name 2 and 5 as well.
            if (decades.high - decades.low <= 2 && (m == 2 || m == 5)) {
                svg.label(minor, bottom + 16, roundText(m * tenToThe(k), "Hz"), "middle",
                          "font-size=\"10\" fill=\"#555\"");
            }
        }
        if ((k - static_cast<int>(decades.low)) % step == 0) svg.label(x, bottom + 16, decadeText(k, "Hz"), "middle", "font-size=\"11\"");
    }
}

void frame(Svg& svg, double top, double bottom) {
    svg.text += "<rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(top) + "\" width=\"" +
                number(kPlotRight - kPlotLeft) + "\" height=\"" + number(bottom - top) +
                "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>\n";
}

void clipRect(Svg& svg, std::string_view id, double top, double bottom) {
    svg.text += "<clipPath id=\"" + std::string(id) + "\"><rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(top) +
                "\" width=\"" + number(kPlotRight - kPlotLeft) + "\" height=\"" + number(bottom - top) +
                "\"/></clipPath>\n";
}

// The model's trace of one quantity in a frequency panel.
template <typename Value>
void modelTrace(Svg& svg, const std::vector<PlotPoint>& model, Range frequencies, std::string_view clip, Value y) {
    std::vector<std::pair<double, double>> points;
    for (const PlotPoint& p : model) points.emplace_back(scaled(p.logFrequency, frequencies, kPlotLeft, kPlotRight), y(p));
    svg.polyline(points, "clip-path=\"url(#" + std::string(clip) + ")\" " + kModelStyle);
}

void drawMagnitude(Svg& svg, const PictureState& state, Range frequencies, const std::vector<PlotPoint>& model) {
    svg.label((kPlotLeft + kPlotRight) / 2, kUpperTop - 14, "|Z| (left, log) and phase of Z (right)", "middle",
              "font-size=\"14\" font-weight=\"bold\"");
    double lowest = INFINITY, highest = -INFINITY, widestPhase = 0;
    std::vector<PlotPoint> magnitudes = tracePoints(state, {Plotted::Magnitude});
    std::vector<PlotPoint> phases = tracePoints(state, {Plotted::Phase});
    for (const PlotPoint& p : magnitudes) {
        lowest = std::fmin(lowest, logTen(p.magnitude));
        highest = std::fmax(highest, logTen(p.magnitude));
    }
    for (const PlotPoint& p : phases) widestPhase = std::fmax(widestPhase, std::fabs(p.phase));
    Range decades = state.empty() ? Range{-1, 3} : decadesAround(lowest, highest);
    // A passive part stays within +-90 degrees; noise on a resistive part
    // may lean a little past them, which the clip cuts off.
    Range phase = widestPhase > 100.0 ? Range{-180, 180} : Range{-90, 90};
    clipRect(svg, "upper", kUpperTop, kUpperBottom);
    frequencyAxis(svg, frequencies, kUpperBottom, kUpperTop);
    int step = decades.high - decades.low > 8 ? 2 : 1;
    for (int k = static_cast<int>(decades.low); k <= static_cast<int>(decades.high); ++k) {
        double y = scaled(k, decades, kUpperBottom, kUpperTop);
        svg.line(kPlotLeft, y, kPlotRight, y, "stroke=\"#d0d0d0\" stroke-width=\"0.8\"");
        if ((k - static_cast<int>(decades.low)) % step == 0) {
            svg.label(kPlotLeft - 6, y + 4, decadeText(k, "\xCE\xA9"), "end", "font-size=\"11\" fill=\"" + std::string(kMagnitudeColour) + "\"");
        }
    }
    double phaseStep = (phase.high - phase.low) / 4;
    for (double v = phase.low; v <= phase.high + 1e-9; v += phaseStep) {
        double y = scaled(v, phase, kUpperBottom, kUpperTop);
        svg.line(kPlotRight, y, kPlotRight + 4, y, "stroke=\"#000\" stroke-width=\"0.8\"");
        svg.label(kPlotRight + 7, y + 4, number(v) + "\xC2\xB0", "start", "font-size=\"11\" fill=\"" + std::string(kPhaseColour) + "\"");
    }
    frame(svg, kUpperTop, kUpperBottom);
    std::vector<std::pair<double, double>> points;
    for (const PlotPoint& p : magnitudes) {
        points.emplace_back(scaled(p.logFrequency, frequencies, kPlotLeft, kPlotRight),
                            scaled(logTen(p.magnitude), decades, kUpperBottom, kUpperTop));
    }
    svg.polyline(points, "clip-path=\"url(#upper)\" stroke=\"" + std::string(kMagnitudeColour) + "\" stroke-width=\"1.6\"");
    points.clear();
    for (const PlotPoint& p : phases) {
        points.emplace_back(scaled(p.logFrequency, frequencies, kPlotLeft, kPlotRight),
                            scaled(p.phase, phase, kUpperBottom, kUpperTop));
    }
    svg.polyline(points, "clip-path=\"url(#upper)\" stroke=\"" + std::string(kPhaseColour) +
                             "\" stroke-width=\"1.3\" stroke-dasharray=\"5,3\"");
    modelTrace(svg, model, frequencies, "upper",
               [&](const PlotPoint& p) { return scaled(logTen(p.magnitude), decades, kUpperBottom, kUpperTop); });
    modelTrace(svg, model, frequencies, "upper",
               [&](const PlotPoint& p) { return scaled(p.phase, phase, kUpperBottom, kUpperTop); });
}

// A signed logarithmic scale: linear within +-knee, logarithmic beyond,
// so that milliohms and kilohms both show, of either sign.
struct SignedLog {
    double knee;
    double operator()(double v) const { return std::copysign(logTen(1.0 + std::fabs(v) / knee), v); }
};

// The knee: the decade of the smallest |Z|, at most eight decades below
// the largest value.
double kneeOf(const PictureState& state, double largest) {
    double smallest = INFINITY;
    for (const PictureColumn& column : state.columns()) {
        if (column.used) smallest = std::fmin(smallest, column.lowest[static_cast<size_t>(Plotted::Magnitude)].magnitude);
    }
    if (!(smallest > 0.0) || !std::isfinite(smallest)) smallest = 1.0;
    double knee = tenToThe(std::floor(logTen(smallest)));
    return std::fmax(knee, tenToThe(std::floor(logTen(largest))) * 1e-8);
}

void drawResistanceReactance(Svg& svg, const PictureState& state, Range frequencies,
                             const std::vector<PlotPoint>& model) {
    svg.label((kPlotLeft + kPlotRight) / 2, kLowerTop - 14, "R and X (signed log scale)", "middle",
              "font-size=\"14\" font-weight=\"bold\"");
    std::vector<PlotPoint> points = tracePoints(state, {Plotted::Resistance, Plotted::Reactance});
    double lowest = 0, highest = 0;
    for (const PlotPoint& p : points) {
        lowest = std::fmin(lowest, std::fmin(p.resistance, p.reactance));
        highest = std::fmax(highest, std::fmax(p.resistance, p.reactance));
    }
    double largest = std::fmax(std::fmax(-lowest, highest), 1e-300);
    SignedLog scale{kneeOf(state, largest)};
    int kneeDecade = static_cast<int>(std::lround(logTen(scale.knee)));
    int topDecade = static_cast<int>(std::ceil(logTen(largest) - 1e-9));
    if (topDecade < kneeDecade) topDecade = kneeDecade;
    // Whole decades on either side that has values, 0 always.
    Range values{lowest < 0 ? scale(-tenToThe(topDecade)) : 0.0,
                 highest > 0 ? scale(tenToThe(topDecade)) : 0.0};
    if (!(values.high > values.low)) values = {-scale(tenToThe(topDecade)), scale(tenToThe(topDecade))};
    clipRect(svg, "lower", kLowerTop, kLowerBottom);
    frequencyAxis(svg, frequencies, kLowerBottom, kLowerTop);
    int step = topDecade - kneeDecade > 4 ? 2 : 1;
    double zeroY = scaled(0.0, values, kLowerBottom, kLowerTop);
    auto tick = [&](double v, bool zero) {
        double y = scaled(scale(v), values, kLowerBottom, kLowerTop);
        // A label crowding the zero line's is left out, its line kept.
        bool crowded = !zero && std::fabs(y - zeroY) < 13;
        svg.line(kPlotLeft, y, kPlotRight, y,
                 zero ? "stroke=\"#808080\" stroke-width=\"1\"" : "stroke=\"#d0d0d0\" stroke-width=\"0.8\"");
        int decade = zero ? 0 : static_cast<int>(std::lround(logTen(std::fabs(v))));
        std::string text = zero ? "0 \xCE\xA9" : (v < 0 ? "\xE2\x88\x92" : "") + decadeText(decade, "\xCE\xA9");
        if (!crowded) svg.label(kPlotLeft - 6, y + 4, text, "end", "font-size=\"11\"");
    };
    tick(0.0, true);
    for (int k = topDecade; k >= kneeDecade; k -= step) {
        if (values.high > 0) tick(tenToThe(k), false);
        if (values.low < 0) tick(-tenToThe(k), false);
    }
    frame(svg, kLowerTop, kLowerBottom);
    std::vector<std::pair<double, double>> line;
    for (const PlotPoint& p : points) {
        line.emplace_back(scaled(p.logFrequency, frequencies, kPlotLeft, kPlotRight),
                          scaled(scale(p.resistance), values, kLowerBottom, kLowerTop));
    }
    svg.polyline(line, "clip-path=\"url(#lower)\" stroke=\"" + std::string(kResistanceColour) + "\" stroke-width=\"1.6\"");
    line.clear();
    for (const PlotPoint& p : points) {
        line.emplace_back(scaled(p.logFrequency, frequencies, kPlotLeft, kPlotRight),
                          scaled(scale(p.reactance), values, kLowerBottom, kLowerTop));
    }
    svg.polyline(line, "clip-path=\"url(#lower)\" stroke=\"" + std::string(kReactanceColour) + "\" stroke-width=\"1.6\"");
    modelTrace(svg, model, frequencies, "lower",
               [&](const PlotPoint& p) { return scaled(scale(p.resistance), values, kLowerBottom, kLowerTop); });
    modelTrace(svg, model, frequencies, "lower",
               [&](const PlotPoint& p) { return scaled(scale(p.reactance), values, kLowerBottom, kLowerTop); });
    svg.label(kPlotRight - 8, kLowerTop + 16, "<tspan fill=\"" + std::string(kResistanceColour) + "\">R</tspan>  <tspan fill=\"" +
              std::string(kReactanceColour) + "\">X</tspan>", "end", "font-size=\"12\" font-weight=\"bold\"");
}

}  // namespace

std::string pictureSvg(const PictureState& state, const PictureLabels& labels) {
    Svg svg;
    svg.text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" + number(kHeight) +
        "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
        "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    std::string title = xmlText(labels.fileName) + " \xE2\x80\x94 " +
                        (labels.mounting == Mounting::Series ? "series-thru" : "shunt-thru") + " fixture, R = " +
                        xmlText(valueText(labels.referenceResistance, "\xCE\xA9"));
    svg.text += "<title>" + title + "</title>\n";
    svg.text += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg.label(kWidth / 2, 30, title, "middle", "font-size=\"18\" font-weight=\"bold\"");
    Range frequencies = state.empty() ? Range{5, 9}
                                      : decadesAround(state.firstPoint().logFrequency, state.lastPoint().logFrequency);
    std::vector<PlotPoint> model = modelCurve(state, labels);
    drawSmith(svg, state, labels, model);
    drawMagnitude(svg, state, frequencies, model);
    drawResistanceReactance(svg, state, frequencies, model);
    svg.text += "</svg>\n";
    return svg.text;
}

}  // namespace s2p
