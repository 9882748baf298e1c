#!/usr/bin/env python3
"""Writes the three parts of the README's comparison picture: decoupling
capacitors of 100 nF, 10 nF and 1 nF with their own ESR and ESL, measured
series-thru from 100 kHz to 3 GHz with a trace of noise.

    docs/comparison_parts.py FOLDER
    s2pz --compare parts.svg FOLDER/cap100n FOLDER/cap10n FOLDER/cap1n
    rsvg-convert -o docs/compare-s2pz.png parts.svg"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "impedance"))
import synthetic_parts as parts  # noqa: E402

PARTS = [("cap100n", 100e-9, 0.55e-9, 15e-3), ("cap10n", 10e-9, 0.45e-9, 40e-3), ("cap1n", 1e-9, 0.35e-9, 110e-3)]

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for seed, (name, c, l, r) in enumerate(PARTS, 1):
    rows = parts.two_port(parts.capacitor(c=c, l=l, r=r), "series", parts.log_frequencies(1e5, 3e9, 801),
                          noise=0.00002, seed=seed)
    parts.write_s2p(os.path.join(folder, name + ".s2p"), rows, "RI", "HZ")
