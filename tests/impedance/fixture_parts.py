"""Parts embedded in a fixture of known elements, as two-ports built from
ABCD matrices, and the fixture's open and short measured the same way.

A two-port of reference R0 at both ports from its ABCD matrix:
    d = A + B/R0 + C R0 + D
    S11 = (A + B/R0 - C R0 - D) / d,   S12 = 2 (AD - BC) / d
    S21 = 2 / d,                       S22 = (-A + B/R0 - C R0 + D) / d
By hand, a lone series Z (A = D = 1, B = Z, C = 0): S11 = Z / (Z + 2 R0),
S21 = 2 R0 / (Z + 2 R0), as synthetic_parts.series_parameters has it
(checked in check_s2pz_fixture.py).

The series-thru fixture: on each side a trace (series 0.1 ohm + 1 nH) and
a pad (shunt 0.3 pF to ground), and across the gap where the part sits a
coupling of 0.05 pF, which is what the open still transmits. The
shunt-thru fixture: the same traces on both sides of the node, a pad of
0.3 pF at the node, and the part reaching ground through a via of
0.1 ohm + 1 nH.
"""
import math

import synthetic_parts as parts

TRACE_R = 0.1
TRACE_L = 1e-9
PAD_C = 0.3e-12
GAP_C = 0.05e-12
OPEN = None  # the part removed
SHORT = 0.0  # the part replaced by a short


def series(z):
    return ((1, z), (0, 1))


def shunt(y):
    return ((1, 0), (y, 1))


def cascade(*matrices):
    (a, b), (c, d) = matrices[0]
    for (e, f), (g, h) in matrices[1:]:
        a, b, c, d = a * e + b * g, a * f + b * h, c * e + d * g, c * f + d * h
    return (a, b), (c, d)


def s_parameters(matrix, r0=parts.R0):
    (a, b), (c, d) = matrix
    den = a + b / r0 + c * r0 + d
    return ((a + b / r0 - c * r0 - d) / den, 2 / den, 2 * (a * d - b * c) / den,
            (-a + b / r0 - c * r0 + d) / den)


def trace(f):
    return complex(TRACE_R, 2 * math.pi * f * TRACE_L)


def capacitance(c, f):
    return 1j * 2 * math.pi * f * c


def in_fixture(z, mounting, f):
    """The ABCD matrix of the part of impedance `z` (OPEN for none, SHORT
    for a short) mounted in its fixture at `f`."""
    if mounting == "series":
        gap = capacitance(GAP_C, f)
        across = gap if z is OPEN else (math.inf if z == 0 else 1 / z + gap)
        element = series(0 if across == math.inf else 1 / across)
        pad = shunt(capacitance(PAD_C, f))
        return cascade(series(trace(f)), pad, element, pad, series(trace(f)))
    to_ground = 0 if z is OPEN else 1 / (z + trace(f))
    node = shunt(capacitance(PAD_C, f) + to_ground)
    return cascade(series(trace(f)), node, series(trace(f)))


def fixture_two_port(impedance, mounting, frequencies):
    """[(f, S11, S21, S12, S22)] of a part (a function of f, or OPEN or
    SHORT) in the fixture."""
    rows = []
    for f in frequencies:
        z = impedance if impedance is OPEN or impedance is SHORT else impedance(f)
        rows.append((f, *s_parameters(in_fixture(z, mounting, f))))
    return rows


def beside(impedance, mounting, frequencies, neighbour):
    """A part with a lone element on one side only (S11 != S22): in series
    a shunt admittance after it, in shunt a series impedance before it.
    Neither changes the impedance the mounting's formula gives."""
    rows = []
    for f in frequencies:
        z = impedance(f)
        if mounting == "series":
            matrix = cascade(series(z), shunt(neighbour(f)))
        else:
            matrix = cascade(series(neighbour(f)), shunt(1 / z))
        rows.append((f, *s_parameters(matrix)))
    return rows


def linear_frequencies(start, stop, count):
    return [start + (stop - start) * i / (count - 1) for i in range(count)]
