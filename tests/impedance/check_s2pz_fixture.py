"""Checks of s2pz on parts in a fixture and on the points that carry no
value of the part, beside check_s2pz.py and with its helpers.

    check_s2pz_fixture.py CHECK SCRATCH -- PROGRAM [ARGUMENT...]

CHECK is one of: compensation, points, asymmetry, merge.
"""
import csv
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_s2pz as base  # noqa: E402
import fixture_parts as fixture  # noqa: E402
import synthetic_parts as parts  # noqa: E402

check = base.check

# The part's band lies within the standards', whose grid is another.
PART_BAND = (1e6, 200e6, 401)
STANDARD_BAND = (0.5e6, 250e6, 41)


def log_band(start, stop, count):
    return parts.log_frequencies(start, stop, count)


def measured_impedance(s11, s21, s12, s22, mounting, r0=parts.R0):
    if mounting == "series":
        return r0 * ((1 + s11) * (1 + s22) - s12 * s21) / (s12 + s21)
    return r0 * (s12 + s21) / ((1 - s11) * (1 - s22) - s12 * s21)


def interpolated(points, f):
    """Z at f, linear in frequency between the neighbouring points."""
    for (f0, z0), (f1, z1) in zip(points, points[1:]):
        if f0 <= f <= f1:
            return z0 + (f - f0) / (f1 - f0) * (z1 - z0)
    raise ValueError(f"{f} outside the standard")


def compensated(zm, f, opened, shorted):
    zs = interpolated(shorted, f) if shorted else 0
    yo = 1 / (interpolated(opened, f) - zs) if opened else 0
    return (zm - zs) / (1 - (zm - zs) * yo)


def write_rows(scratch, name, rows, form, unit):
    parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, form, unit)


def standards(scratch, mounting):
    """open.s2p (MA, MHz) and short.s2p (DB, kHz) of the fixture on their
    own grid, and their impedances [(f, Z)]."""
    frequencies = fixture.linear_frequencies(*STANDARD_BAND)
    made = {}
    for name, part, form, unit in (("open", fixture.OPEN, "MA", "MHZ"), ("short", fixture.SHORT, "DB", "KHZ")):
        rows = fixture.fixture_two_port(part, mounting, frequencies)
        write_rows(scratch, f"{name}_{mounting}", rows, form, unit)
        made[name] = [(f, measured_impedance(*s, mounting)) for f, *s in rows]
    return made["open"], made["short"]


NOT_NUMBERS = re.compile(r"\b(nan|inf)\b", re.IGNORECASE)
VALUE = re.compile(r"(-?[0-9.]+(?:e[+-]?[0-9]+)?) ([yzafpnumkMGTPEZY]?)(ohm|Hz|H|F)\b")


def values_by_line(text):
    """{label: [numbers with units]} of a summary; lines that say a value
    is not resolved hold noise figures, which need not agree."""
    found = {}
    for label, rest in base.summary_items(text).items():
        if label == "compensation" or "not resolved" in rest:
            continue
        found[label] = [(float(m.group(1)) * 10.0 ** base.PREFIXES[m.group(2)], m.group(3))
                        for m in VALUE.finditer(rest)]
    return found


def worst_difference(text, reference):
    """The largest relative difference of the values of two summaries, or
    None when they do not hold the same lines and units."""
    ours, theirs = values_by_line(text), values_by_line(reference)
    if ours.keys() != theirs.keys():
        return None
    worst = 0.0
    for label in ours:
        if [u for _, u in ours[label]] != [u for _, u in theirs[label]]:
            return None
        for (a, _), (b, _) in zip(ours[label], theirs[label]):
            worst = max(worst, abs(a - b) / max(abs(a), abs(b), 1e-300))
    return worst


