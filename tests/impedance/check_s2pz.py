"""Checks of s2pz against parts of known impedance and against scikit-rf.

    check_s2pz.py CHECK SCRATCH -- PROGRAM [ARGUMENT...]

CHECK is one of: generator, summary, agreement, errors, many, picture,
readme, platforms. PROGRAM (with a launcher such as wine-run.sh before it)
runs s2pz; it runs in SCRATCH with relative file names. "platforms" takes
several: "-- PROGRAM... -- PROGRAM...", and fails unless all write the same
bytes. Run with Debian's /usr/bin/python3,
which has scikit-rf.
"""
import csv
import math
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import synthetic_parts as parts  # noqa: E402

FAILURES = []


def check(condition, message):
    if not condition:
        FAILURES.append(message)
        print("FAIL:", message)


def near(actual, expected, tolerance, what):
    error = abs(actual - expected) / abs(expected)
    check(error <= tolerance, f"{what}: {actual:.6g} vs {expected:.6g} (off by {error:.3%}, allowed {tolerance:.3%})")


def run(program, arguments, cwd):
    result = subprocess.run(program + arguments, cwd=cwd, capture_output=True)
    err = result.stderr.decode("latin-1")
    # The wine launcher starts a program that failed within 50 ms once more
    # and says so; only the last run's lines are the program's.
    marker = "starting it again\n"
    if "wine-run.sh: wine ended at once" in err:
        err = err[err.rindex(marker) + len(marker):]
    return result.returncode, result.stdout.decode("latin-1"), err


PREFIXES = {"y": -24, "z": -21, "a": -18, "f": -15, "p": -12, "n": -9, "u": -6, "m": -3, "": 0,
            "k": 3, "M": 6, "G": 9, "T": 12, "P": 15, "E": 18, "Z": 21, "Y": 24}


def value(text, unit):
    """The number of '12.34 kohm' (with `unit` 'ohm')."""
    match = re.fullmatch(r"(-?[0-9.]+) ([yzafpnumkMGTPEZY]?)" + re.escape(unit), text.strip())
    assert match, f"not a value in {unit}: {text!r}"
    return float(match.group(1)) * 10.0 ** PREFIXES[match.group(2)]


def summary_items(text):
    items = {}
    for line in text.splitlines()[1:]:
        if line.startswith("  "):
            label, _, rest = line.strip().partition("  ")
            items[label] = rest.strip()
    return items


UNITS = {"R": "ohm", "L": "H", "C": "F"}


def model_elements(items):
    """{name: value} of the chosen model's elements; None where the data
    leaves one not determined."""
    elements = {}
    for part in items.get("elements", "").split(", "):
        name, _, rest = part.partition(" ")
        elements[name] = None if rest == "not determined" else value(rest, UNITS[name[0]])
    return elements


def fitted(items):
    """Rs, Ls and Cs of a series R-L-C model (None: not determined)."""
    check(items["model"].startswith("capacitor or part below resonance, series R-L-C"), f"model: {items['model']}")
    elements = model_elements(items)
    return elements.get("Rs"), elements.get("Ls"), elements.get("Cs")


def summary_of(program, scratch, name, *options):
    code, out, err = run(program, list(options) + [name], scratch)
    check(code == 0, f"{name}: exit {code}, {err}")
    return summary_items(out)


def write_part(scratch, name, impedance, mounting, form, unit, noise=0.0):
    rows = parts.two_port(impedance, mounting, parts.log_frequencies(), noise=noise)
    parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, form, unit)


FORMS = [("RI", "HZ"), ("MA", "MHZ"), ("DB", "GHZ")]
STEP = 10 ** (4 / 800)  # the ratio of neighbouring frequencies


def check_generator(program, scratch):
    # A 50 ohm resistor by hand: series S11 = 1/3, S21 = 2/3; shunt S11 = -1/3, S21 = 2/3.
    s11, s21 = parts.series_parameters(50.0)
    check(abs(s11 - 1 / 3) < 1e-15 and abs(s21 - 2 / 3) < 1e-15, f"series resistor: {s11}, {s21}")
    s11, s21 = parts.shunt_parameters(50.0)
    check(abs(s11 + 1 / 3) < 1e-15 and abs(s21 - 2 / 3) < 1e-15, f"shunt resistor: {s11}, {s21}")
    # The capacitor at 1 MHz: 20 mohm + j(3.1416 mohm - 1.59155 ohm).
    z = parts.capacitor()(1e6)
    check(abs(z - complex(0.02, 2 * math.pi * 1e6 * 0.5e-9 - 1 / (2 * math.pi * 1e6 * 100e-9))) < 1e-15,
          f"capacitor at 1 MHz: {z}")
    check(abs(z.imag - (-1.5884078)) < 1e-6, f"capacitor X at 1 MHz by hand: {z.imag}")
    # The program reads the hand-checked resistor back as 50 ohm.
    with open(os.path.join(scratch, "hand.s2p"), "w") as out:
        out.write("# HZ S RI R 50\n1000000 0.3333333333333333 0 0.6666666666666666 0 "
                  "0.6666666666666666 0 0.3333333333333333 0\n")
    items = summary_of(program, scratch, "hand")
    near(value(items["low end"].split("R ")[1].split(",")[0], "ohm"), 50.0, 1e-3, "hand-made resistor")
    # Without its reverse parameters the two-port is taken as symmetric and
    # reciprocal, as s2p2s1p takes it: S12 = S21, S22 = S11, so 50 ohm again.
    with open(os.path.join(scratch, "forward.s2p"), "w") as out:
        out.write("# HZ S RI R 50\n1000000 0.3333333333333333 0 0.6666666666666666 0\n")
    items = summary_of(program, scratch, "forward")
    near(value(items["low end"].split("R ")[1].split(",")[0], "ohm"), 50.0, 1e-3, "resistor without reverse parameters")
    # A point where S12 + S21 = 0 has no impedance: it takes no part in the
    # minimum, and a file of only such points has none.
    with open(os.path.join(scratch, "gaps.s2p"), "w") as out:
        out.write("# HZ S RI R 50\n1 0 0 0 0 0 0 0 0\n2 0.3333333333333333 0 0.6666666666666666 0\n")
    items = summary_of(program, scratch, "gaps")
    check(items["minimum |Z|"] == "50.00 ohm at 2.000 Hz", f"minimum past a gap: {items['minimum |Z|']}")
    with open(os.path.join(scratch, "nothing.s2p"), "w") as out:
        out.write("# HZ S RI R 50\n1 0 0 0 0 0 0 0 0\n")
    items = summary_of(program, scratch, "nothing")
    check(items["minimum |Z|"].startswith("none"), f"minimum of no impedance: {items['minimum |Z|']}")
    check_asymmetric_generator(program, scratch)


