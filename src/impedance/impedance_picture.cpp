#include "impedance/impedance_picture.h"

#include <algorithm>
#include <array>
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
// Text sizes: nothing below 12 px.
constexpr double kTickSize = 12, kLabelSize = 12, kLegendSize = 13, kAxisTitleSize = 13;

constexpr const char* kMagnitudeColour = "#1f5fbf";
constexpr const char* kPhaseColour = "#d9730d";
constexpr const char* kResistanceColour = "#2e8b3a";
constexpr const char* kReactanceColour = "#8e3bb5";
// Dashes: a value below 0 (and the phase), and the model, dark over each
// measured trace.
constexpr const char* kBelowZeroDashes = "5,3";
constexpr const char* kModelDashes = "6,4";
constexpr const char* kModelColour = "#202020";
constexpr double kModelWidth = 1.2;
constexpr const char* kMinus = "\xE2\x88\x92";
constexpr const char* kOhm = "\xCE\xA9";

// Coordinates and tick values with at most one decimal: 715.0 becomes "715". A small negative such
// as -0.04 rounds to "-0.0", is cut to "-0" and ends as "0".
std::string number(double value) {
    char digits[32];
    char* end = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 1).ptr;
    std::string text(digits, end);
    if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    if (text == "-0") text = "0";
    return text;
}

// Shown text has one minus sign, U+2212, never the ASCII hyphen.
std::string withMinus(std::string text) {
    for (size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 3)) {
        text.replace(at, 1, kMinus);
    }
    return text;
}

// Text for the picture: engineering notation, with the micro sign.
std::string valueText(double value, std::string_view unit) {
    std::string text = engineeringText(value, unit);
    size_t micro = text.size() - unit.size() - 1;
    if (micro < text.size() && text[micro] == 'u' && micro > 0 && text[micro - 1] == ' ') {
        text.replace(micro, 1, "\xC2\xB5");
    }
    return withMinus(text);
}

// A round value such as 2e8 as "200 MHz": engineering text without its
// trailing zeros.
std::string roundText(double value, std::string_view unit) {
    std::string text = valueText(value, unit);
    size_t space = text.find(' ');
    size_t point = text.find('.');
    // Without a point ahead of the space there are no decimals, and stripping zeros would turn
    // "200 MHz" into "2 MHz".
    if (point == std::string::npos || point > space) return text;
    size_t end = space;
    while (end > point + 1 && text[end - 1] == '0') --end;
    // With all decimals gone the point goes too: "200.000 MHz" becomes "200 MHz", while "2.50 GHz"
    // stops at "2.5 GHz".
    if (end == point + 1) --end;
    text.erase(end, space - end);
    return text;
}

// The bytes of `text` as XML character data: markup characters escaped,
// bytes that are not UTF-8 shown as "?".
std::string xmlText(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a signed char would make bytes from 0x80 up negative and the control
        // character test would catch them. That test also turns tabs and line breaks into "?".
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else if (c < 0x20) out += '?';
        else if (c < 0x80) out += static_cast<char>(c);
        else {
            size_t length = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
            // A sequence cut off by the end of the text is refused here, before the loop could
            // read past it.
            bool valid = length > 0 && i + length <= text.size();
            for (size_t k = 1; valid && k < length; ++k) {
                // Bytes after the lead byte must have the form 10xxxxxx.
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out.append(text.substr(i, length));
                // The loop's own ++i accounts for the remaining byte.
                i += length - 1;
            } else {
                // Replaces the lead byte alone; the next byte is examined afresh, so 0xC3 followed
                // by "A" gives "?A".
                out += '?';
            }
        }
    }
    return out;
}

// An axis range in the axis's own terms, which for the logarithmic axes means exponents or scaled
// values, not hertz or ohms. `scaled` divides by high - low, so the two must differ.
struct Range {
    double low;
    double high;
};

// From a value range to a pixel range.
double scaled(double value, Range from, double to0, double to1) {
    // Nothing is clamped; values outside the range land outside the panel and are left to the clip
    // paths. Passing the bottom as to0 and the top as to1 makes larger values go up. With decades
    // 5 to 9 over 610 to 1030, exponent 6 lands at 610 + 1/4 * 420 = 715.
    return to0 + (value - from.low) / (from.high - from.low) * (to1 - to0);
}

// The 1-2-5 steps: 1, 2 or 5 times a power of ten. `slack` keeps a value
// read as 1e9 from falling a rounding short of the step 1e9.
constexpr double kSlack = 1e-9;

double stepAtOrBelow(double value) {
    double decade = tenToThe(std::floor(logTen(value)) + 1);
    for (double m : {1.0, 0.5, 0.2, 0.1, 0.05}) {
        if (m * decade <= value * (1 + kSlack)) return m * decade;
    }
    return 0.05 * decade;
}

double stepAtOrAbove(double value) {
    double decade = tenToThe(std::floor(logTen(value)) - 1);
    for (double m : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0}) {
        if (m * decade >= value * (1 - kSlack)) return m * decade;
    }
    return 100.0 * decade;
}

// The frequency axis in log10 Hz: from the step at or below the first
// point to the step at or above the last, a step either side of one point.
Range frequencyRange(double first, double last) {
    double low = stepAtOrBelow(first), high = stepAtOrAbove(last);
    if (high <= low * (1 + kSlack)) {
        low = stepAtOrBelow(first / (1 + 1e-6));
        high = stepAtOrAbove(last * (1 + 1e-6));
    }
    return {logTen(low), logTen(high)};
}

// A value axis in log10: the step beyond the data and 5 % of room on
// either side, so that no trace runs along the frame.
Range valueRange(double lowest, double highest) {
    return {logTen(stepAtOrBelow(lowest * 0.95)), logTen(stepAtOrAbove(highest * 1.05))};
}

// Where text lies: its box, from the font size and a generous width per
// character, for the labels' collision search.
struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
    bool within(const Box& o) const { return left >= o.left && right <= o.right && top >= o.top && bottom <= o.bottom; }
    Box padded(double dx, double dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
};

enum class Anchor { Start, Middle, End };

const char* anchorName(Anchor anchor) {
    return anchor == Anchor::Start ? "start" : anchor == Anchor::Middle ? "middle" : "end";
}

