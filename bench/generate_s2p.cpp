// generate_s2p: writes a large, deterministic, instrument-like two-port
// Touchstone file for benchmarking the converter.
//
//   generate_s2p [--crlf] [--seed N] [--digits N | --repr] FORMAT POINTS OUTFILE
//
// FORMAT is RI, MA or DB.  --digits N writes the S-parameter numbers with N
// significant digits (1 to 19, "%.<N-1>E" style, correctly rounded); --repr
// writes them as the shortest text that reads back to the same double, laid
// out as Python's repr does (0.012345678901234567, 1.2345678901234567e-05).  The output is identical on every platform: the
// noise comes from a fixed-seed splitmix64 generator, the smooth model uses
// only IEEE-exact operations (+ - * / sqrt floor frexp ldexp llround) with
// hand-written sin/cos/exp2/log2, and numbers are formatted by hand rather
// than through the C library's printf.  Build with -ffp-contract=off so that
// no multiply-add is fused (the CMake file does this).
//
// Memory use is constant: lines are assembled in a fixed buffer and written
// with fwrite whenever it fills up.

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---------------------------------------------------------------- PRNG ----

struct SplitMix64 {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), 53 random bits, exact.
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Roughly normal, mean 0, standard deviation 1 (sum of four uniforms).
    double noise() {
        double s = uniform() + uniform() + uniform() + uniform();
        return (s - 2.0) * 1.7320508075688772;  // sqrt(3): var(sum) = 1/3
    }
};

// ------------------------------------------------------- portable math ----

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog2Of10 = 3.321928094887362;
constexpr double kTwoPi = 6.283185307179586;

// 2^y.
double exp2_det(double y) {
    double k = std::floor(y);
    double x = (y - k) * kLn2;  // in [0, ln 2)
    double term = 1.0, sum = 1.0;
    for (int i = 1; i <= 16; ++i) {
        term = term * x / i;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double pow10_det(double y) { return exp2_det(y * kLog2Of10); }

// log2(v), v > 0.
double log2_det(double v) {
    int e = 0;
    double m = std::frexp(v, &e);  // m in [0.5, 1)
    if (m < 0.7071067811865476) {
        m *= 2.0;
        --e;
    }
    double s = (m - 1.0) / (m + 1.0);  // |s| <= 0.1716
    double s2 = s * s, term = s, sum = 0.0;
    for (int i = 1; i <= 23; i += 2) {
        sum += term / i;
        term *= s2;
    }
    return e + 2.0 * sum / kLn2;
}

double log10_det(double v) { return log2_det(v) / kLog2Of10; }

// sin and cos of an angle given in turns (1 turn = 360 degrees).
void sincos_turns(double turns, double& s, double& c) {
    double q = std::floor(turns * 4.0 + 0.5);     // nearest quarter turn
    double a = (turns - q * 0.25) * kTwoPi;       // |a| <= pi/4
    double a2 = a * a;
    double sn = 0.0, cs = 0.0, ts = a, tc = 1.0;
    for (int i = 1; i <= 17; i += 2) {            // a^i / i!  and a^(i-1) / (i-1)!
        sn += ts;
        cs += tc;
        ts = -ts * a2 / ((i + 1) * (i + 2));
        tc = -tc * a2 / (i * (i + 1));
    }
    long long quadrant = static_cast<long long>(q) & 3;
    switch (quadrant) {
        case 0: s = sn;  c = cs;  break;
        case 1: s = cs;  c = -sn; break;
        case 2: s = -sn; c = -cs; break;
        default: s = -cs; c = sn; break;
    }
}

// Angle in degrees folded into [-180, 180).
double wrap_degrees(double deg) {
    double t = deg / 360.0;
    t -= std::floor(t + 0.5);
    return t * 360.0;
}

double clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// -------------------------------------------------- number formatting ----

constexpr int kMaxPow = 40;

struct Pow10Table {
    double pos[kMaxPow + 1];
    double neg[kMaxPow + 1];
    constexpr Pow10Table() : pos(), neg() {
        double p = 1.0;
        for (int i = 0; i <= kMaxPow; ++i) {
            pos[i] = p;
            neg[i] = 1.0 / p;
            p *= 10.0;
        }
    }
};
constexpr Pow10Table kPow10;

// v * 10^k for |k| <= kMaxPow.
double scale10(double v, int k) { return k >= 0 ? v * kPow10.pos[k] : v / kPow10.pos[-k]; }

// Writes v like printf("%.<prec>E"): "-1.234567E-01".  prec <= 15.
// Values below 1e-30 in magnitude are written as zero.  Returns the new end.
char* put_sci(char* p, double v, int prec) {
    if (!(v == v)) v = 0.0;  // never produced, but keep the output numeric
    if (v < 0.0) {
        if (v > -1e-30) v = 0.0; else { *p++ = '-'; v = -v; }
    }
    int e = 0;
    std::uint64_t m = 0;
    if (v >= 1e-30) {
        if (v > 1e30) v = 1e30;
        // First guess of the decimal exponent, then correct by the mantissa range.
        if (v >= 1.0) {
            while (e < 30 && v >= kPow10.pos[e + 1]) ++e;
        } else {
            e = -1;
            while (e > -30 && v < kPow10.neg[-e]) --e;
        }
        const std::uint64_t lo = static_cast<std::uint64_t>(kPow10.pos[prec]);
        const std::uint64_t hi = lo * 10;
        for (int tries = 0; tries < 4; ++tries) {
            m = static_cast<std::uint64_t>(std::llround(scale10(v, prec - e)));
            if (m >= hi) ++e;
            else if (m < lo) --e;
            else break;
        }
    }
    char digits[24];
    for (int i = prec; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + m % 10);
        m /= 10;
    }
    *p++ = digits[0];
    *p++ = '.';
    std::memcpy(p, digits + 1, static_cast<std::size_t>(prec));
    p += prec;
    *p++ = 'E';
    if (e < 0) { *p++ = '-'; e = -e; } else { *p++ = '+'; }
    if (e >= 100) *p++ = static_cast<char>('0' + e / 100);
    *p++ = static_cast<char>('0' + (e / 10) % 10);
    *p++ = static_cast<char>('0' + e % 10);
    return p;
}

// How the S-parameter numbers are written.
struct NumberStyle {
    enum Kind { Classic, Digits, Repr } kind = Classic;
    int digits = 7;
};

// v with `digits` significant digits, correctly rounded: "-1.2345678901234567E-01".
char* put_digits(char* p, double v, int digits) {
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific, digits - 1);
    for (char* c = text; c != r.ptr; ++c) *p++ = *c == 'e' ? 'E' : *c;
    return p;
}