def check_asymmetric_generator(program, scratch):
    # By hand at R0 = 50: 50 ohm in series with a pad of Y1 = 0.02j S at port
    # 1 and none at port 2: ABCD = [1 50; 0.02j 1+1j], d = 3 + 2j, so
    # S11 = (1 - 2j)/d = (-1 - 8j)/13, S21 = S12 = 2/d = (6 - 4j)/13,
    # S22 = 1/d = (3 - 2j)/13.
    s = parts.padded_parameters(50.0, "series", 0.02j, 0.0)
    expected = ((-1 - 8j) / 13, (6 - 4j) / 13, (6 - 4j) / 13, (3 - 2j) / 13)
    check(all(abs(a - b) < 1e-15 for a, b in zip(s, expected)), f"padded series resistor: {s}")
    # As a shunt with a 50j ohm track at port 2: [1 0; 0.02 1][1 50j; 0 1],
    # d = 1 + 1j + 1 + 1 + 1j = 3 + 2j: S11 = (1 + 1j - 1 - 1 - 1j)/d = -1/d.
    s = parts.padded_parameters(50.0, "shunt", 0.0, 50j)
    check(abs(s[0] - (-1 / (3 + 2j))) < 1e-15 and abs(s[1] - 2 / (3 + 2j)) < 1e-15, f"padded shunt resistor: {s}")
    # The ESR rising as the square root of f: 4 times f, twice the ESR.
    z = parts.capacitor(r=0.01, rising_from=1e6)(4e6)
    check(abs(z.real - 0.02) < 1e-15, f"rising ESR at 4 MHz: {z}")
    # A core loss of 100 ohm across 1/(2 pi) uH at 100 MHz: 100j || 100 = 50 + 50j.
    z = parts.inductor(l=1e-6 / (2 * math.pi), c=0.0, r=0.0, core_loss=100.0)(1e8)
    check(abs(z - (50 + 50j)) < 1e-12, f"core loss at 100 MHz: {z}")
    # s2pz reads parts between different pads as the bare part, in each
    # mounting and number format (S11 differs from S22 there).
    lossy = parts.inductor(core_loss=3e3)
    for mounting in ("series", "shunt"):
        for form, unit in FORMS:
            name = f"padded_{mounting}_{form}"
            rows = parts.two_port(lossy, mounting, parts.log_frequencies(count=41), pads=parts.pads_of(mounting))
            check(abs(rows[-1][1] - rows[-1][4]) > 1e-3, f"{name}: S11 and S22 alike")
            parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, form, unit)
            code, out, err = run(program, (["--shunt"] if mounting == "shunt" else []) + ["--csv", name], scratch)
            check(code == 0, f"{name}: exit {code} {err}")
            worst = 0.0
            for row, (f, *_) in zip(read_table(out)[1], rows):
                truth = lossy(f)
                worst = max(worst, abs(complex(float(row[1]), float(row[2])) - truth) / abs(truth))
            check(worst < 1e-7, f"{name}: off the bare part by {worst:.3g} relative")


def check_summary(program, scratch):
    cap_f0 = parts.capacitor_resonance()
    ind_f0 = parts.inductor_resonance()
    for mounting in ("series", "shunt"):
        extra = ["--shunt"] if mounting == "shunt" else []
        for form, unit in FORMS:
            tag = f"{mounting} {form}"
            name = f"cap_{mounting}_{form}"
            write_part(scratch, name, parts.capacitor(), mounting, form, unit)
            items = summary_of(program, scratch, name, *extra)
            check(items["low end"].startswith("capacitive"), f"{tag} capacitor: {items['low end']}")
            near(value(items["self-resonance"].split(",")[0], "Hz"), cap_f0, 1e-3, f"{tag} capacitor resonance")
            near(value(items["self-resonance"].split("(ESR) ")[1], "ohm"), 20e-3, 1e-2, f"{tag} capacitor ESR")
            near(value(items["low end"].split("C ")[1], "F"), 100e-9, 5e-3, f"{tag} capacitor C at the low end")
            near(value(items["above resonance"].split(" (")[0][2:], "H"), 0.5e-9, 5e-3, f"{tag} capacitor ESL")
            r, l, c = fitted(items)
            near(r, 20e-3, 1e-2, f"{tag} capacitor fitted R")
            near(l, 0.5e-9, 5e-3, f"{tag} capacitor fitted L")
            near(c, 100e-9, 5e-3, f"{tag} capacitor fitted C")

            name = f"ind_{mounting}_{form}"
            write_part(scratch, name, parts.inductor(), mounting, form, unit)
            items = summary_of(program, scratch, name, *extra)
            check(items["low end"].startswith("inductive"), f"{tag} inductor: {items['low end']}")
            f0 = value(items["self-resonance"].split(",")[0], "Hz")
            check(ind_f0 / STEP <= f0 <= ind_f0 * STEP, f"{tag} inductor resonance {f0} not within a step of {ind_f0}")
            near(value(items["low end"].split("L ")[1], "H"), 1e-6, 5e-3, f"{tag} inductor L at the low end")
            near(value(items["low end"].split("R ")[1].split(",")[0], "ohm"), 0.5, 1e-2, f"{tag} inductor R")

            name = f"res_{mounting}_{form}"
            write_part(scratch, name, parts.resistor(), mounting, form, unit)
            items = summary_of(program, scratch, name, *extra)
            check(items["low end"].startswith("resistive"), f"{tag} resistor: {items['low end']}")
            check(items["self-resonance"] == "none in range", f"{tag} resistor: {items['self-resonance']}")
            near(value(items["low end"].split("R ")[1].split(",")[0], "ohm"), 50.0, 1e-2, f"{tag} resistor R")
            r, l, c = fitted(items)
            near(r, 50.0, 1e-2, f"{tag} resistor fitted R")
            check(l is None and c is None, f"{tag} resistor fit finds L {l} and C {c}")
    # Two resonances, series then parallel: the first one is reported.
    def two_resonances(f):
        w = 2 * math.pi * f
        return 1 / (1 / parts.capacitor()(f) + 1j * w * 100e-12)
    write_part(scratch, "two_resonances", two_resonances, "series", "RI", "HZ")
    items = summary_of(program, scratch, "two_resonances")
    near(value(items["self-resonance"].split(",")[0], "Hz"), cap_f0, 1e-3, "the first of two resonances")
    # A shunt-thru fixture resolves milliohms under 1 % noise.
    for form, unit in FORMS:
        name = f"noisy_cap_{form}"
        write_part(scratch, name, parts.capacitor(), "shunt", form, unit, noise=0.01)
        items = summary_of(program, scratch, name, "--shunt")
        tag = f"noisy shunt {form}"
        near(value(items["self-resonance"].split(",")[0], "Hz"), cap_f0, 2e-2, f"{tag} capacitor resonance")
        r, l, c = fitted(items)
        near(r, 20e-3, 2e-2, f"{tag} capacitor fitted R")
        near(l, 0.5e-9, 2e-2, f"{tag} capacitor fitted L")
        near(c, 100e-9, 2e-2, f"{tag} capacitor fitted C")


def resonances(items):
    """[(kind, frequency, R text)] of every resonance line: kind "series"
    or "parallel"."""
    found = []
    for label, text in items.items():
        if label == "self-resonance" and text == "none in range":
            continue
        if label == "self-resonance" or re.fullmatch(r"resonance \d+", label):
            kind = "parallel" if ", parallel," in text else "series"
            found.append((kind, value(text.split(",")[0], "Hz"), text.split("R there ")[1].replace("(ESR) ", "")))
    return found


def noisy_part(scratch, name, impedance, mounting, noise, seed, frequencies=None, form="RI"):
    rows = parts.two_port(impedance, mounting, frequencies or parts.log_frequencies(), noise=noise, seed=seed,
                          pads=parts.pads_of(mounting))
    parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, form)
    return summary_of(program_of_check[0], scratch, name, *(["--shunt"] if mounting == "shunt" else []))


program_of_check = []