// The characters a text shows: markup (a <tspan>) takes no room and an
// entity (&lt;) is one character.
size_t characters(std::string_view utf8) {
    size_t count = 0;
    bool inTag = false, inEntity = false;
    for (char c : utf8) {
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else if (inEntity) {
            inEntity = c != ';';
        } else {
            inEntity = c == '&';
            count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
    }
    return count;
}

Box textBox(double x, double y, std::string_view text, Anchor anchor, double size) {
    double width = static_cast<double>(characters(text)) * 0.64 * size;
    double left = anchor == Anchor::Start ? x : anchor == Anchor::Middle ? x - width / 2 : x - width;
    return {left - 1, y - 0.8 * size - 1, left + width + 1, y + 0.25 * size + 1};
}

struct Segment {
    double x1, y1, x2, y2;
};

// Whether the segment passes through the box (clipped to it, parametric).
bool crosses(const Segment& s, const Box& box) {
    double t0 = 0, t1 = 1, dx = s.x2 - s.x1, dy = s.y2 - s.y1;
    auto clip = [&](double p, double q) {
        if (p == 0) return q >= 0;
        double r = q / p;
        if (p < 0) {
            if (r > t1) return false;
            t0 = std::fmax(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::fmin(t1, r);
        }
        return true;
    };
    return clip(-dx, s.x1 - box.left) && clip(dx, box.right - s.x1) && clip(-dy, s.y1 - box.top) &&
           clip(dy, box.bottom - s.y1);
}

using Points = std::vector<std::pair<double, double>>;

class Svg {
public:
    std::string text;

    void line(double x1, double y1, double x2, double y2, std::string_view style) {
        text += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) + "\" y2=\"" +
                number(y2) + "\" " + std::string(style) + "/>\n";
    }

    // Text that covers no label, marker or (with `avoidTraces`) trace
    // drawn before it; false, and nothing drawn, where it would. `pad`
    // keeps neighbours such as tick labels apart.
    bool label(double x, double y, std::string_view content, Anchor anchor, double size, std::string_view style,
               bool avoidTraces = false, double pad = 0) {
        Box box = textBox(x, y, content, anchor, size);
        if (!free(box.padded(pad, 0), avoidTraces)) return false;
        taken_.push_back(box.padded(pad, 0));
        text += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" text-anchor=\"" + anchorName(anchor) +
                "\" font-size=\"" + number(size) + "\"";
        if (!style.empty()) text += " " + std::string(style);
        text += ">" + std::string(content) + "</text>\n";
        return true;
    }

    // A label beside the point (x, y): the first free spot of a few
    // around it, inside `region`; none when all are taken.
    bool labelNear(double x, double y, std::string_view content, std::string_view colour, const Box& region) {
        struct Spot {
            double dx, dy;
            Anchor anchor;
        };
        static constexpr Spot kSpots[] = {{10, 4, Anchor::Start},   {-10, 4, Anchor::End},  {0, -11, Anchor::Middle},
                                          {0, 20, Anchor::Middle},  {10, -8, Anchor::Start}, {-10, -8, Anchor::End},
                                          {10, 16, Anchor::Start},  {-10, 16, Anchor::End}};
        for (double reach : {1.0, 2.2, 3.6}) {
            for (const Spot& spot : kSpots) {
                double sx = x + spot.dx * reach, sy = y + (spot.dy - 4) * reach + 4;
                if (!textBox(sx, sy, content, spot.anchor, kLabelSize).within(region)) continue;
                if (label(sx, sy, content, spot.anchor, kLabelSize, "fill=\"" + std::string(colour) + "\"", true)) {
                    if (reach > 1) leader(x, y, textBox(sx, sy, content, spot.anchor, kLabelSize));
                    return true;
                }
            }
        }
        return false;
    }

    // A trace of one or more pieces (a polyline, or a path of them), the
    // repeated points of each dropped; a trace of one point is a dot.
    void trace(const std::vector<Points>& pieces, std::string_view colour, double width, const char* dashes,
               std::string_view clip) {
        std::vector<std::vector<std::string>> texts;
        std::vector<Points> shown;
        for (const Points& piece : pieces) {
            std::vector<std::string> kept;
            Points drawn;
            for (const auto& [x, y] : piece) {
                std::string point = number(x) + "," + number(y);
                if (!kept.empty() && kept.back() == point) continue;
                kept.push_back(std::move(point));
                drawn.emplace_back(x, y);
            }
            if (pieces.size() == 1 && kept.size() == 1) {
                dot(drawn[0], colour, dashes != nullptr, clip);
                return;
            }
            if (kept.size() < 2) continue;
            texts.push_back(std::move(kept));
            shown.push_back(std::move(drawn));
        }
        if (texts.empty()) return;
        std::string clipping = clip.empty() ? "" : " clip-path=\"url(#" + std::string(clip) + ")\"";
        bool path = texts.size() > 1;
        text += std::string(path ? "<path" : "<polyline") + " fill=\"none\"" + clipping + " stroke=\"" +
                std::string(colour) + "\" stroke-width=\"" + number(width) + "\"" +
                (dashes ? " stroke-dasharray=\"" + std::string(dashes) + "\"" : std::string()) + (path ? " class=\"trace\" d=\"" : " points=\"");
        for (size_t k = 0; k < texts.size(); ++k) {
            for (size_t i = 0; i < texts[k].size(); ++i) {
                if (k > 0 || i > 0) text += ' ';
                if (path && i < 2) text += i == 0 ? "M" : "L";
                text += texts[k][i];
                if (i > 0) traces_.push_back({shown[k][i - 1].first, shown[k][i - 1].second, shown[k][i].first, shown[k][i].second});
            }
        }
        text += "\"/>\n";
    }

    void occupy(const Box& box) { taken_.push_back(box); }

    // A dot; hollow for a dashed curve's (a value below 0).
    void dot(std::pair<double, double> at, std::string_view colour, bool hollow, std::string_view clip) {
        text += "<circle class=\"point\" cx=\"" + number(at.first) + "\" cy=\"" + number(at.second) +
                "\" r=\"3.5\" fill=\"" + (hollow ? "#fff" : std::string(colour)) + "\" stroke=\"" + std::string(colour) +
                "\" stroke-width=\"1.5\"" +
                (clip.empty() ? "" : " clip-path=\"url(#" + std::string(clip) + ")\"") + "/>\n";
        occupy({at.first - 3.5, at.second - 3.5, at.first + 3.5, at.second + 3.5});
    }

    // A thin line from a mark to its label set farther off.
    void leader(double x, double y, const Box& box) {
        double tx = std::clamp(x, box.left, box.right), ty = std::clamp(y, box.top, box.bottom);
        double length = std::hypot(tx - x, ty - y);
        if (length < 9) return;
        double from = 7 / length;
        line(x + (tx - x) * from, y + (ty - y) * from, tx, ty, "stroke=\"#888\" stroke-width=\"0.7\"");
    }

private:
    bool free(const Box& box, bool avoidTraces) const {
        for (const Box& other : taken_) {
            if (box.overlaps(other)) return false;
        }
        if (avoidTraces) {
            for (const Segment& s : traces_) {
                if (crosses(s, box)) return false;
            }
        }
        return true;
    }

    std::vector<Box> taken_;
    std::vector<Segment> traces_;
};

// The points of one trace, in file order: per column its first and last
// point and the extremes of the given quantities.
std::vector<PlotPoint> tracePoints(const PictureState& state, std::initializer_list<Plotted> quantities) {
    std::vector<PlotPoint> points;
    for (const PictureColumn& column : state.columns()) {
        if (!column.used) continue;
        // Remembers where this column starts, so that sorting and removing duplicates touch its
        // points only and the columns keep their order.
        size_t begin = points.size();
        points.push_back(column.first);
        for (Plotted q : quantities) {
            points.push_back(column.lowest[static_cast<size_t>(q)]);
            points.push_back(column.highest[static_cast<size_t>(q)]);
        }
        points.push_back(column.last);
        // A column's lowest point may come before or after its highest, so the points are put back
        // in file order; otherwise the trace would zigzag within the column.
        std::sort(points.begin() + static_cast<std::ptrdiff_t>(begin), points.end(),
                  [](const PlotPoint& a, const PlotPoint& b) { return a.index < b.index; });
        // One point can fill several roles. First 10, lowest 14, highest 12 and last 14 leave the
        // points 10, 12, 14; a column with a single point leaves just that one. Works only on
        // sorted points, as std::unique compares neighbours.
        points.erase(std::unique(points.begin() + static_cast<std::ptrdiff_t>(begin), points.end(),
                                 [](const PlotPoint& a, const PlotPoint& b) { return a.index == b.index; }),
                     points.end());
    }
    return points;
}

// One line of a panel; each panel is drawn from a list of these (before
// its marks and labels, which keep off them), so another curve (a model,
// say) is one more entry.
struct Curve {
    std::vector<Points> pieces;
    const char* colour;
    double width;
    const char* dashes;  // null: solid
};

void drawCurves(Svg& svg, const std::vector<Curve>& curves, std::string_view clip) {
    for (const Curve& curve : curves) svg.trace(curve.pieces, curve.colour, curve.width, curve.dashes, clip);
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


// A percentage for the picture: no exponent (its minus would be a hyphen),
// so a tiny error reads as below 0.01.
std::string percentText(double percent) {
    return percent < 0.01 ? "&lt; 0.01" : significantText(percent, 3);
}

// A legend entry (above a panel, out of the plot): a line sample and its
// name; the x after it.
double legendEntry(Svg& svg, double x, double y, const char* colour, const char* dashes, std::string_view name) {
    svg.text += "<line x1=\"" + number(x) + "\" y1=\"" + number(y - 4) + "\" x2=\"" + number(x + 24) + "\" y2=\"" +
                number(y - 4) + "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
                (dashes ? " stroke-dasharray=\"" + std::string(dashes) + "\"" : std::string()) + "/>\n";
    svg.label(x + 29, y, name, Anchor::Start, kLegendSize, "");
    return x + 29 + textBox(0, 0, name, Anchor::Start, kLegendSize).right + 16;
}

// The symbol of a mark, with a box that labels keep off.
struct MarkStyle {
    const char* fill;
    const char* text;  // colour of its label
    const char* kind;  // the class in the SVG
};

MarkStyle styleOf(PictureMark::Kind kind) {
    switch (kind) {
        case PictureMark::Kind::Resonance: return {"#f2c200", "#7a5f00", "resonance"};
        case PictureMark::Kind::MinimumMagnitude: return {"#19a3a3", "#0b6b6b", "minimum"};
        case PictureMark::Kind::AskedFrequency: return {"#555555", "#333333", "asked"};
    }
    return {"#000", "#000", ""};
}

void drawMark(Svg& svg, double x, double y, PictureMark::Kind kind) {
    MarkStyle style = styleOf(kind);
    std::string at = "M" + number(x) + "," + number(y);
    std::string shape = kind == PictureMark::Kind::Resonance         ? at + " m0,-6 l6,6 l-6,6 l-6,-6 z"
                        : kind == PictureMark::Kind::MinimumMagnitude ? at + " m-6,-5 h12 l-6,10 z"
                                                                       : at + " m-4.5,-4.5 h9 v9 h-9 z";
    svg.text += "<path class=\"mark " + std::string(style.kind) + "\" d=\"" + shape + "\" fill=\"" + style.fill +
                "\" stroke=\"#000\" stroke-width=\"0.8\"/>\n";
    svg.occupy({x - 7, y - 7, x + 7, y + 7});
}

std::string markText(const PictureMark& mark) {
    switch (mark.kind) {
        case PictureMark::Kind::Resonance: return "SRF " + xmlText(valueText(mark.frequency, "Hz"));
        case PictureMark::Kind::MinimumMagnitude:
            return "min |Z| " + xmlText(valueText(std::hypot(mark.resistance, mark.reactance), kOhm));
        case PictureMark::Kind::AskedFrequency: return xmlText(valueText(mark.frequency, "Hz"));
    }
    return "";
}

// Maps the reflection plane to pixels: the unit circle gets kSmithRadius, and the imaginary part
// is subtracted because SVG y grows downward.
struct Smith {
    double x(double re) const { return kSmithX + kSmithRadius * re; }
    double y(double im) const { return kSmithY - kSmithRadius * im; }
};

constexpr Box kSmithRegion{10, 85, 560, 598};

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
}

// The grid's values, after the trace and the marks: a value that would
// cover them is left out.
void labelSmithGrid(Svg& svg) {
    Smith s;
    for (double r : {0.2, 0.5, 1.0, 2.0, 5.0}) {
        svg.label(s.x((r - 1) / (r + 1)) + 2, kSmithY - 4, number(r), Anchor::Start, kTickSize, "fill=\"#666\"", true);
    }
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        double re = (x * x - 1) / (x * x + 1), im = 2 * x / (x * x + 1);
        svg.label(s.x(re * 1.08), s.y(im * 1.08) + 4, (x > 0 ? "+j" : std::string(kMinus) + "j") + number(std::fabs(x)),
                  Anchor::Middle, kTickSize, "fill=\"#666\"", true);
    }
}

