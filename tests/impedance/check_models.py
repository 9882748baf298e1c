"""Checks of s2pz's equivalent circuits against parts built from known
elements, against scipy's least squares and against ngspice.

    check_models.py CHECK SCRATCH -- PROGRAM [ARGUMENT...]

CHECK is one of: recovery, noise, scipy, spice, readme, picture. Run with Debian's
/usr/bin/python3 (scipy, and ngspice on the PATH).
"""
import cmath
import math
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_s2pz as base  # noqa: E402
import synthetic_parts as parts  # noqa: E402

check, near, run, value = base.check, base.near, base.run, base.value


def series_rlc(w, r, l, c):
    return complex(r, w * l - 1 / (w * c))


def coil(w, r, l, c):
    winding = complex(r, w * l)
    return 1 / (1 / winding + 1j * w * c)


def lossy_coil(w, r, l, c, rp):
    return 1 / (1 / coil(w, r, l, c) + 1 / rp)


def bead(w, rs, rp, l, c):
    return rs + 1 / (1 / rp + 1 / (1j * w * l) + 1j * w * c)


def capacitor_with_trap(w, r, l, c, l2, c2):
    return series_rlc(w, r, l, c) + 1 / (1 / (1j * w * l2) + 1j * w * c2)


# The models in s2pz's order: the start of its "model" line, its elements
# and Z(omega, *values), written here from the circuits themselves.
MODELS = [
    ("capacitor or part below resonance, series R-L-C", ("Rs", "Ls", "Cs"), series_rlc),
    ("inductor with winding capacitance, (R + L) || C", ("Rs", "Ls", "Cp"), coil),
    ("ferrite bead, Rs + (Rp || L || C)", ("Rs", "Rp", "Lp", "Cp"), bead),
    ("inductor with core loss, (R + L) || C || Rp", ("Rs", "Ls", "Cp", "Rp"), lossy_coil),
    ("capacitor with a parallel resonance, series R-L-C + (L2 || C2)", ("Rs", "Ls", "Cs", "L2", "C2"),
     capacitor_with_trap),
]


class Case:
    def __init__(self, name, model, values, start, stop, keys, mountings=("series",)):
        self.name, self.model, self.values = name, model, values
        self.start, self.stop = start, stop
        # The fixtures that resolve the part under noise: a shunt-thru
        # fixture cannot tell a part of many times R0.
        self.mountings = mountings
        # The elements that set the low end, a resonance or the peak: with
        # 0.5 % noise these are within 3 %.
        self.keys = keys

    def impedance(self):
        z = MODELS[self.model][2]
        return lambda f: z(2 * math.pi * f, *self.values)

    def frequencies(self):
        """200 per decade from the start, as ngspice's "ac dec 200"."""
        return parts.log_frequencies(self.start, self.top(), self.count())

    def count(self):
        return round(200 * math.log10(self.stop / self.start)) + 1

    def top(self):
        return self.start * 10 ** ((self.count() - 1) / 200)


# Values of the kinds of parts named in the models issue, with the bands
# they are measured over.
CASES = [
    Case("cap100n", 0, (20e-3, 0.5e-9, 100e-9), 1e5, 1e9, ("Ls", "Cs"), ("series", "shunt")),
    Case("cap10p", 0, (0.1, 0.5e-9, 10e-12), 1e6, 6e9, ("Ls", "Cs")),
    Case("ind1u", 1, (0.5, 1e-6, 0.2e-12), 1e5, 1e9, ("Ls", "Cp")),
    Case("ind470n", 1, (0.25, 470e-9, 0.2e-12), 1e6, 3e9, ("Ls", "Cp")),
    Case("ind90n", 1, (0.1, 90e-9, 0.1e-12), 1e6, 3e9, ("Ls", "Cp")),
    Case("ind100n_srf_above", 1, (0.2, 100e-9, 0.05e-12), 1e5, 1e9, ("Ls",)),
    Case("ind_core_loss", 3, (0.5, 1e-6, 0.2e-12, 20e3), 1e5, 1e9, ("Ls", "Cp", "Rp")),
    Case("bead120", 2, (0.1, 120.0, 1e-6, 0.6e-12), 1e6, 3e9, ("Rp", "Lp", "Cp")),
    Case("cap_trap", 4, (0.02, 0.3e-9, 100e-9, 0.5e-9, 200e-12), 1e5, 1e9, ("Ls", "Cs", "L2", "C2"),
         ("series", "shunt")),
]