def check_noise(program, scratch):
    """Noisy parts between different pads, 0.1 % and 0.5 % noise."""
    program_of_check.append(program)
    sense = lambda f: complex(10e-3, 2 * math.pi * f * 0.5e-9)  # noqa: E731
    # Resistors: noise about X = 0 makes no resonance and no negative R.
    for label, impedance in (("50 ohm", parts.resistor(50.0)), ("10 mohm + 0.5 nH", sense),
                             ("1 kohm", parts.resistor(1e3))):
        for mounting in ("series", "shunt"):
            for seed in range(10):
                noise = (0.001, 0.005)[seed % 2]
                items = noisy_part(scratch, "resistor", impedance, mounting, noise, seed, form=FORMS[seed % 3][0])
                tag = f"{label} {mounting} seed {seed} noise {noise}"
                check(items["self-resonance"] == "none in range", f"{tag}: {items['self-resonance']}")
                check("negative R" not in items and "left out" not in items["model"], f"{tag}: negative R {items}")
    # A long file of noise about X = 0: none either, though 10^5 points
    # give many chances.
    rows = parts.two_port(parts.resistor(50.0), "series", parts.log_frequencies(count=100001), noise=0.002, seed=9)
    parts.write_s2p(os.path.join(scratch, "long.s2p"), rows, "RI")
    items = summary_of(program, scratch, "long")
    check(items["self-resonance"] == "none in range", f"long noisy resistor: {items['self-resonance']}")
    check(re.match(r"resistive .*: R (49\.9\d|50\.0\d) ohm, X below", items["low end"]) is not None, f"long noisy resistor: {items['low end']}")
    # Two resonances, measured shunt: both, within 0.5 %.
    series_f0 = parts.capacitor_resonance(100e-9, 1e-9)
    parallel_f0 = parts.capacitor_resonance(10e-12, 1e-9)
    for seed, noise in ((1, 0.001), (2, 0.005)):
        items = noisy_part(scratch, "two", parts.two_resonances(), "shunt", noise, seed,
                           parts.log_frequencies(1e5, 1e10, 1001))
        found = resonances(items)
        check([kind for kind, _, _ in found] == ["series", "parallel"], f"two resonances, seed {seed}: {found}")
        if len(found) == 2:
            near(found[0][1], series_f0, 5e-3, f"series resonance, noise {noise}")
            near(found[1][1], parallel_f0, 5e-3, f"parallel resonance, noise {noise}")
            near(value(found[0][2], "ohm"), 20e-3, 0.02, f"ESR at the series resonance, noise {noise}")
    # (2 ohm + 100 nH) || 0.1 pF at 201 points: R at the peak from a fit of
    # the points around it, not a line between two of them.
    peak = lambda f: 1 / (1 / complex(2.0, 2 * math.pi * f * 100e-9) + 2j * math.pi * f * 0.1e-12)  # noqa: E731
    truth = parts.parallel_resonance_r(100e-9, 0.1e-12, 2.0)
    for noise in (0.0, 0.001):
        items = noisy_part(scratch, "peak", peak, "series", noise, 3, parts.log_frequencies(1e7, 1e10, 201))
        found = resonances(items)
        check(len(found) == 1 and found[0][0] == "parallel", f"peak, noise {noise}: {found}")
        if found:
            near(value(found[0][2], "ohm"), truth, 0.05, f"R at the parallel resonance, noise {noise}")
    # ESR rising as the square root of f, clean, 201 points: the ESR at the
    # resonance is R there, interpolated between the points around it.
    for c in (100e-9, 47e-9, 220e-9):
        part = parts.capacitor(c, 0.5e-9, 20e-3, rising_from=1e6)
        f0 = parts.capacitor_resonance(c, 0.5e-9)
        items = noisy_part(scratch, "rising", part, "shunt", 0.0, 1, parts.log_frequencies(count=201))
        found = resonances(items)
        check(len(found) == 1, f"rising ESR, C {c}: {found}")
        if found:
            near(found[0][1], f0, 1e-3, f"rising ESR, C {c}: resonance")
            near(value(found[0][2], "ohm"), part(f0).real, 1e-3, f"rising ESR, C {c}: ESR")
    # Values within their noise: told as not resolved, never as a number of
    # the wrong sign. A 10 pF capacitor with 0.1 ohm in series, 0.5 % noise.
    for seed in range(5):
        items = noisy_part(scratch, "cap10p", parts.capacitor(10e-12, 0.5e-9, 0.1), "series", 0.005, seed)
        low = items["low end"]
        resistance = low.split("R ")[1].split(",")[0]
        check(resistance.endswith("(not resolved)") and resistance.startswith("below "),
              f"10 pF seed {seed}: low-end R {resistance!r}")
        near(value(low.split("C ")[1], "F"), 10e-12, 5e-3, f"10 pF seed {seed}: C")
        check(not re.search(r"-[0-9.]+ [a-zA-Z]*ohm", "".join(items.values())), f"10 pF seed {seed}: {items}")
    # 22 uF measured shunt: the ESR, 3 mohm, from the points around the resonance.
    items = noisy_part(scratch, "cap22u", parts.capacitor(22e-6, 0.5e-9, 3e-3), "shunt", 0.001, 4)
    found = resonances(items)
    check(len(found) == 1, f"22 uF: {found}")
    if found:
        near(value(found[0][2], "ohm"), 3e-3, 0.01, "22 uF ESR")
    # A negative R clear of the noise is named, and the passive model left out.
    active = lambda f: complex(-20.0, 2 * math.pi * f * 10e-9)  # noqa: E731
    items = noisy_part(scratch, "active", active, "series", 0.001, 5)
    check(items.get("negative R", "").startswith("from 100.0 kHz to 1.000 GHz: an active part"),
          f"active part: {items.get('negative R')}")
    check(items["model"] == "left out (negative R)" and "above resonance" not in items, f"active part: {items}")


def at_lines(text):
    return {label: rest for label, rest in summary_items(text).items() if label.startswith("at ")}


def check_at(program, scratch):
    """--at: the values at chosen frequencies against the formula."""
    part = parts.capacitor()
    frequencies = parts.log_frequencies()
    rows = parts.two_port(part, "series", frequencies)
    parts.write_s2p(os.path.join(scratch, "cap.s2p"), rows, "RI", "HZ")
    exact = frequencies[400]
    between = math.sqrt(frequencies[600] * frequencies[601])
    code, out, err = run(program, [f"--at={exact!r},{between!r}", "--at", "2G,1k,100MHz", "cap"], scratch)
    check(code == 0, f"--at: exit {code} {err}")
    lines = at_lines(out)
    labels = list(lines)
    check(len(labels) == 5 and labels[2:] == ["at 2.000 GHz", "at 1.000 kHz", "at 100.0 MHz"],
          f"--at lines, in the order asked: {labels}")
    for f, tolerance in ((exact, 1e-12), (between, 2e-4)):
        label = next((l for l in labels if abs(value(l[3:], "Hz") - f) <= 5e-4 * f), None)
        check(label is not None, f"--at: no line for {f}")
        if not label:
            continue
        text = lines[label]
        z = part(f)
        w = 2 * math.pi * f
        near(value(text.split("|Z| ")[1].split(",")[0], "ohm"), abs(z), max(tolerance, 5e-4), f"|Z| at {f:g}")
        near(value(text.split(" R ")[1].split(",")[0], "ohm"), z.real, max(tolerance, 5e-4), f"R at {f:g}")
        near(value(text.split(" X ")[1].split(",")[0], "ohm"), z.imag, max(tolerance, 5e-4), f"X at {f:g}")
        if z.imag < 0:
            near(value(text.split(" C ")[1].split(",")[0], "F"), -1 / (w * z.imag), max(tolerance, 5e-4), f"C at {f:g}")
        else:
            near(value(text.split(" L ")[1].split(",")[0], "H"), z.imag / w, max(tolerance, 5e-4), f"L at {f:g}")
        near(float(text.split(" Q ")[1]), abs(z.imag) / z.real, max(tolerance, 5e-4), f"Q at {f:g}")
    check(lines.get("at 2.000 GHz", "").startswith("outside the band (100.0 kHz to 1.000 GHz), not extrapolated"),
          f"--at above the band: {lines.get('at 2.000 GHz')}")
    check(lines.get("at 1.000 kHz", "").startswith("outside the band"), f"--at below the band: {lines.get('at 1.000 kHz')}")
    # Between points: R and X interpolated in log f, not the nearer point.
    z600, z601 = part(frequencies[600]), part(frequencies[601])
    shown = value(lines[labels[1]].split(" X ")[1].split(",")[0], "ohm")
    check(abs(shown - (z600.imag + z601.imag) / 2) < abs(z601.imag - z600.imag) / 8,
          f"--at between points: X {shown} vs {z600.imag} and {z601.imag}")
    # The forms of a frequency, and what is not one.
    same = [at_lines(run(program, ["--at", form, "cap"], scratch)[1]) for form in ("100MHz", "1e8", "0.1G", "100000khz")]
    check(all(lines == same[0] for lines in same) and len(same[0]) == 1, f"--at forms differ: {same}")
    for wrong in ("", "100 MHz", "fast", "-1M", "0", "1,,2", "1MHzz"):
        code, out, err = run(program, ["--at", wrong, "cap"], scratch)
        check(code == 2 and "option '--at' needs frequencies" in err, f"--at {wrong!r}: exit {code}, {err!r}")
    # The resolved rule: a resistor's X at a chosen frequency is within its noise.
    rows = parts.two_port(parts.resistor(), "series", frequencies, noise=0.001, seed=3)
    parts.write_s2p(os.path.join(scratch, "res.s2p"), rows, "RI", "HZ")
    text = at_lines(run(program, ["--at=10M", "res"], scratch)[1]).get("at 10.00 MHz", "")
    check(re.search(r", X below [0-9.]+ m?ohm \(not resolved\), Q not resolved$", text) is not None,
          f"--at on a noisy resistor: {text!r}")