void drawSmith(Svg& svg, const PictureState& state, const PictureLabels& labels, const std::vector<PlotPoint>& model) {
    Smith s;
    svg.text += "<g id=\"smith\">\n";
    svg.label(kSmithX, 75, "Smith chart of \xCE\x93 (impedance grid, R = " + xmlText(valueText(labels.referenceResistance, kOhm)) + ")",
              Anchor::Middle, 15, "font-weight=\"bold\"");
    svg.label(30, 628,
              "<tspan fill=\"#1a7f1a\">\xE2\x97\x8F</tspan> first point  <tspan fill=\"#c0202a\">\xE2\x97\x8F</tspan> last point  "
              "<tspan fill=\"#c9a000\">\xE2\x97\x86</tspan> resonance (X = 0)  <tspan fill=\"#19a3a3\">\xE2\x96\xBC</tspan> min |Z|  "
              "<tspan fill=\"#555\">\xE2\x96\xA0</tspan> --at frequency",
              Anchor::Start, kLabelSize, "fill=\"#444\"");
    if (labels.model != nullptr) {
        // The legend of the dashed curves, for all three panels; the circuit
        // alone (the summary names the part), so it stays beside the chart.
        legendEntry(svg, 30, 608, kModelColour, kModelDashes,
                    "model: " + xmlText(labels.model->model->circuit) +
                        " (rms error " + percentText(labels.model->rmsError * 100.0) + " %)");
    }
    drawSmithGrid(svg);
    if (!state.empty()) {
        Points points;
        for (const PlotPoint& p : tracePoints(state, {Plotted::GammaReal, Plotted::GammaImaginary})) {
            points.emplace_back(s.x(p.gammaReal), s.y(p.gammaImaginary));
        }
        drawCurves(svg, {{{points}, kMagnitudeColour, 1.6, nullptr}}, "");
        Curve modelTrace{{{}}, kModelColour, kModelWidth, kModelDashes};
        for (const PlotPoint& p : model) modelTrace.pieces[0].emplace_back(s.x(p.gammaReal), s.y(p.gammaImaginary));
        drawCurves(svg, {modelTrace}, "unit");
        struct Labelled {
            double x, y;
            std::string text;
            const char* colour;
        };
        std::vector<Labelled> texts;
        for (const PlotPoint* end : {&state.firstPoint(), &state.lastPoint()}) {
            bool first = end == &state.firstPoint();
            double x = s.x(end->gammaReal), y = s.y(end->gammaImaginary);
            const char* colour = first ? "#1a7f1a" : "#c0202a";
            svg.text += "<circle class=\"end\" cx=\"" + number(x) + "\" cy=\"" + number(y) + "\" r=\"4.5\" fill=\"" +
                        colour + "\" stroke=\"#000\" stroke-width=\"0.8\"/>\n";
            svg.occupy({x - 5, y - 5, x + 5, y + 5});
            texts.push_back({x, y, xmlText(valueText(end->frequency, "Hz")), colour});
        }
        for (const PictureMark& mark : labels.marks) {
            double a = mark.resistance / labels.referenceResistance, b = mark.reactance / labels.referenceResistance;
            double d = (a + 1) * (a + 1) + b * b;
            double re = (a * a + b * b - 1) / d, im = 2 * b / d;
            if (!std::isfinite(re) || !std::isfinite(im)) continue;
            drawMark(svg, s.x(re), s.y(im), mark.kind);
            texts.push_back({s.x(re), s.y(im), markText(mark), styleOf(mark.kind).text});
        }
        for (const Labelled& t : texts) svg.labelNear(t.x, t.y, t.text, t.colour, kSmithRegion);
    }
    labelSmithGrid(svg);
    svg.text += "</g>\n";
}