def write_case(scratch, name, case, mounting, form="RI", unit="HZ", noise=0.0, seed=1):
    rows = parts.two_port(case.impedance(), mounting, case.frequencies(), noise=noise, seed=seed,
                          pads=parts.pads_of(mounting))
    parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, form, unit)


def summary(program, scratch, name, mounting, *options):
    extra = ["--shunt"] if mounting == "shunt" else []
    return base.summary_of(program, scratch, name, *extra, *options)


def chosen_model(items):
    line = items.get("model", "")
    for index, (title, _, _) in enumerate(MODELS):
        if line.startswith(title + ";"):
            return index
    return None


def rms_error(text):
    return float(re.search(r"rms error ([0-9.e+-]+) %", text).group(1)) / 100


def check_recovery(program, scratch):
    """Noise-free, padded, series and shunt, RI/MA/DB: the right model and
    every element within 0.5 %."""
    for case in CASES:
        for mounting in ("series", "shunt"):
            for form, unit in base.FORMS:
                tag = f"{case.name} {mounting} {form}"
                write_case(scratch, case.name, case, mounting, form, unit)
                items = summary(program, scratch, case.name, mounting)
                check(chosen_model(items) == case.model, f"{tag}: model {items.get('model')}")
                if chosen_model(items) != case.model:
                    continue
                elements = base.model_elements(items)
                for name, truth in zip(MODELS[case.model][1], case.values):
                    check(elements.get(name) is not None, f"{tag}: {name} not determined ({items['elements']})")
                    if elements.get(name) is not None:
                        near(elements[name], truth, 5e-3, f"{tag} {name}")
    # The inductor whose resonance is above the band has no series C.
    write_case(scratch, "ind100n", CASES[5], "series")
    items = summary(program, scratch, "ind100n", "series")
    check("Cs " not in items.get("elements", "") or "Cs not determined" in items["elements"],
          f"100 nH: a series C {items.get('elements')}")
    # A part no model of the table describes (phase 45 degrees over four
    # decades) is told so.
    rows = parts.two_port(lambda f: 10 * math.sqrt(f / 1e6) * (1 + 1j), "series", parts.log_frequencies())
    parts.write_s2p(os.path.join(scratch, "constant_phase.s2p"), rows, "RI")
    items = summary(program, scratch, "constant_phase", "series")
    check(items.get("model", "").startswith("none describes the part within 10 % rms"),
          f"constant phase: {items.get('model')}")
    check("elements" not in items, f"constant phase: elements {items.get('elements')}")


def check_noise(program, scratch):
    """0.5 % noise, 10 seeds: the right model in at least 9, and in those
    the elements that set the low end, a resonance or the peak within 3 %."""
    for case in CASES:
        for mounting in case.mountings:
            right = 0
            for seed in range(10):
                tag = f"{case.name} {mounting} seed {seed}"
                form, unit = base.FORMS[seed % 3]
                write_case(scratch, case.name, case, mounting, form, unit, noise=0.005, seed=seed)
                items = summary(program, scratch, case.name, mounting)
                if chosen_model(items) != case.model:
                    print(f"{tag}: model {items.get('model')}")
                    continue
                right += 1
                elements = base.model_elements(items)
                for name in case.keys:
                    truth = case.values[MODELS[case.model][1].index(name)]
                    check(elements.get(name) is not None, f"{tag}: {name} not determined ({items['elements']})")
                    if elements.get(name) is not None:
                        near(elements[name], truth, 0.03, f"{tag} {name}")
            check(right >= 9, f"{case.name} {mounting}: the right model in {right} of 10 seeds")