// v as Python's repr writes it: the shortest digits that read back to v,
// positional from 1e-4 up to 1e16, otherwise with an exponent of at least
// two digits.
char* put_repr(char* p, double v) {
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
    *r.ptr = '\0';
    const char* c = text;
    if (*c == '-') *p++ = *c++;
    char digits[24] = {};
    int count = 0;
    for (; *c != 'e'; ++c) {
        if (*c != '.') digits[count++] = *c;
    }
    int exponent = std::atoi(c + 1);
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            *p++ = '0';
            *p++ = '.';
            for (int i = -1; i > exponent; --i) *p++ = '0';
            for (int i = 0; i < count; ++i) *p++ = digits[i];
        } else {
            for (int i = 0; i <= exponent || i < count; ++i) {
                if (i == exponent + 1) *p++ = '.';
                *p++ = i < count ? digits[i] : '0';
            }
            if (count <= exponent + 1) {
                *p++ = '.';
                *p++ = '0';
            }
        }
        return p;
    }
    *p++ = digits[0];
    if (count > 1) {
        *p++ = '.';
        for (int i = 1; i < count; ++i) *p++ = digits[i];
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    if (exponent >= 100) *p++ = static_cast<char>('0' + exponent / 100);
    *p++ = static_cast<char>('0' + (exponent / 10) % 10);
    *p++ = static_cast<char>('0' + exponent % 10);
    return p;
}

char* put_number(char* p, double v, const NumberStyle& style) {
    switch (style.kind) {
        case NumberStyle::Digits: return put_digits(p, v, style.digits);
        case NumberStyle::Repr: return put_repr(p, v);
        default: return put_sci(p, v, 6);
    }
}

char* put_text(char* p, const char* s) {
    std::size_t n = std::strlen(s);
    std::memcpy(p, s, n);
    return p + n;
}

char* put_uint(char* p, std::uint64_t v) {
    char tmp[24];
    int n = 0;
    do { tmp[n++] = static_cast<char>('0' + v % 10); v /= 10; } while (v != 0);
    while (n > 0) *p++ = tmp[--n];
    return p;
}

// ---------------------------------------------------------- the model ----

enum class Format { RI, MA, DB };