// A plot panel: log frequency across, `values` (log10 or plain) up.
struct Panel {
    double top, bottom;
    Range frequencies;  // log10 Hz
    Range values;
    double x(double logFrequency) const { return scaled(logFrequency, frequencies, kPlotLeft, kPlotRight); }
    double y(double value) const { return scaled(value, values, bottom, top); }
    Box area() const { return {kPlotLeft, top, kPlotRight, bottom}; }
};

// One quantity of the model across a frequency panel.
template <typename Y>
Curve modelFrequencyCurve(const Panel& panel, const std::vector<PlotPoint>& model, Y y) {
    Curve curve{{{}}, kModelColour, kModelWidth, kModelDashes};
    for (const PlotPoint& p : model) curve.pieces[0].emplace_back(panel.x(p.logFrequency), y(p));
    return curve;
}

void frame(Svg& svg, const Panel& panel) {
    svg.text += "<rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(panel.top) + "\" width=\"" +
                number(kPlotRight - kPlotLeft) + "\" height=\"" + number(panel.bottom - panel.top) +
                "\" fill=\"none\" stroke=\"#000\" stroke-width=\"1\"/>\n";
}

void clipRect(Svg& svg, std::string_view id, const Panel& panel) {
    svg.text += "<clipPath id=\"" + std::string(id) + "\"><rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(panel.top) +
                "\" width=\"" + number(kPlotRight - kPlotLeft) + "\" height=\"" + number(panel.bottom - panel.top) +
                "\"/></clipPath>\n";
}

// The 1-2-5 values of a log axis (log10 range), ends first, then the
// decades, then the 2s and 5s: the order their labels are offered in.
std::vector<double> logTicks(Range range) {
    std::vector<double> ends{range.low, range.high}, decades, others;
    for (int k = static_cast<int>(std::floor(range.low)) - 1; k <= static_cast<int>(std::ceil(range.high)); ++k) {
        for (double m : {1.0, 2.0, 5.0}) {
            double v = k + logTen(m);
            if (v < range.low + 1e-6 || v > range.high - 1e-6) continue;
            (m == 1.0 ? decades : others).push_back(v);
        }
    }
    ends.insert(ends.end(), decades.begin(), decades.end());
    ends.insert(ends.end(), others.begin(), others.end());
    return ends;
}