def read_table(text):
    rows = list(csv.reader(text.splitlines()))
    return rows[0], rows[1:]


def check_agreement(program, scratch):
    import numpy
    import skrf
    files = []
    for form, unit in FORMS:
        for label, impedance in (("cap", parts.capacitor()), ("ind", parts.inductor()), ("res", parts.resistor())):
            name = f"{label}_{form}"
            write_part(scratch, name, impedance, "series", form, unit)
            files.append(name)
    # Reciprocal real-style files: a low-pass ladder of a measured look, with
    # comments, tabs, a lower-case option line, MHz and R 75.
    import random
    rng = random.Random(7)
    with open(os.path.join(scratch, "ladder.s2p"), "w") as out:
        out.write("! a measured-looking file\n!\n# mhz s ma r 75\n")
        for i in range(400):
            f = 1.0 + 2.5 * i
            z = complex(rng.uniform(0.1, 5), rng.uniform(-300, 300))
            s11, s21 = (z / (z + 150), 150 / (z + 150))
            s22 = s11 * complex(1, 0.001 * i)
            pairs = [(abs(p), math.degrees(math.atan2(p.imag, p.real))) for p in (s11, s21, s21, s22)]
            out.write(f"{f:.1f}\t" + "  ".join(f"{m:.9f} {a:.6f}" for m, a in pairs) + "  ! line\n")
    files.append("ladder")
    for name in files:
        code, out, err = run(program, ["--csv", name], scratch)
        check(code == 0, f"{name}: exit {code} {err}")
        header, rows = read_table(out)
        check(header[0] == "frequency (Hz)" and len(header) == 12, f"{name}: header {header}")
        network = skrf.Network(os.path.join(scratch, name + ".s2p"))
        z = network.a[:, 0, 1]
        check(len(rows) == len(z), f"{name}: {len(rows)} rows, scikit-rf has {len(z)} points")
        worst = 0.0
        for row, f, expected in zip(rows, network.f, z):
            check(float(row[0]) == f or abs(float(row[0]) - f) <= 1e-12 * f, f"{name}: frequency {row[0]} vs {f}")
            ours = complex(float(row[1]), float(row[2]))
            worst = max(worst, abs(ours - expected) / abs(expected))
            magnitude = float(row[3])
            check(abs(magnitude - abs(ours)) <= 1e-15 * abs(ours), f"{name}: |Z| {row[3]}")
            phase = float(row[4])
            check(abs(phase - math.degrees(math.atan2(ours.imag, ours.real))) <= 1e-12, f"{name}: phase {row[4]}")
            gamma = (ours - network.z0[0, 0]) / (ours + network.z0[0, 0])
            check(abs(complex(float(row[8]), float(row[9])) - gamma) <= 1e-9 * max(1.0, abs(gamma)), f"{name}: gamma")
            w = 2 * math.pi * f
            if ours.imag < 0:
                check(row[6] == "" and abs(float(row[5]) * (-w * ours.imag) - 1) < 1e-12, f"{name}: C {row[5]}")
            elif ours.imag > 0:
                check(row[5] == "" and abs(float(row[6]) * w / ours.imag - 1) < 1e-12, f"{name}: L {row[6]}")
            if float(row[1]) != 0:
                check(abs(float(row[7]) - abs(ours.imag) / ours.real) <= 1e-12 * abs(float(row[7])) + 1e-300,
                      f"{name}: Q {row[7]}")
        check(worst <= 1e-9, f"{name}: impedance differs from scikit-rf by {worst:.3g} relative")
        # Every number is the shortest text that reads back to its double:
        # no more significant digits than Python's repr, which is shortest.
        # The frequency is the line's own decimal times the unit instead
        # (check_s2pz_fixture.py points).
        for row in rows:
            for field in row[1:]:
                if field and field not in ("inf", "-inf", "nan"):
                    check(significant_digits(field) <= significant_digits(repr(float(field))),
                          f"{name}: {field} is longer than {float(field)!r}")


def significant_digits(text):
    mantissa = text.lower().split("e")[0].lstrip("-").replace(".", "")
    return len(mantissa.strip("0")) or 1