def read_record(path):
    points, fits = [], {}
    with open(path) as record:
        for line in record:
            words = line.split()
            if words[0] == "point":
                points.append(tuple(float(x) for x in words[1:]))
            else:
                numbers = [float(x) for x in words[2:]]
                half = len(numbers) // 2
                fits[int(words[1])] = (numbers[:half], numbers[half:])
    return points, fits


def check_scipy(program, scratch):
    """scipy's least_squares (MINPACK's Levenberg-Marquardt) from the same
    starting values, on the same residuals and weights, ends at the same
    elements within 1e-4 for every element the data determines."""
    import numpy
    from scipy.optimize import least_squares
    compared, worst = 0, 0.0
    for case in CASES:
        for seed in (3, 4):
            mounting = ("series", "shunt")[seed % 2]
            tag = f"{case.name} {mounting} seed {seed}"
            write_case(scratch, case.name, case, mounting, noise=0.005, seed=seed)
            # A name relative to the run's folder, which a launcher such as
            # wine passes on unchanged.
            os.environ["S2PZ_FIT_RECORD"] = case.name + ".fit"
            record = os.path.join(scratch, case.name + ".fit")
            try:
                items = summary(program, scratch, case.name, mounting)
            finally:
                del os.environ["S2PZ_FIT_RECORD"]
            points, fits = read_record(record)
            f, r, x, ur, ux = (numpy.array(column) for column in zip(*points))
            w = 2 * math.pi * f
            index = chosen_model(items)
            check(index is not None and index in fits, f"{tag}: no fitted model {items.get('model')}")
            if index is None or index not in fits:
                continue
            _, names, z = MODELS[index]

            def residuals(logs):
                model = numpy.array([z(wi, *(10.0 ** logs)) for wi in w])
                return numpy.concatenate([(model.real - r) / ur, (model.imag - x) / ux])

            start, end = fits[index]
            result = least_squares(residuals, numpy.log10(start), method="lm", xtol=1e-15, ftol=1e-15, gtol=1e-15)
            elements = base.model_elements(items)
            for k, name in enumerate(names):
                if elements.get(name) is None:
                    continue
                compared += 1
                near(end[k], 10.0 ** result.x[k], 1e-4, f"{tag} {name} against scipy")
                worst = max(worst, abs(end[k] / 10.0 ** result.x[k] - 1))
    print(f"{compared} elements, the largest difference from scipy {worst:.3g}")
    check(compared >= 20, f"only {compared} elements compared with scipy")


def spice_deck(netlist, name, start, stop, output):
    return (f"impedance of {name}\n.include \"{netlist}\"\nI1 0 n1 AC 1\nX1 n1 0 {name}\n"
            f".control\nset wr_singlescale\noption numdgt=15\nac dec 200 {start!r} {stop!r}\n"
            f"wrdata {output} v(n1)\nquit\n.endc\n.end\n")


def netlist_elements(text):
    """{name: value} of the element lines of a .subckt, and its name."""
    name = re.search(r"^\.subckt (\S+) 1 2$", text, re.M)
    elements = {}
    for line in text.splitlines():
        if line and line[0] in "RLC":
            words = line.split()
            elements[words[0]] = float(words[3])
    return (name.group(1) if name else None), elements


def check_table_columns(program, scratch, stem, tag, names, z):
    """--csv ends with the model's R and X, named after it, at each point
    (the fitted values in full, from the fit record)."""
    os.environ["S2PZ_FIT_RECORD"] = "table.fit"
    try:
        code, out, err = run(program, ["--csv", stem], scratch)
    finally:
        del os.environ["S2PZ_FIT_RECORD"]
    check(code == 0, f"{tag}: --csv exit {code} {err}")
    index = [m[1] for m in MODELS].index(names)
    values = read_record(os.path.join(scratch, "table.fit"))[1][index][1]
    header, rows = base.read_table(out)
    circuit = MODELS[index][0].split(", ", 1)[1]
    check(header[-2:] == [f"R of {circuit} (ohm)", f"X of {circuit} (ohm)"], f"{tag}: table header {header[-2:]}")
    worst = 0.0
    for row in rows:
        model = z(2 * math.pi * float(row[0]), *values)
        worst = max(worst, abs(complex(float(row[-2]), float(row[-1])) - model) / abs(model))
    check(worst <= 1e-12, f"{tag}: the table's model columns differ from the model by {worst:.3g}")