// Minor marks at 1..9 times each decade of a log axis.
std::vector<double> logMinorTicks(Range range) {
    std::vector<double> ticks;
    for (int k = static_cast<int>(std::floor(range.low)); k <= static_cast<int>(std::ceil(range.high)); ++k) {
        for (int m = 1; m < 10; ++m) {
            double v = k + logTen(m);
            if (v > range.low + 1e-6 && v < range.high - 1e-6) ticks.push_back(v);
        }
    }
    return ticks;
}

void frequencyAxis(Svg& svg, const Panel& panel, bool titled = true) {
    for (double v : logMinorTicks(panel.frequencies)) {
        svg.line(panel.x(v), panel.bottom, panel.x(v), panel.bottom - 4, "stroke=\"#000\" stroke-width=\"0.6\"");
    }
    for (double v : logTicks(panel.frequencies)) {
        double x = panel.x(v);
        if (svg.label(x, panel.bottom + 20, roundText(tenToThe(v), "Hz"), Anchor::Middle, kTickSize, "", false, 4)) {
            svg.line(x, panel.top, x, panel.bottom, "stroke=\"#d0d0d0\" stroke-width=\"0.8\"");
        }
    }
    if (titled) svg.label((kPlotLeft + kPlotRight) / 2, panel.bottom + 37, "frequency (Hz)", Anchor::Middle, kAxisTitleSize, "");
}

// The labelled values of a log value axis on the left, each with its grid line.
void logValueAxis(Svg& svg, const Panel& panel, const char* colour) {
    for (double v : logMinorTicks(panel.values)) {
        svg.line(kPlotLeft, panel.y(v), kPlotLeft + 4, panel.y(v), "stroke=\"#000\" stroke-width=\"0.6\"");
    }
    for (double v : logTicks(panel.values)) {
        double y = panel.y(v);
        if (svg.label(kPlotLeft - 6, y + 4, roundText(tenToThe(v), kOhm), Anchor::End, kTickSize,
                      "fill=\"" + std::string(colour) + "\"", false, 0)) {
            svg.line(kPlotLeft, y, kPlotRight, y, "stroke=\"#d0d0d0\" stroke-width=\"0.8\"");
        }
    }
}

// An axis title turned upright, centred on the panel.
void uprightTitle(Svg& svg, double x, const Panel& panel, std::string_view content) {
    double y = (panel.top + panel.bottom) / 2;
    double length = static_cast<double>(characters(content)) * 0.64 * kAxisTitleSize;
    svg.occupy({x - kAxisTitleSize, y - length / 2, x + 0.3 * kAxisTitleSize, y + length / 2});
    svg.text += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" transform=\"rotate(-90 " + number(x) + " " +
                number(y) + ")\" text-anchor=\"middle\" font-size=\"" + number(kAxisTitleSize) + "\">" +
                std::string(content) + "</text>\n";
}


Range logOf(double lowest, double highest, Range fallback) {
    if (!(lowest > 0) || !std::isfinite(highest) || !(highest >= lowest)) return fallback;
    return valueRange(lowest, highest);
}

// log10 |Z| of the trace at a frequency, straight between the points
// about it (log-log); -inf outside the trace.
double logMagnitudeAt(const std::vector<PlotPoint>& points, double logFrequency) {
    for (size_t i = 1; i < points.size(); ++i) {
        const PlotPoint& a = points[i - 1];
        const PlotPoint& b = points[i];
        if (a.logFrequency <= logFrequency && logFrequency <= b.logFrequency) {
            double span = b.logFrequency - a.logFrequency;
            double t = span > 0 ? (logFrequency - a.logFrequency) / span : 0;
            return logTen(a.magnitude) + t * (logTen(b.magnitude) - logTen(a.magnitude));
        }
    }
    return -INFINITY;
}

void drawMagnitude(Svg& svg, const PictureState& state, const PictureLabels& labels, Range frequencies,
                   const std::vector<PlotPoint>& model) {
    svg.text += "<g id=\"magnitude\">\n";
    double x = legendEntry(svg, kPlotLeft, kUpperTop - 10, kMagnitudeColour, nullptr, "|Z| (left)");
    legendEntry(svg, x, kUpperTop - 10, kPhaseColour, kBelowZeroDashes, "phase of Z (right)");
    double lowest = INFINITY, highest = -INFINITY, widestPhase = 0;
    std::vector<PlotPoint> magnitudes = tracePoints(state, {Plotted::Magnitude});
    std::vector<PlotPoint> phases = tracePoints(state, {Plotted::Phase});
    for (const PlotPoint& p : magnitudes) {
        lowest = std::fmin(lowest, p.magnitude);
        highest = std::fmax(highest, p.magnitude);
    }
    for (const PlotPoint& p : phases) widestPhase = std::fmax(widestPhase, std::fabs(p.phase));
    Panel panel{kUpperTop, kUpperBottom, frequencies, logOf(lowest, highest, {-1, 3})};
    // Room beyond +-90 degrees, so a phase of 90 is not on the frame.
    bool wide = widestPhase > 100.0;
    Range phase = wide ? Range{-200, 200} : Range{-120, 120};
    clipRect(svg, "upper", panel);
    frequencyAxis(svg, panel);
    logValueAxis(svg, panel, kMagnitudeColour);
    for (double v : wide ? std::vector<double>{-180, -90, 0, 90, 180} : std::vector<double>{-90, -45, 0, 45, 90}) {
        double y = scaled(v, phase, kUpperBottom, kUpperTop);
        svg.line(kPlotRight, y, kPlotRight + 4, y, "stroke=\"#000\" stroke-width=\"0.8\"");
        svg.label(kPlotRight + 7, y + 4, withMinus(number(v)) + "\xC2\xB0", Anchor::Start, kTickSize,
                  "fill=\"" + std::string(kPhaseColour) + "\"");
    }
    uprightTitle(svg, kPlotLeft - 62, panel, "|Z| (\xCE\xA9)");
    uprightTitle(svg, kPlotRight + 64, panel, "phase (\xC2\xB0)");
    frame(svg, panel);
    std::vector<Curve> curves{{{{}}, kMagnitudeColour, 1.6, nullptr}, {{{}}, kPhaseColour, 1.3, kBelowZeroDashes}};
    for (const PlotPoint& p : magnitudes) curves[0].pieces[0].emplace_back(panel.x(p.logFrequency), panel.y(logTen(p.magnitude)));
    for (const PlotPoint& p : phases) {
        curves[1].pieces[0].emplace_back(panel.x(p.logFrequency), scaled(p.phase, phase, kUpperBottom, kUpperTop));
    }
    curves.push_back(modelFrequencyCurve(panel, model, [&](const PlotPoint& p) { return panel.y(logTen(p.magnitude)); }));
    curves.push_back(modelFrequencyCurve(panel, model,
                                         [&](const PlotPoint& p) { return scaled(p.phase, phase, kUpperBottom, kUpperTop); }));
    drawCurves(svg, curves, "upper");
    std::vector<std::pair<const PictureMark*, std::pair<double, double>>> placed;
    for (const PictureMark& mark : labels.marks) {
        double magnitude = std::hypot(mark.resistance, mark.reactance);
        if (!(magnitude > 0) || !(mark.frequency > 0)) continue;
        double logMagnitude = logTen(magnitude);
        // A resonance's R is fitted over its points; on noisy points the
        // drawn |Z| may lie above it, and the mark goes on the line.
        if (mark.kind == PictureMark::Kind::Resonance) {
            logMagnitude = std::fmax(logMagnitude, logMagnitudeAt(magnitudes, logTen(mark.frequency)));
        }
        double mx = panel.x(logTen(mark.frequency)), my = panel.y(logMagnitude);
        if (!(mx >= kPlotLeft - 1 && mx <= kPlotRight + 1 && my >= kUpperTop - 1 && my <= kUpperBottom + 1)) continue;
        drawMark(svg, mx, my, mark.kind);
        placed.push_back({&mark, {mx, my}});
    }
    for (const auto& [mark, at] : placed) svg.labelNear(at.first, at.second, markText(*mark), styleOf(mark->kind).text, panel.area());
    svg.text += "</g>\n";
}