def check_compensation(program, scratch):
    # The matrices by hand: a lone series Z gives the S-parameters of
    # synthetic_parts, and the fixture with neither trace nor pad nor gap
    # gives a bare series part.
    z = complex(30, -40)
    got = fixture.s_parameters(fixture.series(z))
    want = parts.series_parameters(z)
    check(all(abs(a - b) < 1e-15 for a, b in zip(got, (want[0], want[1], want[1], want[0]))),
          f"ABCD of a series Z: {got} vs {want}")
    frequencies = log_band(*PART_BAND)
    the_parts = (("cap", parts.capacitor(c=1e-9, l=1e-9, r=0.1)), ("ind", parts.inductor(l=1e-6, c=1e-12, r=0.5)))
    for mounting in ("series", "shunt"):
        extra = ["--shunt"] if mounting == "shunt" else []
        opened, shorted = standards(scratch, mounting)
        for label, impedance in the_parts:
            name = f"{label}_{mounting}"
            write_rows(scratch, name, fixture.fixture_two_port(impedance, mounting, frequencies), "RI", "HZ")
            # The table against the formula, with the standards' own
            # interpolation: both, the open alone, the short alone.
            for given in (("open", "short"), ("open",), ("short",)):
                options = extra + [f"--{g}={g}_{mounting}" for g in given]
                code, out, err = base.run(program, options + ["--csv", name], scratch)
                check(code == 0, f"{name} {given}: exit {code} {err}")
                _, rows = base.read_table(out)
                check(len(rows) == len(frequencies), f"{name} {given}: {len(rows)} rows")
                worst = 0.0
                for row, (f, *s) in zip(rows, fixture.fixture_two_port(impedance, mounting, frequencies)):
                    want = compensated(measured_impedance(*s, mounting), f, opened if "open" in given else None,
                                       shorted if "short" in given else None)
                    got = complex(float(row[1]), float(row[2]))
                    worst = max(worst, abs(got - want) / abs(want))
                check(worst < 1e-9, f"{name} {given}: compensated Z off the formula by {worst:.3g}")
        if mounting == "shunt":
            continue
        # In series-thru the compensation takes the traces and the gap out
        # exactly; the pads leave (1 + zy)^2, below 0.1 % in this band.
        for label, impedance in the_parts:
            name = f"{label}_{mounting}"
            write_rows(scratch, f"bare_{label}", parts.two_port(impedance, "series", frequencies), "RI", "HZ")
            bare = base.run(program, [f"bare_{label}"], scratch)[1].split("\n", 1)[1]
            code, out, err = base.run(program, ["--open", "open_series", "--short", "short_series", name], scratch)
            check(code == 0, f"{name}: exit {code} {err}")
            worst = worst_difference(out.split("\n", 1)[1], bare)
            check(worst is not None and worst <= 5e-3,
                  f"{name}: compensated summary off the bare part's by {worst}:\n{out}\n{bare}")
            check("  compensation      open and short (open_series.s2p, short_series.s2p)\n" in out,
                  f"{name}: no compensation line in\n{out}")
            # Without compensation the fixture shows: the check can fail.
            raw = worst_difference(base.run(program, [name], scratch)[1].split("\n", 1)[1], bare)
            check(raw is None or raw > 2e-2, f"{name}: the fixture itself changes the summary by only {raw}")
    check_refusal(program, scratch)


def check_refusal(program, scratch):
    """A part whose band leaves the standards' is refused, and leaves no
    table; so is a standard that cannot be read."""
    os.makedirs(os.path.join(scratch, "out"), exist_ok=True)
    impedance = parts.capacitor(c=1e-9, l=1e-9, r=0.1)
    for name, band in (("above", (1e6, 300e6, 101)), ("below", (0.1e6, 200e6, 101))):
        write_rows(scratch, name, fixture.fixture_two_port(impedance, "series", log_band(*band)), "RI", "HZ")
    first_above = min(f for f in log_band(1e6, 300e6, 101) if f > STANDARD_BAND[1])
    cases = [
        (["--open", "open_series", "above"], f"s2pz: above.s2p: {first_above / 1e6:.1f} MHz is outside the band "
                                              "of open_series.s2p (500.0 kHz to 250.0 MHz)"),
        (["--short", "short_series", "below"], "s2pz: below.s2p: 100.0 kHz is outside the band of "
                                                "short_series.s2p (500.0 kHz to 250.0 MHz)"),
        (["--open", "open_series", "--short", "absent", "above"], "s2pz: absent: missing"),
        (["--short", "above.s2p.x", "above"], "s2pz: above.s2p.x: missing"),
        # One measurement as both standards would make Yo infinite; the two
        # swapped, a fixture that adds impedance where it takes it out.
        (["--open", "open_series", "--short", "open_series", "above"],
         "s2pz: open_series.s2p: its |Z| is not above the short's (open_series.s2p) at 500.0 kHz: "
         "the same measurement, or open and short swapped"),
        (["--open", "short_series", "--short", "open_series", "above"],
         "s2pz: short_series.s2p: its |Z| is not above the short's (open_series.s2p) at 500.0 kHz: "
         "the same measurement, or open and short swapped"),
    ]
    for arguments, message in cases:
        code, out, err = base.run(program, ["--csv", "-o", "out"] + arguments, scratch)
        check(code == 1, f"{arguments}: exit {code}, wanted 1")
        check(err.splitlines()[:1] == [message], f"{arguments}: stderr {err!r}, wanted {message!r}")
        check(os.listdir(os.path.join(scratch, "out")) == [], f"{arguments}: left {os.listdir(os.path.join(scratch, 'out'))}")
    for arguments, message in ((["--open"], "s2pz: option '--open' needs a file"),
                               (["--short=", "above"], "s2pz: option '--short' needs a file")):
        code, out, err = base.run(program, arguments, scratch)
        check(code == 2 and err.startswith(message), f"{arguments}: exit {code}, {err!r}")
    code, out, err = base.run(program, ["--help"], scratch)
    check("--open=FILE" in out and "--short=FILE" in out, f"--help without --open and --short: {out!r}")
    # A standard of more points than held in memory is refused as such.
    many = fixture.linear_frequencies(0.5e6, 250e6, 100001)
    rows = [(f, 0.5, 0.5, 0.5, 0.5) for f in many]
    parts.write_s2p(os.path.join(scratch, "huge.s2p"), rows, "RI", "HZ")
    code, out, err = base.run(program, ["--open", "huge", "above"], scratch)
    check(code == 1 and err.startswith("s2pz: huge.s2p: more than 100000 points"), f"huge open: {code} {err!r}")