// A reciprocal seven-pole low-pass filter behind a short line: S21 = S12 are
// flat with a little insertion loss up to the cutoff, then roll off into a
// noise floor near -60 dB; S11 and S22 show a small mismatch ripple in the
// pass band and approach total reflection in the stop band.
struct Model {
    double cutoff_hz = 8.0e9;
    double delay_s = 1.35e-9;        // through delay
    double port_delay_s = 0.42e-9;   // reflection reference plane offset
    double ripple_delay_s = 2.1e-9;  // sets the pass-band ripple period
};

struct Complex { double mag; double deg; };

void model_point(const Model& md, double f, SplitMix64& rng, Complex out[4]) {
    const double x = f / md.cutoff_hz;
    const double x2 = x * x;
    double x14 = x2 * x2 * x2;
    x14 = x14 * x14 * x2;
    const double stop = x14 / (1.0 + x14);  // share of power rejected by the filter

    // Insertion loss grows with the square root of frequency (skin effect).
    const double loss_db = 0.15 + 0.35 * std::sqrt(f / 1.0e9);
    const double pass = pow10_det(-loss_db / 10.0);

    // Through: power |S21|^2 = pass * (1 - stop).
    const double t_mag = std::sqrt(pass * (1.0 - stop));
    const double t_deg = -360.0 * f * md.delay_s - 7.0 * 90.0 * x / std::sqrt(1.0 + x2);

    // Reflections: ripple in the pass band, near-total reflection above it.
    double s_r, c_r;
    sincos_turns(f * md.ripple_delay_s, s_r, c_r);
    const double g1 = 0.045 + 0.025 * c_r;
    const double g2 = 0.040 + 0.020 * s_r;
    const double r1 = std::sqrt(g1 * g1 + (1.0 - g1 * g1) * 0.97 * stop);
    const double r2 = std::sqrt(g2 * g2 + (1.0 - g2 * g2) * 0.96 * stop);
    const double r_deg = -360.0 * f * 2.0 * md.port_delay_s;

    const double base_mag[4] = {r1, t_mag, t_mag, r2};
    const double base_deg[4] = {r_deg + 35.0, t_deg, t_deg, r_deg - 55.0};
    for (int i = 0; i < 4; ++i) {
        // Trace noise: relative on the magnitude, plus an additive floor.
        double mag = base_mag[i] * (1.0 + 0.002 * rng.noise());
        const double floor_mag = 1.2e-3 * (1.0 + 0.25 * rng.noise());
        mag = std::sqrt(mag * mag + floor_mag * floor_mag);
        mag = clamp(mag, 1.0e-3, 0.999);
        // Phase noise grows as the signal sinks into the floor.
        const double phase_noise = 0.05 + 2.0e-4 / mag;
        out[i].mag = mag;
        out[i].deg = wrap_degrees(base_deg[i] + phase_noise * rng.noise());
    }
}

char* put_pair(char* p, Format fmt, const Complex& z, const NumberStyle& style) {
    *p++ = ' ';
    switch (fmt) {
        case Format::RI: {
            double s, c;
            sincos_turns(z.deg / 360.0, s, c);
            p = put_number(p, z.mag * c, style);
            *p++ = ' ';
            p = put_number(p, z.mag * s, style);
            break;
        }
        case Format::MA:
            p = put_number(p, z.mag, style);
            *p++ = ' ';
            p = put_number(p, z.deg, style);
            break;
        case Format::DB:
            p = put_number(p, 20.0 * log10_det(z.mag), style);
            *p++ = ' ';
            p = put_number(p, z.deg, style);
            break;
    }
    return p;
}

// ---------------------------------------------------------------- main ----

constexpr std::size_t kBufferSize = 1u << 20;
constexpr std::size_t kMaxLine = 512;  // one data line is about 130 bytes
constexpr std::uint64_t kMaxPoints = 100000000;
char g_buffer[kBufferSize];

int usage() {
    std::fputs(
        "usage: generate_s2p [--crlf] [--seed N] [--digits N | --repr] FORMAT POINTS OUTFILE\n"
        "  FORMAT   RI, MA or DB\n"
        "  POINTS   number of frequency points, 0 to 100000000\n"
        "  --crlf   end lines with CR LF instead of LF\n"
        "  --seed N noise seed (default 20240601)\n"
        "  --digits N  S-parameters with N significant digits, 1 to 19 (default 7)\n"
        "  --repr   S-parameters as the shortest text that reads back, Python repr style\n",
        stderr);
    return 2;
}