// |value| on the panel's log axis; below the axis a value (0 included)
// falls past the foot, where the clip ends it.
double logMagnitudeY(const Panel& panel, double value) {
    double floor = panel.values.low - 0.1 * (panel.values.high - panel.values.low);
    double v = std::fabs(value) > 0 ? std::fmax(logTen(std::fabs(value)), floor) : floor;
    return panel.y(v);
}

// A quantity as two curves: solid where it is 0 or above, dashed where
// below, each a piece per run of its sign. The step between runs goes
// with the later one.
void addSignedCurves(std::vector<Curve>& curves, const Panel& panel, const std::vector<PlotPoint>& points,
                     Plotted quantity, const char* colour) {
    Curve solid{{}, colour, 1.6, nullptr}, dashed{{}, colour, 1.6, kBelowZeroDashes};
    bool started = false, negative = false;
    const PlotPoint* previous = nullptr;
    for (const PlotPoint& p : points) {
        double value = plottedValue(p, quantity);
        bool below = value < 0;
        Curve& curve = below ? dashed : solid;
        if (!started || below != negative) {
            curve.pieces.emplace_back();
            if (previous) curve.pieces.back().emplace_back(panel.x(previous->logFrequency),
                                                           logMagnitudeY(panel, plottedValue(*previous, quantity)));
            started = true;
            negative = below;
        }
        curve.pieces.back().emplace_back(panel.x(p.logFrequency), logMagnitudeY(panel, value));
        previous = &p;
    }
    if (!solid.pieces.empty()) curves.push_back(std::move(solid));
    if (!dashed.pieces.empty()) curves.push_back(std::move(dashed));
}

void drawResistanceReactance(Svg& svg, const PictureState& state, const PictureLabels& labels, Range frequencies,
                             const std::vector<PlotPoint>& model) {
    svg.text += "<g id=\"resistance-reactance\">\n";
    double x = legendEntry(svg, kPlotLeft, kLowerTop - 10, kResistanceColour, nullptr, "|R|");
    x = legendEntry(svg, x, kLowerTop - 10, kReactanceColour, nullptr, "|X|");
    legendEntry(svg, x, kLowerTop - 10, "#666", kBelowZeroDashes, "where below 0");
    std::vector<PlotPoint> points = tracePoints(state, {Plotted::Resistance, Plotted::Reactance});
    // The axis holds every |R| and |X| down to the least |Z| (an |X| near
    // 0 at a resonance dips through the foot) or the 5th percentile of |R|
    // (a noisy R about 0 dips through it too), eight decades at most.
    double highest = 0, lowest = INFINITY;
    std::vector<double> resistances;
    for (const PlotPoint& p : points) {
        highest = std::fmax(highest, std::fmax(std::fabs(p.resistance), std::fabs(p.reactance)));
        lowest = std::fmin(lowest, p.magnitude);
        if (p.resistance != 0) resistances.push_back(std::fabs(p.resistance));
    }
    if (!resistances.empty()) {
        auto fifth = resistances.begin() + static_cast<std::ptrdiff_t>(resistances.size() / 20);
        std::nth_element(resistances.begin(), fifth, resistances.end());
        lowest = std::fmin(lowest, *fifth);
    }
    if (highest > 0) lowest = std::fmax(lowest, highest * 1e-8);
    Panel panel{kLowerTop, kLowerBottom, frequencies, logOf(lowest, highest, {-1, 3})};
    clipRect(svg, "lower", panel);
    frequencyAxis(svg, panel);
    logValueAxis(svg, panel, "#000");
    uprightTitle(svg, kPlotLeft - 62, panel, "|R|, |X| (\xCE\xA9)");
    frame(svg, panel);
    std::vector<Curve> curves;
    addSignedCurves(curves, panel, points, Plotted::Resistance, kResistanceColour);
    addSignedCurves(curves, panel, points, Plotted::Reactance, kReactanceColour);
    curves.push_back(modelFrequencyCurve(panel, model, [&](const PlotPoint& p) { return logMagnitudeY(panel, p.resistance); }));
    curves.push_back(modelFrequencyCurve(panel, model, [&](const PlotPoint& p) { return logMagnitudeY(panel, p.reactance); }));
    drawCurves(svg, curves, "lower");
    // An |X| under the foot everywhere (a resistor) would leave no line:
    // say so.
    double foot = tenToThe(panel.values.low);
    bool hidden = !points.empty() && std::all_of(points.begin(), points.end(), [&](const PlotPoint& p) {
        return std::fabs(p.reactance) < foot;
    });
    if (hidden) {
        svg.label(kPlotRight - 8, kLowerBottom - 8, "|X| below " + roundText(foot, kOhm) + " throughout", Anchor::End,
                  kLabelSize, "fill=\"" + std::string(kReactanceColour) + "\"", true);
    }
    // Marks sit on the R curve: at a resonance X is 0.
    for (const PictureMark& mark : labels.marks) {
        if (!(mark.frequency > 0) || mark.resistance == 0) continue;
        double mx = panel.x(logTen(mark.frequency)), my = logMagnitudeY(panel, mark.resistance);
        if (!(mx >= kPlotLeft - 1 && mx <= kPlotRight + 1 && my >= kLowerTop - 1 && my <= kLowerBottom + 1)) continue;
        drawMark(svg, mx, my, mark.kind);
    }
    svg.text += "</g>\n";
}

