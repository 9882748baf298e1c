#!/usr/bin/env python3
"""Writes cap10p_series.s2p, the noisy example of the README: a 10 pF
capacitor (0.5 nH, an ESR of 0.1 ohm at 1 GHz rising as the square root of
f) between two different pads of a board, series-thru, with 0.3 % noise
(seed 11) on each S-parameter, 201 points from 1 MHz to 6 GHz, written as
a network analyser would: MA with 7 digits."""
import cmath
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "impedance"))
import synthetic_parts as parts  # noqa: E402


def main():
    part = parts.capacitor(10e-12, 0.5e-9, 0.1, rising_from=1e9)
    rows = parts.two_port(part, "series", parts.log_frequencies(1e6, 6e9, 201), noise=0.003, seed=11,
                          pads=parts.pads_of("series"))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "cap10p_series.s2p")
    with open(path, "w", newline="\n") as out:
        out.write("! 10 pF 0402 capacitor, series-thru on a test board\n! IF bandwidth 1 kHz, 201 points\n")
        out.write("# GHZ S MA R 50\n")
        for f, *s in rows:
            fields = [f"{f / 1e9:.9g}"]
            for v in s:
                fields += [f"{abs(v):.6e}", f"{math.degrees(cmath.phase(v)):.4f}"]
            out.write(" ".join(fields) + "\n")


if __name__ == "__main__":
    main()