def check_spice(program, scratch):
    """ngspice runs an AC analysis of each --spice subcircuit over the
    file's frequencies (1 A into the pins, V read): |Z| and phase equal the
    model's within 1e-5, and the measurement within the fit's error."""
    for case in CASES:
        for noise in (0.0, 0.005):
            tag = f"{case.name} noise {noise}"
            # A name with a space, a dash and a leading digit.
            stem = f"2 pads-{case.name}"
            write_case(scratch, stem, case, "series", noise=noise, seed=2)
            code, out, err = run(program, ["--spice", stem], scratch)
            check(code == 0, f"{tag}: exit {code} {err}")
            netlist = os.path.join(scratch, stem + ".cir")
            text = open(netlist).read()
            name, elements = netlist_elements(text)
            expected = "part_2_pads_" + case.name
            check(name == expected, f"{tag}: subcircuit {name}, not {expected}")
            check(text.startswith(f"* {stem}.s2p: {MODELS[case.model][0]}, fitted from "),
                  f"{tag}: first line {text.splitlines()[0]}")
            stated = rms_error(text.splitlines()[0])
            index = chosen_model(base.summary_items(out))
            check(index is not None, f"{tag}: no model")
            if index is None:
                continue
            _, names, z = MODELS[index]
            check(sorted(elements) == sorted(names), f"{tag}: elements {elements}")
            for value_text in re.findall(r"^[RLC]\S* \S+ \S+ (\S+)$", text, re.M):
                digits = re.sub(r"e.*", "", value_text).replace(".", "").lstrip("0-")
                check(len(digits) <= 6, f"{tag}: {value_text} has more than 6 digits")
            output = os.path.join(scratch, "spice.txt")
            deck = os.path.join(scratch, "deck.cir")
            with open(deck, "w") as out_deck:
                out_deck.write(spice_deck(os.path.basename(netlist), name, case.start, case.top(), output))
            result = subprocess.run(["ngspice", "-b", "deck.cir"], cwd=scratch, capture_output=True, text=True)
            check(result.returncode == 0 and os.path.exists(output), f"{tag}: ngspice: {result.stderr[-500:]}")
            if not os.path.exists(output):
                continue
            rows = [[float(v) for v in line.split()] for line in open(output)]
            file_points = {}
            for f, *s in parts.two_port(case.impedance(), "series", case.frequencies(), noise=noise, seed=2,
                                        pads=parts.pads_of("series")):
                file_points[f] = s
            values = [elements[n] for n in names]
            worst, departure2, counted = 0.0, 0.0, 0
            for f, re_v, im_v in rows:
                simulated = complex(re_v, im_v)
                model = z(2 * math.pi * f, *values)
                worst = max(worst, abs(abs(simulated) / abs(model) - 1),
                            abs(cmath.phase(simulated) - cmath.phase(model)) / max(abs(cmath.phase(model)), 1e-3))
                truth = case.impedance()(f)
                departure2 += abs(simulated - truth) ** 2 / abs(truth) ** 2
                counted += 1
            check_table_columns(program, scratch, stem, tag, names, z)
            check(len(rows) == case.count() and all(abs(row[0] / f - 1) < 1e-9 for row, f in zip(rows, file_points)),
                  f"{tag}: {len(rows)} frequencies from ngspice, not the file's {case.count()}")
            check(worst <= 1e-5, f"{tag}: ngspice against the model: {worst:.3g}")
            # Noise-free, the simulation meets the part within the fit's
            # error (and the 6 digits); with noise, it is nearer the part
            # than the noisy points are.
            if noise == 0.0:
                check(math.sqrt(departure2 / counted) <= stated + 1e-5,
                      f"{tag}: ngspice against the part {math.sqrt(departure2 / counted):.3g}, fit {stated:.3g}")
    # No model, no netlist: an active part.
    rows = parts.two_port(lambda f: complex(-20.0, 2 * math.pi * f * 10e-9), "series", parts.log_frequencies())
    parts.write_s2p(os.path.join(scratch, "active.s2p"), rows, "RI")
    code, out, err = run(program, ["--spice", "active"], scratch)
    check(code == 1 and "no netlist written" in err and not os.path.exists(os.path.join(scratch, "active.cir")),
          f"active part: exit {code}, {err}")