// The comparison picture: the Smith chart where the single picture has it,
// and three plots on the right, |Z|, |R| and |X|, one quantity each, since
// a file has one colour and R beside X in it could not be told apart.
constexpr double kCompareMagnitudeTop = 95, kCompareMagnitudeBottom = 255;
constexpr double kCompareResistanceTop = 310, kCompareResistanceBottom = 470;
constexpr double kCompareReactanceTop = 525, kCompareReactanceBottom = 685;
constexpr double kCompareKeyY = 750;
constexpr double kCompareLegendY = 780, kCompareLegendRow = 22;
constexpr double kCompareLegendLeft = 30, kCompareLegendColumn = 360;
constexpr size_t kCompareLegendColumns = 3;
constexpr double kCompareTraceWidth = 2.0;
// Twelve colours any two of which differ by at least 64 in one channel,
// dark enough on white and none of them the black of the frames.
constexpr std::array<const char*, kMostCompared> kCompareColours = {
    "#1f5fbf", "#e07000", "#2e9e3a", "#d0202a", "#8e3bb5", "#8a5a2b",
    "#f050b8", "#909090", "#b0b000", "#00b8c8", "#0a1f6b", "#6be070"};

// A name of at most `most` characters: a longer one keeps its start and
// its end (where a sweep's files differ) about an ellipsis.
std::string shortened(std::string_view utf8, size_t most) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) starts.push_back(i);
    }
    if (starts.size() <= most) return std::string(utf8);
    size_t tail = (most - 1) / 2 + (most - 1) % 2, head = most - 1 - tail;
    return std::string(utf8.substr(0, starts[head])) + "\xE2\x80\xA6" + std::string(utf8.substr(starts[starts.size() - tail]));
}

// The axis of |quantity| over every file, from its largest value down
// to its least (|Z|) or to the 5th percentile of its values not 0 (|R|
// and |X|: a noisy R about 0, and an X through 0 at a resonance, dip
// through the foot, where the clip ends them); eight decades at most.
Range comparedRange(const std::vector<std::vector<PlotPoint>>& traces, Plotted quantity) {
    double highest = 0, lowest = INFINITY;
    std::vector<double> values;
    for (const std::vector<PlotPoint>& trace : traces) {
        for (const PlotPoint& p : trace) {
            double value = std::fabs(plottedValue(p, quantity));
            highest = std::fmax(highest, value);
            lowest = std::fmin(lowest, value);
            if (value != 0) values.push_back(value);
        }
    }
    if (quantity != Plotted::Magnitude) {
        lowest = INFINITY;
        if (!values.empty()) {
            auto fifth = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 20);
            std::nth_element(values.begin(), fifth, values.end());
            lowest = *fifth;
        }
    }
    if (highest > 0) lowest = std::fmax(lowest, highest * 1e-8);
    return logOf(std::fmin(lowest, highest), highest, {-1, 3});
}

struct ComparedPanel {
    const char* id;
    const char* clip;
    double top, bottom;
    Plotted quantity;
    const char* heading;
    const char* title;
};

void drawComparedPanel(Svg& svg, const ComparedPanel& layout, const std::vector<ComparedFile>& files,
                       size_t count, Range frequencies, bool last) {
    svg.text += "<g id=\"" + std::string(layout.id) + "\">\n";
    std::vector<std::vector<PlotPoint>> traces;
    for (size_t i = 0; i < count; ++i) traces.push_back(tracePoints(files[i].state, {layout.quantity}));
    Panel panel{layout.top, layout.bottom, frequencies, comparedRange(traces, layout.quantity)};
    svg.label(kPlotLeft, layout.top - 10, layout.heading, Anchor::Start, kLegendSize, "");
    clipRect(svg, layout.clip, panel);
    frequencyAxis(svg, panel, last);
    logValueAxis(svg, panel, "#000");
    uprightTitle(svg, kPlotLeft - 62, panel, layout.title);
    frame(svg, panel);
    std::vector<Curve> curves;
    for (size_t i = 0; i < count; ++i) {
        size_t before = curves.size();
        addSignedCurves(curves, panel, traces[i], layout.quantity, kCompareColours[i]);
        for (size_t k = before; k < curves.size(); ++k) curves[k].width = kCompareTraceWidth;
    }
    drawCurves(svg, curves, layout.clip);
    // Each resonance small on the |Z| line of its file, in its colour and
    // unlabelled: the summary gives its value, and twelve labels would
    // crowd the traces.
    if (layout.quantity == Plotted::Magnitude) {
        for (size_t i = 0; i < count; ++i) {
            for (double f : files[i].resonances) {
                double logMagnitude = logMagnitudeAt(traces[i], logTen(f));
                if (!std::isfinite(logMagnitude)) continue;
                double mx = panel.x(logTen(f)), my = panel.y(logMagnitude);
                if (!(my >= layout.top - 1 && my <= layout.bottom + 1)) continue;
                svg.text += "<path class=\"mark resonance\" d=\"M" + number(mx) + "," + number(my) +
                            " m0,-4.5 l4.5,4.5 l-4.5,4.5 l-4.5,-4.5 z\" fill=\"" + kCompareColours[i] +
                            "\" stroke=\"#000\" stroke-width=\"0.6\"/>\n";
                svg.occupy({mx - 5, my - 5, mx + 5, my + 5});
            }
        }
    }
    svg.text += "</g>\n";
}

}  // namespace

