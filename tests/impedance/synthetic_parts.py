"""Two-port files of known parts: the four S-parameters of an impedance
mounted in series between the ports or as a shunt to ground, written in
RI, MA or DB.

Series element Z between two ports of reference R0:
    S11 = S22 = Z / (Z + 2 R0),  S21 = S12 = 2 R0 / (Z + 2 R0)
Shunt element Z from the through line to ground:
    S11 = S22 = -R0 / (2 Z + R0), S21 = S12 = 2 Z / (2 Z + R0)
By hand, a 50 ohm resistor in series at R0 = 50: S11 = 1/3, S21 = 2/3; as a
shunt: S11 = -1/3, S21 = 2/3 (checked in check_s2pz.py).
"""
import cmath
import math
import random

R0 = 50.0


def log_frequencies(start=1e5, stop=1e9, count=801):
    ratio = math.log(stop / start)
    return [start * math.exp(ratio * i / (count - 1)) for i in range(count)]


def capacitor(c=100e-9, l=0.5e-9, r=20e-3):
    """Series R-L-C: X = wL - 1/(wC); resonance at 1/(2 pi sqrt(LC))."""
    return lambda f: complex(r, 2 * math.pi * f * l - 1 / (2 * math.pi * f * c))


def capacitor_resonance(c=100e-9, l=0.5e-9):
    return 1 / (2 * math.pi * math.sqrt(l * c))


def inductor(l=1e-6, c=0.2e-12, r=0.5):
    """R + jwL in parallel with C."""
    def z(f):
        w = 2 * math.pi * f
        winding = complex(r, w * l)
        return winding / (1 + 1j * w * c * winding)
    return z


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


def two_port(impedance, mounting, frequencies, noise=0.0, seed=1):
    """[(f, S11, S21, S12, S22)], with optional relative complex noise of
    rms `noise` added to each parameter independently."""
    rng = random.Random(seed)
    rows = []
    for f in frequencies:
        z = impedance(f)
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