def check_errors(program, scratch):
    files = {
        "nooption": "! no option line\n1 2 3\n",
        "nopoints": "# GHZ S RI R 50\n! nothing\n",
        "ypar": "# GHZ Y RI R 50\n1 0.1 0 0.1 0 0.1 0 0.1 0\n",
        "zpar": "# hz z ma r 50\n1 0.1 0 0.1 0 0.1 0 0.1 0\n",
        "threeport": "[Version] 2.0\n[Number of Ports] 3\n# GHZ S RI R 50\n1 0.1 0 0.1 0 0.1 0 0.1 0\n",
        "lower": "# GHZ S RI R 50\n[Matrix Format] Lower\n1 0.1 0 0.1 0 0.1 0 0.1 0\n",
        "good": "# HZ S RI R 50\n1000 0.3333333333333333 0 0.6666666666666666 0\n",
        "good2": "# HZ S RI R 50\n1000 0.3333333333333333 0 0.6666666666666666 0\n",
    }
    # Parameter words the refusal once missed: against the "#", before a
    # comma, between no-break spaces (Latin-1, UTF-8).
    point = b"1 0.1 0 0.1 0 0.1 0 0.1 0\n"
    spellings = {"hashy": b"#Y MA\n", "hashz": b"#z\n", "hashzri": b"#Z RI\n", "commaz": b"# GHz Z,RI R 50\n",
                 "latinz": b"# GHz\xa0Z\xa0RI R 50\n", "utfz": b"# GHz\xc2\xa0Z\xc2\xa0RI R 50\n"}
    for name, option in spellings.items():
        with open(os.path.join(scratch, name + ".s2p"), "wb") as out:
            out.write(option + point)
    for name, text in files.items():
        with open(os.path.join(scratch, name + ".s2p"), "w") as out:
            out.write(text)
    cases = [
        (["absent"], 1, "s2pz: absent: missing"),
        (["nooption"], 1, "s2pz: nooption.s2p: no option line"),
        (["nopoints"], 1, "s2pz: nopoints.s2p: no data points"),
        (["ypar"], 1, "s2pz: ypar.s2p: not S-parameters"),
        (["zpar.s2p"], 1, "s2pz: zpar.s2p: not S-parameters"),
        *[([name], 1, f"s2pz: {name}.s2p: not S-parameters") for name in spellings],
        (["threeport"], 1, "s2pz: threeport.s2p: not a two-port of one line per point"),
        (["--csv", "-o", ".", "lower"], 1, "s2pz: lower.s2p: not a two-port of one line per point"),
        (["--frobnicate", "good"], 2, "s2pz: unknown option '--frobnicate'"),
        (["-x", "good"], 2, "s2pz: unknown option '-x'"),
        ([], 2, "s2pz: no FILE given"),
        (["--output-dir"], 2, "s2pz: option '--output-dir' needs a folder"),
        (["--csv=yes", "good"], 2, "s2pz: option '--csv' takes no value"),
        # A missing output folder is said once, before any file, not per file.
        (["--csv", "-o", "no such folder", "good", "good2"], 1, "s2pz: no such folder: output folder missing"),
        (["--svg", "-o", "good.s2p", "good"], 1, "s2pz: good.s2p: output folder missing or not a folder"),
    ]
    if os.name == "posix" and os.geteuid() != 0:
        with open(os.path.join(scratch, "locked.s2p"), "w") as out:
            out.write(files["good"])
        os.chmod(os.path.join(scratch, "locked.s2p"), 0)
        cases.append((["locked"], 1, "s2pz: locked: unreadable"))
    for arguments, expected_code, expected_error in cases:
        code, out, err = run(program, arguments, scratch)
        check(code == expected_code, f"{arguments}: exit {code}, wanted {expected_code}")
        first_line = err.splitlines()[0] if err else ""
        check(first_line.startswith(expected_error), f"{arguments}: stderr {err!r}, wanted {expected_error!r}")
        if expected_code == 1:
            check(len(err.splitlines()) == 1, f"{arguments}: more than one line on stderr: {err!r}")
    # A failed file leaves no table; the others are done and the run says 1.
    os.makedirs(os.path.join(scratch, "out"), exist_ok=True)
    code, out, err = run(program, ["--csv", "-o", "out", "good", "ypar", "nopoints"], scratch)
    check(code == 1, f"mixed run: exit {code}")
    check(sorted(os.listdir(os.path.join(scratch, "out"))) == ["good.csv"],
          f"mixed run left {os.listdir(os.path.join(scratch, 'out'))}")
    check(len(err.splitlines()) == 2, f"mixed run: stderr {err!r}")
    if os.name == "posix" and "wine-run.sh" not in " ".join(program):
        check_real_faults(program, scratch)
    # Help and version.
    code, out, err = run(program, ["--help"], scratch)
    check(code == 0 and out.startswith("Usage: s2pz") and "--output-dir" in out and "--shunt" in out, f"--help: {out!r}")
    code2, out2, _ = run(program, ["-h"], scratch)
    check(code2 == 0 and out2 == out, "-h differs from --help")
    # Help as each platform asks for it, pointing to where its documents are:
    # "/?" and README.txt on Windows, the manual page elsewhere ("/?" is
    # then a path like any other).
    code3, out3, err3 = run(program, ["/?"], scratch)
    if program[-1].lower().endswith(".exe"):
        check(code3 == 0 and out3 == out, f"/?: exit {code3}, {out3!r} {err3!r}")
        check(out.rstrip().endswith("More: README.txt.") and "man s2pz" not in out, f"--help on Windows: {out!r}")
    else:
        check(code3 == 1 and out3 == "" and err3.startswith("s2pz: /?: "), f"/?: exit {code3}, {out3!r} {err3!r}")
        check(out.rstrip().endswith("More: man s2pz.") and "README.txt" not in out, f"--help: {out!r}")
    code, out, err = run(program, ["--version"], scratch)
    check(code == 0 and re.fullmatch(r"s2pz \d+\.\d+\.\d+\r?\n", out), f"--version: {out!r}")
    # "--" ends the options: a file named like an option.
    shutil.copy(os.path.join(scratch, "good.s2p"), os.path.join(scratch, "--csv.s2p"))
    code, out, err = run(program, ["--", "--csv"], scratch)
    check(code == 0 and out.startswith("--csv.s2p\n"), f"after --: {code} {out!r} {err!r}")


