#!/usr/bin/env python3
"""Writes the bundled example two-ports: a low-pass pi network of a shunt
capacitor, a series inductor with its loss resistance, and a second shunt
capacitor, measured against 50 ohm, in RI, MA and DB form.

The series branch is Z = R + j*2*pi*f*L, so the converter's output is
Gamma = (Z/50 - 1) / (Z/50 + 1) at every frequency, whatever the shunts."""
import cmath
import math

R0 = 50.0
SERIES_R = 5.0        # ohm
SERIES_L = 8e-9       # henry
SHUNT_C = (2e-12, 2.2e-12)  # farad at port 1 and port 2


def s_parameters(f):
    w = 2 * math.pi * f
    z = complex(SERIES_R, w * SERIES_L) / R0
    y1, y2 = (complex(0, w * c) * R0 for c in SHUNT_C)
    a, b = 1 + z * y2, z
    c, d = y1 + y2 + y1 * y2 * z, 1 + z * y1
    total = a + b + c + d
    return ((a + b - c - d) / total, 2 / total, 2 / total, (-a + b - c + d) / total)


def pair(s, fmt):
    angle = math.degrees(cmath.phase(s))
    if fmt == "RI":
        return s.real, s.imag
    if fmt == "MA":
        return abs(s), angle
    return 20 * math.log10(abs(s)), angle


def write(fmt, name):
    with open(name, "w", newline="\r\n") as out:
        out.write("! Low-pass pi network: 2 pF, 8 nH + 5 ohm, 2.2 pF\n")
        out.write(f"! Frequency  S11  S21  S12  S22 ({fmt})\n")
        out.write(f"# Hz S {fmt} R 50\n")
        for i in range(31):
            f = 100e6 + i * 100e6
            fields = [f"{f:.9E}"]
            for s in s_parameters(f):
                fields += [f"{x:.7E}" for x in pair(s, fmt)]
            out.write(" ".join(fields) + "\n")


for fmt, name in (("RI", "lowpass_ri.s2p"), ("MA", "lowpass_ma.s2p"), ("DB", "lowpass_db.s2p")):
    write(fmt, name)
