"""Two-port files of known parts: the four S-parameters of an impedance
mounted in series between the ports or as a shunt to ground, written in
RI, MA or DB.

Series element Z between two ports of reference R0:
    S11 = S22 = Z / (Z + 2 R0),  S21 = S12 = 2 R0 / (Z + 2 R0)
Shunt element Z from the through line to ground:
    S11 = S22 = -R0 / (2 Z + R0), S21 = S12 = 2 Z / (2 Z + R0)
By hand, a 50 ohm resistor in series at R0 = 50: S11 = 1/3, S21 = 2/3; as a
shunt: S11 = -1/3, S21 = 2/3 (checked in check_s2pz.py).

A part between two different pads is a chain of ABCD matrices: in series,
shunt pads Y1 and Y2 on either side, [1 0; Y1 1][1 Z; 0 1][1 0; Y2 1]; as a
shunt, series pads Z1 and Z2, [1 Z1; 0 1][1 0; 1/Z 1][1 Z2; 0 1]. Its S11 and
S22 differ, and still B (in series) or C (as a shunt) of the chain is the
part alone, which is what s2pz reads:
    S11 = (A + B/R0 - C R0 - D) / d,  S22 = (-A + B/R0 - C R0 + D) / d,
    S21 = 2 / d,  S12 = 2 (AD - BC) / d,  d = A + B/R0 + C R0 + D.
"""
import cmath
import math
import random

R0 = 50.0


def log_frequencies(start=1e5, stop=1e9, count=801):
    ratio = math.log(stop / start)
    return [start * math.exp(ratio * i / (count - 1)) for i in range(count)]


def capacitor(c=100e-9, l=0.5e-9, r=20e-3, rising_from=None):
    """Series R-L-C: X = wL - 1/(wC); resonance at 1/(2 pi sqrt(LC)). With
    `rising_from` (Hz) the ESR is r there and rises as the square root of f
    (skin effect)."""
    def z(f):
        esr = r * math.sqrt(f / rising_from) if rising_from else r
        return complex(esr, 2 * math.pi * f * l - 1 / (2 * math.pi * f * c))
    return z


def capacitor_resonance(c=100e-9, l=0.5e-9):
    return 1 / (2 * math.pi * math.sqrt(l * c))


def inductor(l=1e-6, c=0.2e-12, r=0.5, core_loss=None):
    """R + jwL in parallel with C. With `core_loss` (ohm), a resistor of
    that size in parallel with L: the loss of a core, R rising as f^2 well
    below core_loss / (wL) = 1."""
    def z(f):
        w = 2 * math.pi * f
        coil = 1j * w * l
        if core_loss:
            coil = coil * core_loss / (coil + core_loss)
        winding = r + coil
        return winding / (1 + 1j * w * c * winding)
    return z


def two_resonances(c=100e-9, l=1e-9, r=20e-3, parallel_c=10e-12):
    """A capacitor's series R-L-C with a C across it: series resonance at
    1/(2 pi sqrt(l c)), parallel one at about 1/(2 pi sqrt(l parallel_c))."""
    series = capacitor(c, l, r)
    return lambda f: 1 / (1 / series(f) + 2j * math.pi * f * parallel_c)


def parallel_resonance_r(l, c, r):
    """R at the parallel resonance of (r + L) || C: L / (C r) for a high Q."""
    return l / (c * r)


def inductor_resonance(l=1e-6, c=0.2e-12, r=0.5):
    """Where X of (R + jwL) || C is zero: w^2 = (1 - R^2 C / L) / (L C)."""
    return math.sqrt((1 - r * r * c / l) / (l * c)) / (2 * math.pi)


def resistor(r=50.0):
    return lambda f: complex(r, 0.0)


def series_parameters(z):
    d = z + 2 * R0
    return z / d, 2 * R0 / d


def shunt_parameters(z):
    d = 2 * z + R0
    return -R0 / d, 2 * z / d


def chain_parameters(matrices):
    """S11, S21, S12, S22 of a chain of ABCD matrices ((A, B), (C, D))."""
    a, b, c, d = 1, 0, 0, 1
    for (a2, b2), (c2, d2) in matrices:
        a, b, c, d = a * a2 + b * c2, a * b2 + b * d2, c * a2 + d * c2, c * b2 + d * d2
    divisor = a + b / R0 + c * R0 + d
    return ((a + b / R0 - c * R0 - d) / divisor, 2 / divisor, 2 * (a * d - b * c) / divisor,
            (-a + b / R0 - c * R0 + d) / divisor)


def padded_parameters(z, mounting, left, right):
    """The part between pads: shunt admittances in series mounting, series
    impedances in shunt mounting (left at port 1, right at port 2)."""
    if mounting == "series":
        return chain_parameters([((1, 0), (left, 1)), ((1, z), (0, 1)), ((1, 0), (right, 1))])
    return chain_parameters([((1, left), (0, 1)), ((1, 0), (1 / z, 1)), ((1, right), (0, 1))])


def pads_of(mounting):
    """Pads of a board, different on the two sides: 0.2 pF and 0.6 pF to
    ground in series mounting, 0.5 nH and 1.5 nH of track in shunt."""
    left, right = (0.2e-12, 0.6e-12) if mounting == "series" else (0.5e-9, 1.5e-9)
    return (lambda f: 2j * math.pi * f * left, lambda f: 2j * math.pi * f * right)


def two_port(impedance, mounting, frequencies, noise=0.0, seed=1, pads=None):
    """[(f, S11, S21, S12, S22)], with optional relative complex noise of
    rms `noise` added to each parameter independently (the seed chooses
    it). `pads` (left, right): functions of f, see padded_parameters."""
    rng = random.Random(seed)
    rows = []
    for f in frequencies:
        z = impedance(f)
        if pads:
            s = list(padded_parameters(z, mounting, pads[0](f), pads[1](f)))
        else:
            reflection, transmission = (series_parameters if mounting == "series" else shunt_parameters)(z)
            s = [reflection, transmission, transmission, reflection]
        if noise:
            s = [p * (1 + complex(rng.gauss(0, noise), rng.gauss(0, noise)) / math.sqrt(2)) for p in s]
        rows.append((f, *s))
    return rows


UNITS = {"HZ": 1.0, "KHZ": 1e3, "MHZ": 1e6, "GHZ": 1e9}


def pair(value, form):
    if form == "RI":
        return value.real, value.imag
    magnitude, angle = abs(value), math.degrees(cmath.phase(value))
    if form == "MA":
        return magnitude, angle
    return 20 * math.log10(magnitude), angle


def write_s2p(path, rows, form, unit="HZ"):
    with open(path, "w", newline="\n") as out:
        out.write("! synthetic part\n")
        out.write(f"# {unit} S {form} R {R0:g}\n")
        for f, *s in rows:
            numbers = [repr(f / UNITS[unit])]
            for p in s:
                numbers.extend(repr(x) for x in pair(p, form))
            out.write(" ".join(numbers) + "\n")