def check_real_faults(program, scratch):
    """A file-size limit and a reader that goes away: the run says so and an
    earlier table stays as it was."""
    import resource
    import signal
    write_part(scratch, "big", parts.capacitor(), "series", "RI", "HZ")
    os.makedirs(os.path.join(scratch, "limited"), exist_ok=True)
    earlier = os.path.join(scratch, "limited", "big.csv")
    with open(earlier, "w") as out:
        out.write("the earlier table\n")

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)

    result = subprocess.run(program + ["--csv", "-o", "limited", "big"], cwd=scratch, capture_output=True,
                            preexec_fn=small_files)
    err = result.stderr.decode("latin-1")
    check(result.returncode == 1 and "big.s2p: cannot write" in err, f"file-size limit: {result.returncode} {err!r}")
    check(open(earlier).read() == "the earlier table\n", "file-size limit: the earlier table changed")
    check(sorted(os.listdir(os.path.join(scratch, "limited"))) == ["big.csv"],
          f"file-size limit left {os.listdir(os.path.join(scratch, 'limited'))}")
    # A reader that takes one line and goes: exit 1, no endless writing.
    reader = subprocess.Popen(program + ["--csv", "big"], cwd=scratch, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    reader.stdout.readline()
    reader.stdout.close()
    code = reader.wait(timeout=60)
    err = reader.stderr.read().decode("latin-1")
    check(code == 1 and "cannot write standard output" in err, f"closed pipe: exit {code}, {err!r}")
    check_deep_tree(program, scratch)


def check_deep_tree(program, scratch):
    """An input 25 folders of 200 characters deep, a path longer than the
    system takes in one call: its summary, and its table written beside it."""
    folder = os.open(scratch, os.O_RDONLY | os.O_DIRECTORY)
    steps = []
    for level in range(25):
        name = chr(ord("a") + level) * 200
        os.mkdir(name, dir_fd=folder)
        inner = os.open(name, os.O_RDONLY | os.O_DIRECTORY, dir_fd=folder)
        os.close(folder)
        folder = inner
        steps.append(name)
    source = os.path.join(scratch, "deep.s2p")
    write_part(scratch, "deep", parts.capacitor(), "series", "RI", "HZ")
    with open(source, "rb") as data:
        content = data.read()
    os.remove(source)
    made = os.open("deep.s2p", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=folder)
    os.write(made, content)
    os.close(made)
    relative = "/".join(steps)
    check(len(os.path.join(scratch, relative)) > os.pathconf(scratch, "PC_PATH_MAX"), "the tree is not deep enough")
    code, out, err = run(program, [relative + "/deep"], scratch)
    check(code == 0 and "points" in out, f"deep input: exit {code}, {err!r}")
    code, out, err = run(program, ["--csv", "-o", relative, relative + "/deep.s2p"], scratch)
    table = os.open("deep.csv", os.O_RDONLY, dir_fd=folder)
    written = os.read(table, 200)
    os.close(table)
    check(code == 0 and written.startswith(b"frequency (Hz)"), f"deep table: exit {code}, {err!r}, {written!r}")
    os.close(folder)
    shutil.rmtree(os.path.join(scratch, steps[0]))


def check_many(program, scratch):
    names = []
    for i, (form, unit) in enumerate(FORMS * 3):
        name = f"part{i}"
        write_part(scratch, name, parts.capacitor(c=(i + 1) * 10e-9), "series", form, unit)
        names.append(name)
    code, out, err = run(program, ["--csv", "-s"] + names, scratch)
    check(code == 0, f"many: exit {code} {err}")
    blocks = out.split("\n\n")
    check(len(blocks) == len(names), f"many: {len(blocks)} summaries for {len(names)} files")
    for i, (name, block) in enumerate(zip(names, blocks)):
        check(block.startswith(name + ".s2p\n"), f"many: summary {i} starts {block[:20]!r}")
        near(value(summary_items(block)["low end"].split("C ")[1], "F"), (i + 1) * 10e-9, 5e-3, f"many: {name} C")
        header, rows = read_table(open(os.path.join(scratch, name + ".csv"), newline="").read())
        check(len(rows) == 801, f"many: {name}.csv has {len(rows)} rows")
    # The table on standard output equals the file, byte for byte.
    code, out, err = run(program, ["--csv", names[0]], scratch)
    check(out == open(os.path.join(scratch, names[0] + ".csv"), newline="").read(), "stdout table differs")
    # Without .s2p and with it, a name with a folder and one with spaces.
    os.makedirs(os.path.join(scratch, "a folder"), exist_ok=True)
    shutil.copy(os.path.join(scratch, "part0.s2p"), os.path.join(scratch, "a folder", "my part.s2p"))
    code, out, err = run(program, ["-c", os.path.join("a folder", "my part.s2p"), "part1"], scratch)
    check(code == 0 and os.path.exists(os.path.join(scratch, "a folder", "my part.csv")), f"folder names: {err}")


# The layout of the picture (impedance_picture.cpp): the Smith chart's
# centre and radius, the plot areas' edges in pixels.
SMITH = (270, 350, 220)
PLOT_X = (610, 1030)
UPPER_Y = (300, 95)
LOWER_Y = (580, 395)
PHASE = (-120, 120)  # room beyond +-90 degrees
COLOURS = {"magnitude": (0x1f, 0x5f, 0xbf), "phase": (0xd9, 0x73, 0x0d), "R": (0x2e, 0x8b, 0x3a),
           "X": (0x8e, 0x3b, 0xb5), "black": (0, 0, 0), "resonance": (0xf2, 0xc2, 0x00)}
SVG = "{http://www.w3.org/2000/svg}"


def colour_near(pixel, x, y, colour, reach=3, tolerance=60):
    for dx in range(-reach, reach + 1):
        for dy in range(-reach, reach + 1):
            p = pixel(x + dx, y + dy)
            if p[3] > 128 and all(abs(a - b) <= tolerance for a, b in zip(p[:3], colour)):
                return True
    return False


def renderers(svg, scratch, size=(1120, 640)):
    """(name, PNG path) for each renderer that is there; Chromium's window
    is `size` (the picture's)."""
    found = []
    png = svg[:-4] + ".rsvg.png"
    result = subprocess.run(["rsvg-convert", "-o", png, svg], capture_output=True)
    check(result.returncode == 0, f"rsvg-convert: {result.stderr!r}")
    found.append(("rsvg-convert", png))
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium and os.environ.get("S2P_NO_CHROMIUM") != "1":
        png = svg[:-4] + ".chromium.png"
        try:
            result = subprocess.run([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                     f"--window-size={size[0]},{size[1]}", f"--screenshot={png}", "file://" + svg],
                                    capture_output=True, timeout=60, cwd=scratch)
            if result.returncode == 0 and os.path.exists(png):
                found.append(("chromium", png))
            else:
                print("chromium gave no picture; checked with rsvg-convert only")
        except subprocess.TimeoutExpired:
            print("chromium took too long; checked with rsvg-convert only")
    return found


def steps_125(low_exponent, high_exponent):
    return sorted(m * 10.0 ** k for k in range(low_exponent, high_exponent) for m in (1, 2, 5))


def step_at_or_below(value):
    return max(s for s in steps_125(-20, 20) if s <= value * (1 + 1e-9))


def step_at_or_above(value):
    return min(s for s in steps_125(-20, 20) if s >= value * (1 - 1e-9))


def axis_of(lowest, highest):
    """A value axis: the 1-2-5 steps beyond the data, with 5 % of room."""
    return math.log10(step_at_or_below(0.95 * lowest)), math.log10(step_at_or_above(1.05 * highest))


def log_x(f, axis=(5, 9)):
    return PLOT_X[0] + (math.log10(f) - axis[0]) / (axis[1] - axis[0]) * (PLOT_X[1] - PLOT_X[0])


def log_y(value, axis, edges):
    return edges[0] + (math.log10(value) - axis[0]) / (axis[1] - axis[0]) * (edges[1] - edges[0])


def svg_tree(path):
    import xml.etree.ElementTree as ElementTree
    return ElementTree.parse(path).getroot()


def panel_of(root, name):
    found = [g for g in root.iter(SVG + "g") if g.get("id") == name]
    check(len(found) == 1, f"{name}: {len(found)} panels")
    return found[0] if found else root


def text_boxes(root):
    """(text, box) of every label not turned upright: the box from the
    label's own x, y, anchor and size, 0.6 of the size wide per character."""
    boxes = []
    for element in root.iter(SVG + "text"):
        if element.get("transform"):
            continue
        text = "".join(element.itertext())
        size = float(element.get("font-size"))
        x, y, width = float(element.get("x")), float(element.get("y")), 0.6 * size * len(text)
        left = {"start": x, "middle": x - width / 2, "end": x - width}[element.get("text-anchor")]
        boxes.append((text, (left, y - 0.72 * size, left + width, y + 0.2 * size)))
    return boxes


def polyline_points(element):
    return [tuple(map(float, p.split(","))) for p in element.get("points").split()]


def trace_pieces(root):
    """(element, [points of each piece]) of every trace: a polyline, or a
    path of pieces "M x,y L x,y x,y ..." (a line of one sign of R or X)."""
    for element in root.iter():
        if element.tag == SVG + "polyline":
            yield element, [polyline_points(element)]
        elif element.tag == SVG + "path" and element.get("class") == "trace":
            pieces = re.findall(r"M([^M]*)", element.get("d"))
            yield element, [[tuple(map(float, p.lstrip("L").split(","))) for p in piece.split()] for piece in pieces]


def segment_crosses(a, b, box):
    """Whether the segment a-b passes through the box (sampled finely)."""
    steps = max(2, int(max(abs(b[0] - a[0]), abs(b[1] - a[1])) * 2))
    for i in range(steps + 1):
        x, y = a[0] + (b[0] - a[0]) * i / steps, a[1] + (b[1] - a[1]) * i / steps
        if box[0] < x < box[2] and box[1] < y < box[3]:
            return True
    return False


CLIPS = {"upper": (PLOT_X[0], UPPER_Y[1], PLOT_X[1], UPPER_Y[0]), "lower": (PLOT_X[0], LOWER_Y[1], PLOT_X[1], LOWER_Y[0]),
         "unit": (SMITH[0] - SMITH[2], SMITH[1] - SMITH[2], SMITH[0] + SMITH[2], SMITH[1] + SMITH[2]),
         # The comparison's three plots (check_s2pz_compare.py).
         "zclip": (PLOT_X[0], 95, PLOT_X[1], 255), "rclip": (PLOT_X[0], 310, PLOT_X[1], 470),
         "xclip": (PLOT_X[0], 525, PLOT_X[1], 685),
         None: (0, 0, 1120, 860)}


def check_picture_geometry(path, name):
    """From the SVG's own coordinates: no two labels overlap, no label
    lies on a drawn trace, no trace repeats a point and every text is at
    least 12 px."""
    root = svg_tree(path)
    boxes = text_boxes(root)
    for i, (text, box) in enumerate(boxes):
        for other, box2 in boxes[i + 1:]:
            overlap = box[0] < box2[2] and box2[0] < box[2] and box[1] < box2[3] and box2[1] < box[3]
            check(not overlap, f"{name}: labels {text!r} and {other!r} overlap")
    for element in root.iter(SVG + "text"):
        check(float(element.get("font-size")) >= 12, f"{name}: text {''.join(element.itertext())!r} below 12 px")
    for element, pieces in trace_pieces(root):
        for points in pieces:
            check(len(points) >= 2, f"{name}: a trace piece of {len(points)} points")
            repeats = sum(1 for a, b in zip(points, points[1:]) if a == b)
            check(repeats == 0, f"{name}: {repeats} repeated points in a trace")
            clip = re.search(r"#(\w+)", element.get("clip-path", ""))
            area = CLIPS[clip.group(1) if clip else None]
            for text, box in boxes:
                shown = (max(box[0], area[0]), max(box[1], area[1]), min(box[2], area[2]), min(box[3], area[3]))
                if shown[0] >= shown[2] or shown[1] >= shown[3]:
                    continue
                crossed = any(segment_crosses(a, b, shown) for a, b in zip(points, points[1:]))
                check(not crossed, f"{name}: label {text!r} lies on a trace")
    text = open(path, encoding="utf-8").read()
    shown_text = "".join("".join(e.itertext()) for e in root.iter(SVG + "text"))
    check(re.search(r"-\d", shown_text) is None, f"{name}: an ASCII hyphen as a minus sign")
    return root


def mark_positions(panel, kind):
    marks = []
    for element in panel.iter(SVG + "path"):
        if element.get("class") == f"mark {kind}":
            x, y = re.match(r"M([-\d.]+),([-\d.]+)", element.get("d")).groups()
            marks.append((float(x), float(y)))
    return marks


def check_picture(program, scratch):
    import png_pixels
    write_part(scratch, "cap", parts.capacitor(), "series", "RI", "HZ")
    code, out, err = run(program, ["--svg", "cap"], scratch)
    check(code == 0, f"--svg: exit {code} {err}")
    svg = os.path.join(scratch, "cap.svg")
    result = subprocess.run(["xmllint", "--noout", svg], capture_output=True)
    check(result.returncode == 0, f"xmllint: {result.stderr!r}")
    root = check_picture_geometry(svg, "cap")
    # Each plot has its axis titles: a legend's markup takes no room, so it
    # does not push the lower plot's title off the page.
    titles = ["".join(e.itertext()) for e in root.iter(SVG + "text")].count("frequency (Hz)")
    check(titles == 2, f"cap: {titles} frequency axis titles")
    z = parts.capacitor()
    sampled = [z(f) for f in parts.log_frequencies()]
    # |Z|: from the least (R at the resonance) to the largest |Z|; R and X:
    # the largest |R| or |X| down to the least |Z| or R.
    magnitude_axis = axis_of(min(abs(v) for v in sampled), max(abs(v) for v in sampled))
    lower_axis = axis_of(min(min(abs(v) for v in sampled), 20e-3),
                         max(max(abs(v.real), abs(v.imag)) for v in sampled))
    check(magnitude_axis == (-2, math.log10(20)), f"cap: expected |Z| axis {magnitude_axis}")
    resonance = parts.capacitor_resonance()
    # The resonance on every panel: on the Smith chart's real axis at R,
    # on |Z| and on R at (f0, R).
    r_gamma = (20e-3 - 50) / (20e-3 + 50)
    expected = {"smith": (SMITH[0] + SMITH[2] * r_gamma, SMITH[1]),
                "magnitude": (log_x(resonance), log_y(20e-3, magnitude_axis, UPPER_Y)),
                "resistance-reactance": (log_x(resonance), log_y(20e-3, lower_axis, LOWER_Y))}
    for panel_name, (x, y) in expected.items():
        marks = mark_positions(panel_of(root, panel_name), "resonance")
        check(len(marks) == 1 and abs(marks[0][0] - x) < 1.5 and abs(marks[0][1] - y) < 1.5,
              f"cap: resonance marks {marks} on {panel_name}, expected at {x:.1f},{y:.1f}")
        check(len(mark_positions(panel_of(root, panel_name), "minimum")) == 1, f"cap: no minimum |Z| on {panel_name}")

    for name, png in renderers(svg, scratch):
        width, height, pixel = png_pixels.read_png(png)
        check((width, height) == (1120, 640), f"{name}: picture of {width}x{height}")
        cx, cy, radius = SMITH
        # The outer circle of the Smith chart, away from labels and trace.
        for degrees in (60, 100, 135, 225, 280, 315):
            a = math.radians(degrees)
            check(colour_near(pixel, cx + radius * math.cos(a), cy - radius * math.sin(a), COLOURS["black"], 1),
                  f"{name}: no outer circle at {degrees} degrees")
        # The Smith trace where Gamma of the part lies.
        for f in (3e5, 3e6, 2e8, 6e8):
            zn = z(f) / 50
            gamma = (zn - 1) / (zn + 1)
            check(colour_near(pixel, cx + radius * gamma.real, cy - radius * gamma.imag, COLOURS["magnitude"]),
                  f"{name}: no Smith trace at {f:g} Hz")
        for f in (3e5, 3e6, 3e8):
            y = log_y(abs(z(f)), magnitude_axis, UPPER_Y)
            check(colour_near(pixel, log_x(f), y, COLOURS["magnitude"]), f"{name}: no |Z| trace at {f:g} Hz")
        for f in (2.25e7, 5e7):
            phase = math.degrees(math.atan2(z(f).imag, z(f).real))
            y = UPPER_Y[0] + (phase - PHASE[0]) / (PHASE[1] - PHASE[0]) * (UPPER_Y[1] - UPPER_Y[0])
            check(colour_near(pixel, log_x(f), y, COLOURS["phase"], 4), f"{name}: no phase trace at {f:g} Hz")
        # |X| and R on log axes; an ESR of 20 mohm well off the foot.
        for f in (3e5, 3e6, 3e8):
            y = log_y(abs(z(f).imag), lower_axis, LOWER_Y)
            check(colour_near(pixel, log_x(f), y, COLOURS["X"]), f"{name}: no X trace at {f:g} Hz")
        y = log_y(20e-3, lower_axis, LOWER_Y)
        check(LOWER_Y[0] - y > 12 and colour_near(pixel, log_x(1e6), y, COLOURS["R"]), f"{name}: no R trace at {y:.1f}")
        for panel_name, (x, y) in expected.items():
            check(colour_near(pixel, x, y, COLOURS["resonance"], 4, 40), f"{name}: no resonance mark drawn on {panel_name}")
        # The axes: the frames of both plots.
        for y in (200, 480):
            # A one-pixel line on a half-pixel edge renders grey: dark enough.
            check(colour_near(pixel, PLOT_X[0], y, COLOURS["black"], 1, 140), f"{name}: no left axis at y {y}")
            check(colour_near(pixel, PLOT_X[1], y, COLOURS["black"], 1, 140), f"{name}: no right axis at y {y}")

    check_picture_parts(program, scratch)

    # A long file: traces stay small and keep a lone spike.
    rows = parts.two_port(parts.resistor(), "series", parts.log_frequencies(count=200001))
    spike = 123457
    f, *_ = rows[spike]
    reflection, transmission = parts.series_parameters(complex(5e4, 0))
    rows[spike] = (f, reflection, transmission, transmission, reflection)
    parts.write_s2p(os.path.join(scratch, "long.s2p"), rows, "RI", "HZ")
    code, out, err = run(program, ["--svg", "long"], scratch)
    check(code == 0, f"long --svg: exit {code} {err}")
    text = open(os.path.join(scratch, "long.svg"), encoding="utf-8").read()
    check(len(text.encode()) < 1_000_000, f"long.svg has {len(text.encode())} bytes")
    root = check_picture_geometry(os.path.join(scratch, "long.svg"), "long")
    # The measured traces; the model's are dashed 6,4 (check_models.py).
    lines = [re.search(r'points="([^"]*)"', line).group(1) for line in re.findall(r"<polyline[^>]*>", text)
             if 'stroke-dasharray="6,4"' not in line]
    check(len(lines) == 5, f"long.svg has {len(lines)} traces")
    for points in lines:
        check(len(points.split()) <= 4 * 800, f"a trace of {len(points.split())} points")
    magnitude = [tuple(map(float, p.split(","))) for p in lines[1].split()]
    top_y = min(y for _, y in magnitude)
    # |Z| spans 20 ohm..100 kohm: 50 ohm near the foot, the spike near the top.
    check(top_y < UPPER_Y[1] + 0.2 * (UPPER_Y[0] - UPPER_Y[1]), f"the spike of long.svg is lost (top at {top_y})")


def check_picture_parts(program, scratch):
    """The parts whose pictures went wrong: a shunt 22 uF capacitor, whose
    trace ends near the short; a resistor; a noisy 10 pF capacitor; a
    file with open points; one point; a band off the decades."""
    shunt = parts.two_port(parts.capacitor(c=22e-6, l=1e-9, r=5e-3), "shunt", parts.log_frequencies(1e3, 1e9))
    noisy = parts.two_port(parts.capacitor(c=10e-12, l=1e-9, r=0.5), "series", parts.log_frequencies(1e6, 2e10), noise=0.01)
    opened = parts.two_port(parts.capacitor(c=1e-12, l=0.3e-9, r=1.0), "series", parts.log_frequencies(1e5, 1.3e10))
    opened = [(row[0], 1 + 0j, 0j, 0j, 1 + 0j) if i < 60 or i % 97 == 0 else row for i, row in enumerate(opened)]
    off_decades = parts.two_port(parts.capacitor(), "series", parts.log_frequencies(1.3e5, 1.7e9))
    cases = [("shunt22u", shunt, ["--shunt", "--at", "1MHz"]),
             ("resistor", parts.two_port(parts.resistor(), "series", parts.log_frequencies()), []),
             ("noisy10p", noisy, ["--at", "100MHz"]), ("opened", opened, []),
             ("onepoint", parts.two_port(parts.capacitor(), "series", [1e6]), []),
             ("offdecades", off_decades, [])]
    # The noisy example: its fitted R at the resonance lies below the
    # least |Z| drawn, past the foot of the |Z| axis.
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    shutil.copy(os.path.join(top, "examples", "cap10p_series.s2p"), scratch)
    cases.append(("cap10p_series", None, ["--at", "100MHz"]))
    for name, rows, arguments in cases:
        if rows is not None:
            parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, "RI", "HZ")
        code, out, err = run(program, ["--svg"] + arguments + [name], scratch)
        check(code == 0, f"{name} --svg: exit {code} {err}")
        root = check_picture_geometry(os.path.join(scratch, name + ".svg"), name)
        if name in ("shunt22u", "noisy10p", "opened", "offdecades", "cap10p_series"):
            for panel_name in ("smith", "magnitude", "resistance-reactance"):
                check(len(mark_positions(panel_of(root, panel_name), "resonance")) >= 1,
                      f"{name}: no resonance mark on {panel_name}")
        if "--at" in arguments:
            for panel_name in ("smith", "magnitude", "resistance-reactance"):
                check(len(mark_positions(panel_of(root, panel_name), "asked")) == 1, f"{name}: no --at mark on {panel_name}")
        if name == "onepoint":
            # 1 MHz on an axis from 500 kHz to 2 MHz: in the middle.
            for panel_name, count in (("smith", 1), ("magnitude", 2), ("resistance-reactance", 2)):
                dots = [float(c.get("cx")) for c in panel_of(root, panel_name).iter(SVG + "circle") if c.get("class") == "point"]
                check(len(dots) == count, f"onepoint: {len(dots)} dots on {panel_name}")
                if panel_name != "smith":
                    check(all(abs(x - 820) < 0.1 for x in dots), f"onepoint: dots at {dots}")
        if name == "offdecades":
            # 130 kHz to 1.7 GHz: the axis runs from 100 kHz to 2 GHz.
            axis = (5, math.log10(2e9))
            trace = [e for e in panel_of(root, "magnitude").iter(SVG + "polyline")][0]
            points = polyline_points(trace)
            check(abs(points[0][0] - log_x(1.3e5, axis)) < 0.1 and abs(points[-1][0] - log_x(1.7e9, axis)) < 0.1,
                  f"offdecades: trace from {points[0][0]} to {points[-1][0]}")
            ends = {t: b for t, b in text_boxes(panel_of(root, "magnitude"))}
            check("100 kHz" in ends and "2 GHz" in ends, f"offdecades: axis end labels {sorted(ends)}")