std::string comparisonSvg(const std::vector<ComparedFile>& files, Mounting mounting) {
    size_t count = std::min(files.size(), kMostCompared);
    Svg svg;
    svg.text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kComparisonWidth) + "\" height=\"" +
        number(kComparisonHeight) + "\" viewBox=\"0 0 " + number(kComparisonWidth) + " " + number(kComparisonHeight) +
        "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    bool oneReference = std::all_of(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(count),
                                    [&](const ComparedFile& f) { return f.referenceResistance == files[0].referenceResistance; });
    std::string reference = count > 0 && oneReference ? "R = " + xmlText(valueText(files[0].referenceResistance, kOhm))
                                                      : std::string("R of each file");
    std::string title = std::to_string(count) + (count == 1 ? " file" : " files") + " compared \xE2\x80\x94 " +
                        (mounting == Mounting::Series ? "series-thru" : "shunt-thru") + " fixture, " + reference;
    svg.text += "<title>" + title + "</title>\n";
    svg.text += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg.label(kComparisonWidth / 2, 30, title, Anchor::Middle, 18, "font-weight=\"bold\"");

    // The frequency axis holds every file's band.
    double first = INFINITY, last = 0;
    for (size_t i = 0; i < count; ++i) {
        if (files[i].state.empty()) continue;
        first = std::fmin(first, files[i].state.firstPoint().frequency);
        last = std::fmax(last, files[i].state.lastPoint().frequency);
    }
    Range frequencies = last > 0 ? frequencyRange(first, last) : Range{5, 9};

    Smith s;
    svg.text += "<g id=\"smith\">\n";
    svg.label(kSmithX, 75, "Smith chart of \xCE\x93 (impedance grid, " + reference + ")", Anchor::Middle, 15,
              "font-weight=\"bold\"");
    drawSmithGrid(svg);
    for (size_t i = 0; i < count; ++i) {
        if (files[i].state.empty()) continue;
        Points points;
        for (const PlotPoint& p : tracePoints(files[i].state, {Plotted::GammaReal, Plotted::GammaImaginary})) {
            points.emplace_back(s.x(p.gammaReal), s.y(p.gammaImaginary));
        }
        // Clipped to the chart: a point of |Gamma| above 1 (a negative R,
        // a miscalibrated fixture) must not draw over the other panels.
        drawCurves(svg, {{{points}, kCompareColours[i], kCompareTraceWidth, nullptr}}, "unit");
    }
    labelSmithGrid(svg);
    svg.text += "</g>\n";

    const ComparedPanel panels[] = {
        {"magnitude", "zclip", kCompareMagnitudeTop, kCompareMagnitudeBottom, Plotted::Magnitude, "|Z|",
         "|Z| (\xCE\xA9)"},
        {"resistance", "rclip", kCompareResistanceTop, kCompareResistanceBottom, Plotted::Resistance,
         "|R|, dashed where R &lt; 0", "|R| (\xCE\xA9)"},
        {"reactance", "xclip", kCompareReactanceTop, kCompareReactanceBottom, Plotted::Reactance,
         "|X|, dashed where X &lt; 0 (capacitive)", "|X| (\xCE\xA9)"}};
    for (const ComparedPanel& panel : panels) {
        drawComparedPanel(svg, panel, files, count, frequencies, &panel == &panels[2]);
    }

    svg.label(kCompareLegendLeft, kCompareKeyY,
              "<tspan fill=\"#444\">\xE2\x97\x86</tspan> resonance (X = 0), in the colour of its file",
              Anchor::Start, kLabelSize, "fill=\"#444\"");
    // The legend below the plots: a line in each file's colour and its
    // name, in columns, row by row.
    svg.text += "<g id=\"legend\">\n";
    double room = kCompareLegendColumn - 29 - 12;
    auto most = static_cast<size_t>(room / (0.64 * kLegendSize)) - 1;
    for (size_t i = 0; i < count; ++i) {
        double x = kCompareLegendLeft + kCompareLegendColumn * static_cast<double>(i % kCompareLegendColumns);
        double y = kCompareLegendY + kCompareLegendRow * static_cast<double>(i / kCompareLegendColumns);
        svg.text += "<line class=\"legend\" x1=\"" + number(x) + "\" y1=\"" + number(y - 4) + "\" x2=\"" +
                    number(x + 24) + "\" y2=\"" + number(y - 4) + "\" stroke=\"" + kCompareColours[i] +
                    "\" stroke-width=\"3\"/>\n";
        svg.label(x + 29, y, xmlText(shortened(files[i].name, most)), Anchor::Start, kLegendSize, "");
    }
    svg.text += "</g>\n";
    svg.text += "</svg>\n";
    return svg.text;
}

namespace {
}  // namespace

std::vector<PictureMark> pictureMarks(const SummaryState& state) {
    std::vector<PictureMark> marks;
    for (size_t i = 0; i < std::min(state.resonances.found(), ResonanceSearch::kKept); ++i) {
        const Resonance& resonance = state.resonances.at(i);
        marks.push_back({PictureMark::Kind::Resonance, resonance.frequency, resonance.resistance, 0.0});
    }
    if (state.hasMinimum) {
        const ElementPoint& p = state.minimum.point;
        marks.push_back({PictureMark::Kind::MinimumMagnitude, p.frequency, p.resistance, p.reactance});
    }
    for (const ValueAt& at : state.valuesAt) {
        if (!at.inBand) continue;
        const ElementPoint& p = at.value.point;
        marks.push_back({PictureMark::Kind::AskedFrequency, at.frequency, p.resistance, p.reactance});
    }
    return marks;
}

std::string pictureSvg(const PictureState& state, const PictureLabels& labels) {
    Svg svg;
    svg.text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" + number(kHeight) +
        "\" viewBox=\"0 0 " + number(kWidth) + " " + number(kHeight) +
        "\" font-family=\"DejaVu Sans, Arial, Helvetica, sans-serif\">\n";
    std::string title = xmlText(labels.fileName) + " \xE2\x80\x94 " +
                        (labels.mounting == Mounting::Series ? "series-thru" : "shunt-thru") + " fixture, R = " +
                        xmlText(valueText(labels.referenceResistance, kOhm));
    svg.text += "<title>" + title + "</title>\n";
    svg.text += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    svg.label(kWidth / 2, 30, title, Anchor::Middle, 18, "font-weight=\"bold\"");
    Range frequencies = state.empty() ? Range{5, 9}
                                      : frequencyRange(state.firstPoint().frequency, state.lastPoint().frequency);
    std::vector<PlotPoint> model = modelCurve(state, labels);
    drawSmith(svg, state, labels, model);
    drawMagnitude(svg, state, labels, frequencies, model);
    drawResistanceReactance(svg, state, labels, frequencies, model);
    svg.text += "</svg>\n";
    return svg.text;
}

}  // namespace s2p