def check_points(program, scratch):
    # A first point at 0 Hz is the DC resistance: an inductor of 28 mohm.
    inductor = parts.inductor(l=1e-6, c=1e-12, r=0.028)
    frequencies = [0.0] + log_band(1e5, 1e8, 301)
    write_rows(scratch, "dc", parts.two_port(inductor, "series", frequencies), "RI", "HZ")
    code, out, err = base.run(program, ["dc"], scratch)
    items = base.summary_items(out)
    check(items.get("DC resistance") == "28.00 mohm", f"DC resistance: {items.get('DC resistance')}")
    check(items.get("points", "").startswith("301 from 100.0 kHz"), f"points with DC: {items.get('points')}")
    code, out, err = base.run(program, ["--csv", "dc"], scratch)
    _, rows = base.read_table(out)
    check(rows[0][0] == "0" and abs(float(rows[0][1]) - 0.028) < 1e-12 and float(rows[0][2]) == 0 and
          rows[0][5:8] == ["", "", "0"], f"the DC row: {rows[0]}")
    # A resistor whose file goes on with 91 rows of zeros: no transmission.
    frequencies = log_band(1e6, 1e9, 201)
    rows = parts.two_port(parts.resistor(50.0), "series", frequencies)
    rows += [(2e9 + 1e7 * i, 0, 0, 0, 0) for i in range(91)]
    write_rows(scratch, "gaps", rows, "RI", "HZ")
    code, out, err = base.run(program, ["gaps"], scratch)
    items = base.summary_items(out)
    check(items.get("left out") == "91 points with no transmission from 2.000 GHz to 2.900 GHz",
          f"open points: {items.get('left out')}")
    check(items.get("points", "").startswith("201 from"), f"points beside open ones: {items.get('points')}")
    check(items["low end"].startswith("resistive") and items["self-resonance"] == "none in range",
          f"the resistor with open points:\n{out}")
    check(not NOT_NUMBERS.search(out) and "fF" not in out, f"the resistor with open points:\n{out}")
    r, l, c = base.fitted(items)
    check(abs(r - 50) < 1e-6 and l is None and c is None, f"fit with open points: {r} {l} {c}")
    # Only open points: a summary that says so, a table of empty cells.
    write_rows(scratch, "dead", rows[201:], "RI", "HZ")
    code, out, err = base.run(program, ["dead"], scratch)
    items = base.summary_items(out)
    check(code == 0 and items.get("points") == "none with a value" and items["minimum |Z|"].startswith("none"),
          f"only open points: {code} {err}\n{out}")
    code, out, err = base.run(program, ["--svg", "gaps"], scratch)
    svg = open(os.path.join(scratch, "gaps.svg"), encoding="utf-8").read()
    check(not NOT_NUMBERS.search(svg), "the picture of open points holds nan or inf")
    check_empty_cells(program, scratch)
    check_frequency_text(program, scratch)


def check_empty_cells(program, scratch):
    """Cells without a value are empty and read cleanly by csv and numpy."""
    import numpy
    code, out, err = base.run(program, ["--csv", "-o", ".", "gaps", "dc"], scratch)
    check(code == 0, f"tables: exit {code} {err}")
    for name, opens in (("gaps", 91), ("dc", 0)):
        path = os.path.join(scratch, name + ".csv")
        text = open(path, newline="").read()
        check(not NOT_NUMBERS.search(text), f"{name}.csv holds nan or inf")
        rows = list(csv.reader(open(path, newline="")))[1:]
        # Ten columns of the point, then R and X of the chosen model.
        check(all(len(row) == 12 for row in rows), f"{name}.csv: rows of other lengths than 12")
        open_rows = [row for row in rows if row[1] == ""]
        check(len(open_rows) == opens, f"{name}.csv: {len(open_rows)} rows without R")
        check(all(row[1:8] == [""] * 7 and row[8:10] == ["1", "0"] for row in open_rows),
              f"{name}.csv: an open row is not empty with Gamma 1, 0: {open_rows[:1]}")
        for row in rows:
            check(all(math.isfinite(float(cell)) for cell in row if cell), f"{name}.csv: {row}")
        table = numpy.genfromtxt(path, delimiter=",", skip_header=1)
        check(table.shape == (len(rows), 12), f"{name}.csv: numpy reads {table.shape}")
        for row, read in zip(rows, table):
            for cell, number in zip(row, read):
                check((cell == "" and math.isnan(number)) or (cell != "" and float(cell) == number),
                      f"{name}.csv: numpy reads {cell!r} as {number}")