def check_platforms(programs, scratch):
    """Every build writes the same bytes: summaries, tables and pictures."""
    os.makedirs(os.path.join(scratch, "in"))
    names = []
    for form, unit in FORMS:
        for label, impedance, mounting in (("cap", parts.capacitor(), "series"), ("ind", parts.inductor(), "shunt")):
            name = f"{label}_{form}"
            write_part(os.path.join(scratch, "in"), name, impedance, mounting, form, unit,
                       noise=0.01 if label == "cap" else 0.0)
            names.append(name)
    outputs = []
    for i, program in enumerate(programs):
        folder = os.path.join(scratch, f"build{i}")
        shutil.copytree(os.path.join(scratch, "in"), folder)
        results = []
        for mounting in ([], ["--shunt"]):
            code, out, err = run(program, mounting + ["--csv", "--svg", "-o", "."] + names, folder)
            check(code == 0, f"{program}: exit {code} {err}")
            files = {n: open(os.path.join(folder, n), "rb").read() for n in sorted(os.listdir(folder))
                     if n.endswith((".csv", ".svg"))}
            results.append((out.replace("\r\n", "\n"), files))
        outputs.append(results)
    for i in range(1, len(programs)):
        for (out0, files0), (out, files) in zip(outputs[0], outputs[i]):
            check(out == out0, f"{programs[i]}: summaries differ from {programs[0]}")
            for name in files0:
                check(files.get(name) == files0[name], f"{programs[i]}: {name} differs from {programs[0]}")