bool parse_uint(const char* s, std::uint64_t& out) {
    if (*s == '\0') return false;
    std::uint64_t v = 0;
    for (; *s != '\0'; ++s) {
        if (*s < '0' || *s > '9') return false;
        if (v > (UINT64_MAX - 9) / 10) return false;
        v = v * 10 + static_cast<std::uint64_t>(*s - '0');
    }
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool crlf = false;
    std::uint64_t seed = 20240601;
    NumberStyle style;
    const char* positional[3] = {nullptr, nullptr, nullptr};
    int npos = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--crlf") == 0) {
            crlf = true;
        } else if (std::strcmp(argv[i], "--seed") == 0) {
            if (i + 1 >= argc || !parse_uint(argv[i + 1], seed)) return usage();
            ++i;
        } else if (std::strcmp(argv[i], "--digits") == 0) {
            std::uint64_t digits = 0;
            if (i + 1 >= argc || !parse_uint(argv[i + 1], digits) || digits < 1 || digits > 19) return usage();
            style.kind = NumberStyle::Digits;
            style.digits = static_cast<int>(digits);
            ++i;
        } else if (std::strcmp(argv[i], "--repr") == 0) {
            style.kind = NumberStyle::Repr;
        } else if (npos < 3) {
            positional[npos++] = argv[i];
        } else {
            return usage();
        }
    }
    if (npos != 3) return usage();

    Format fmt;
    const char* fmt_word;
    if (std::strcmp(positional[0], "RI") == 0) { fmt = Format::RI; fmt_word = "RI"; }
    else if (std::strcmp(positional[0], "MA") == 0) { fmt = Format::MA; fmt_word = "MA"; }
    else if (std::strcmp(positional[0], "DB") == 0) { fmt = Format::DB; fmt_word = "DB"; }
    else return usage();

    std::uint64_t points = 0;
    if (!parse_uint(positional[1], points) || points > kMaxPoints) return usage();
    const char* path = positional[2];

    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "generate_s2p: cannot create %s: %s\n", path, std::strerror(errno));
        return 1;
    }

    const char* eol = crlf ? "\r\n" : "\n";
    const double start_hz = 10.0e6;
    const double stop_hz = 20.0e9;
    // At most 1e8 points the step stays above 199 Hz, far coarser than the
    // 10 Hz resolution of ten significant digits below 100 GHz, so the
    // written frequencies are strictly increasing.
    const double step_hz = points > 1 ? (stop_hz - start_hz) / static_cast<double>(points - 1) : 0.0;

    bool ok = true;
    std::size_t used = 0;
    auto flush = [&]() {
        if (used != 0 && std::fwrite(g_buffer, 1, used, out) != used) ok = false;
        used = 0;
    };

    // Header, as a network analyser would write it.
    char* p = g_buffer;
    p = put_text(p, "! Two-port S-parameter data, synthetic benchmark trace");
    p = put_text(p, eol);
    p = put_text(p, "! Written by generate_s2p, seed ");
    p = put_uint(p, seed);
    p = put_text(p, eol);
    p = put_text(p, "! Date: 2024-06-01 12:00:00");
    p = put_text(p, eol);
    p = put_text(p, "! Sweep: linear, 10 MHz to 20 GHz, ");
    p = put_uint(p, points);
    p = put_text(p, " points, IF bandwidth 1 kHz, source power -10 dBm");
    p = put_text(p, eol);
    p = put_text(p, "! Calibration: full two-port, ports 1 and 2");
    p = put_text(p, eol);
    p = put_text(p, "! Columns: frequency, S11, S21, S12, S22");
    p = put_text(p, eol);
    p = put_text(p, "# HZ S ");
    p = put_text(p, fmt_word);
    p = put_text(p, " R 50");
    p = put_text(p, eol);
    used = static_cast<std::size_t>(p - g_buffer);

    SplitMix64 rng{seed};
    const Model model;
    Complex s[4];
    for (std::uint64_t i = 0; i < points && ok; ++i) {
        if (kBufferSize - used < kMaxLine) flush();
        const double f = start_hz + static_cast<double>(i) * step_hz;
        model_point(model, f, rng, s);
        p = g_buffer + used;
        p = put_sci(p, f, 9);
        for (const Complex& z : s) p = put_pair(p, fmt, z, style);
        p = put_text(p, eol);
        used = static_cast<std::size_t>(p - g_buffer);
    }
    flush();
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "generate_s2p: write to %s failed: %s\n", path, std::strerror(errno));
        return 1;
    }
    return 0;
}