def check_frequency_text(program, scratch):
    """The frequency column is the line's number times its unit, in decimal."""
    cases = [
        ("GHZ", "0.0010054520051", "1005452.0051"),
        ("MHZ", "1.5e3", "1500000000"),
        ("KHZ", "12.500", "12500"),
        ("HZ", "1D3", "1000"),
        ("GHZ", "+2.5E-12", "0.0025"),
        ("HZ", "0.000000123", "1.23e-7"),
        ("GHZ", "1e20", "1e+29"),
        ("MHZ", "007.0", "7000000"),
        # Not a plain decimal: the shortest text of the number read.
        ("HZ", "&H10", "16"),
    ]
    for unit, spelled, expected in cases:
        with open(os.path.join(scratch, "spelled.s2p"), "w") as out:
            out.write(f"# {unit} S RI R 50\n{spelled} 0.3333333333333333 0 0.6666666666666666 0\n")
        code, out, err = base.run(program, ["--csv", "spelled"], scratch)
        _, rows = base.read_table(out)
        check(code == 0 and rows and rows[0][0] == expected, f"{spelled} {unit}: {rows[:1]}, wanted {expected}")


def check_asymmetry(program, scratch):
    """A part between two different neighbours (S11 != S22): each mounting's
    formula still gives its impedance, from all four parameters."""
    frequencies = log_band(1e5, 1e9, 201)
    impedance = parts.capacitor(c=1e-9, l=2e-9, r=0.05)
    neighbours = {"series": lambda f: fixture.capacitance(2e-12, f),
                  "shunt": lambda f: complex(5.0, 2 * math.pi * f * 3e-9)}
    for mounting, neighbour in neighbours.items():
        rows = fixture.beside(impedance, mounting, frequencies, neighbour)
        f, s11, _, _, s22 = rows[-1]
        check(abs(s11 - s22) > 0.1, f"{mounting}: the neighbour leaves S11 {s11} near S22 {s22}")
        for form, unit in base.FORMS:
            name = f"beside_{mounting}_{form}"
            write_rows(scratch, name, rows, form, unit)
            code, out, err = base.run(program, ["--csv", f"--{mounting}", name], scratch)
            _, table = base.read_table(out)
            worst = max(abs(complex(float(r[1]), float(r[2])) - impedance(f)) / abs(impedance(f))
                        for r, f in zip(table, frequencies))
            check(code == 0 and worst < 1e-9, f"{name}: impedance off by {worst:.3g} {err}")


def check_merge(program, scratch):
    """Columns of the picture merge in pairs as the band grows; each keeps
    the peaks and dips of both, wherever they sit."""
    frequencies = log_band(1e5, 1e9, 40001)
    rows = parts.two_port(parts.resistor(), "series", frequencies)
    peaks = [1234, 7777, 12001, 19999, 26123, 33333, 39000]
    for k in peaks:
        reflection, transmission = parts.series_parameters(complex(5e4, 0))
        rows[k] = (frequencies[k], reflection, transmission, transmission, reflection)
    parts.write_s2p(os.path.join(scratch, "peaks.s2p"), rows, "RI", "HZ")
    code, out, err = base.run(program, ["--svg", "peaks"], scratch)
    check(code == 0, f"--svg peaks: exit {code} {err}")
    text = open(os.path.join(scratch, "peaks.svg"), encoding="utf-8").read()
    # The measured traces; the model's are dashed 6,4.
    measured = [re.search(r'points="([^"]*)"', line).group(1) for line in re.findall(r"<polyline[^>]*>", text)
                if 'stroke-dasharray="6,4"' not in line]
    magnitude = [tuple(map(float, p.split(","))) for p in measured[1].split()]
    top = min(y for _, y in magnitude)
    for k in peaks:
        x = base.log_x(frequencies[k])
        check(any(abs(px - x) < 1.0 and abs(py - top) < 0.5 for px, py in magnitude),
              f"the peak at {frequencies[k]:.6g} Hz is lost from the |Z| trace")


CHECKS = {"compensation": check_compensation, "points": check_points, "asymmetry": check_asymmetry,
          "merge": check_merge}


def main():
    check_name, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    program = sys.argv[sys.argv.index("--") + 1:]
    import shutil
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    CHECKS[check_name](program, scratch)
    if base.FAILURES:
        print(f"{len(base.FAILURES)} failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