def check_readme(program, scratch):
    """The README's s2pz example is what s2pz prints for the example file."""
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    readme = open(os.path.join(top, "README.md"), encoding="utf-8").read()
    shutil.copy(os.path.join(top, "examples", "lowpass_ri.s2p"), scratch)
    block = re.search(r"    \$ s2pz lowpass_ri\n((?:    .*\n)+)", readme)
    check(block is not None, "README: no s2pz summary of lowpass_ri")
    code, out, err = run(program, ["lowpass_ri"], scratch)
    if block:
        shown = "".join(line[4:] + "\n" for line in block.group(1).splitlines())
        check(shown == out.replace("\r\n", "\n"), f"README summary differs from s2pz:\n{shown}\n{out}")
    # The noisy example: every summary block shown after "$ s2pz ARGUMENTS".
    shutil.copy(os.path.join(top, "examples", "cap10p_series.s2p"), scratch)
    shown_blocks = re.findall(r"    \$ s2pz (--at \S+ cap10p_series)\n((?:    .*\n)+)", readme)
    check(len(shown_blocks) == 1, "README: no s2pz --at summary of cap10p_series")
    for arguments, shown in shown_blocks:
        code, out, err = run(program, arguments.split(), scratch)
        shown = "".join(line[4:] + "\n" for line in shown.splitlines())
        check(shown == out.replace("\r\n", "\n"), f"README summary differs from s2pz {arguments}:\n{shown}\n{out}")
        check("(not resolved)" in shown and "self-resonance    none" not in shown and "outside the band" in shown,
              f"README example shows no resonance, not-resolved value or band edge:\n{shown}")
    code, out, err = run(program, ["--csv", "lowpass_ri"], scratch)
    head = "\n".join(out.splitlines()[:2])
    check("    " + head.replace("\n", "\n    ") + "\n" in readme, f"README table head differs from s2pz:\n{head}")


CHECKS = {"noise": check_noise, "at": check_at, "readme": check_readme, "picture": check_picture, "generator": check_generator, "summary": check_summary, "agreement": check_agreement,
          "errors": check_errors, "many": check_many}


def main():
    check_name, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    commands, current = [], None
    for word in sys.argv[3:]:
        if word == "--":
            current = []
            commands.append(current)
        elif current is not None:
            current.append(word)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    if check_name == "platforms":
        check_platforms(commands, scratch)
    else:
        CHECKS[check_name](commands[0], scratch)
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