def check_picture(program, scratch):
    """--svg draws the chosen model dashed at its computed positions on
    |Z|, phase, R, X and the Smith chart, and names it in the legend."""
    import png_pixels
    case = CASES[2]  # 1 uH with 0.2 pF: |Z| on decades 100 mohm..1 Mohm
    write_case(scratch, "ind", case, "series")
    code, out, err = run(program, ["--svg", "ind"], scratch)
    check(code == 0, f"--svg: exit {code} {err}")
    svg = os.path.join(scratch, "ind.svg")
    text = open(svg, encoding="utf-8").read()
    dashed = [line for line in re.findall(r"<polyline[^>]*>", text) if 'stroke-dasharray="6,4"' in line]
    check(len(dashed) == 5, f"{len(dashed)} model curves")
    check("model: (R + L) || C (rms error" in text, "no model in the legend")
    z = case.impedance()
    dark = (0x20, 0x20, 0x20)
    width, height, pixel = png_pixels.read_png(base.renderers(svg, scratch)[0][1])
    upper, lower = base.UPPER_Y, base.LOWER_Y
    sampled = [abs(z(f)) for f in case.frequencies()]
    magnitude_axis = base.axis_of(min(sampled), max(sampled))
    for f in (3e5, 3e6, 3e7, 1e8):
        y = base.log_y(abs(z(f)), magnitude_axis, upper)
        check(base.colour_near(pixel, base.log_x(f), y, dark, 5, 40), f"no dashed |Z| at {f:g} Hz")
        phase = math.degrees(cmath.phase(z(f)))
        y = upper[0] + (phase - base.PHASE[0]) / (base.PHASE[1] - base.PHASE[0]) * (upper[1] - upper[0])
        check(base.colour_near(pixel, base.log_x(f), y, dark, 5, 40), f"no dashed phase at {f:g} Hz")
    cx, cy, radius = base.SMITH
    for f in (3e5, 1e6, 3e6):
        gamma = (z(f) - 50) / (z(f) + 50)
        check(base.colour_near(pixel, cx + radius * gamma.real, cy - radius * gamma.imag, dark, 5, 40),
              f"no dashed Smith curve at {f:g} Hz")
    # Empty paper between the curves stays empty.
    check(not base.colour_near(pixel, base.log_x(3e5), upper[1] + 10, dark, 3, 40), "dark ink above the |Z| curve")


def check_readme(program, scratch):
    """The README's netlist is what --spice writes for the example."""
    import shutil
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    readme = open(os.path.join(top, "README.md"), encoding="utf-8").read()
    shutil.copy(os.path.join(top, "examples", "cap10p_series.s2p"), scratch)
    block = re.search(r"    \$ s2pz --spice cap10p_series >/dev/null\n    \$ cat cap10p_series.cir\n((?:    .*\n)+)", readme)
    check(block is not None, "README: no netlist of cap10p_series")
    code, out, err = run(program, ["--spice", "cap10p_series"], scratch)
    check(code == 0, f"--spice cap10p_series: exit {code} {err}")
    if block:
        shown = "".join(line[4:] + "\n" for line in block.group(1).splitlines())
        written = open(os.path.join(scratch, "cap10p_series.cir")).read()
        check(shown == written, f"README netlist differs from s2pz:\n{shown}\n{written}")


CHECKS = {"picture": check_picture, "readme": check_readme, "recovery": check_recovery, "noise": check_noise, "scipy": check_scipy, "spice": check_spice}


def main():
    check_name, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    command = sys.argv[sys.argv.index("--") + 1:]
    import shutil
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    CHECKS[check_name](command, scratch)
    if base.FAILURES:
        print(f"{len(base.FAILURES)} failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
