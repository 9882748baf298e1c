"""s2pz --compare: one picture of several files, run by ctest as

    check_s2pz_compare.py CHECK SCRATCH -- S2PZ...

CHECK is "picture" (twelve parts, each trace where its impedance puts it,
in its colour, named in the legend) or "errors" (files that cannot be
read, a picture that cannot be written, a wrong command line)."""
import math
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_s2pz as s  # noqa: E402
import synthetic_parts as parts  # noqa: E402

check = s.check
SVG = s.SVG
SIZE = (1120, 860)
# The plots of the comparison, (top, bottom) in the SVG's units.
PANELS = {"magnitude": (95, 255), "resistance": (310, 470), "reactance": (525, 685)}
LEGEND_TOP = 700
COLOURS = ["#1f5fbf", "#e07000", "#2e9e3a", "#d0202a", "#8e3bb5", "#8a5a2b",
           "#f050b8", "#909090", "#b0b000", "#00b8c8", "#0a1f6b", "#6be070"]
L_SERIES = 0.5e-9


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def twelve_parts():
    """Capacitors of 10 pF to 20 nF, each twice the one before, with ESRs
    of 10 ohm to 865 ohm (each 1.5 times the one before, so that their
    circles of R on the Smith chart lie apart); the even ones from 1 MHz
    to 1 GHz, the odd ones from 100 kHz to 100 MHz, so that the frequency
    axis must hold both."""
    found = []
    for k in range(12):
        c, r = 1e-11 * 10 ** (0.3 * k), 10 * 1.5 ** k
        band = (1e6, 1e9) if k % 2 == 0 else (1e5, 1e8)
        found.append((f"cap{k:02d}", parts.capacitor(c=c, l=L_SERIES, r=r), parts.log_frequencies(*band, 401),
                      parts.capacitor_resonance(c, L_SERIES)))
    return found


def axes_of(files):
    """The value axes (log10) the picture must have: |Z| from its least
    to its largest value, |R| and |X| from the 5th percentile of every
    file's values (here the least ESR, whose file holds more than 5 % of
    the points); eight decades at most. Each point of these files is a
    column of its own, so the traces hold every point."""
    magnitudes = [abs(z(f)) for _, z, band, _ in files for f in band]
    resistances = sorted(abs(z(f).real) for _, z, band, _ in files for f in band)
    reactances = sorted(abs(z(f).imag) for _, z, band, _ in files for f in band)

    def axis(lowest, highest):
        return s.axis_of(min(max(lowest, highest * 1e-8), highest), highest)
    return {"magnitude": axis(min(magnitudes), max(magnitudes)),
            "resistance": axis(resistances[len(resistances) // 20], max(resistances)),
            "reactance": axis(reactances[len(reactances) // 20], max(reactances))}


def position(panel, axis, f, value):
    top, bottom = PANELS[panel]
    return s.log_x(f), s.log_y(value, axis, (bottom, top))


def smith_position(z):
    gamma = (z - 50) / (z + 50)
    return s.SMITH[0] + s.SMITH[2] * gamma.real, s.SMITH[1] - s.SMITH[2] * gamma.imag


def distance_to_trace(point, trace):
    """Least distance from a point to a polyline of (x, y)."""
    best = math.inf
    for a, b in zip(trace, trace[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = dx * dx + dy * dy
        t = 0 if length == 0 else max(0, min(1, ((point[0] - a[0]) * dx + (point[1] - a[1]) * dy) / length))
        best = min(best, math.hypot(point[0] - a[0] - t * dx, point[1] - a[1] - t * dy))
    return best


def clear_spots(files, place, inside):
    """For each file, a point of its trace (by `place(z, f)`) at least 7
    px from every other file's trace and within `inside`: where only its
    colour can be. None where there is no such point."""
    traces = [[place(z, f) for f in band] for _, z, band, _ in files]
    spots = []
    for i, (_, z, band, _) in enumerate(files):
        chosen = None
        for f in band[10:-10:2]:
            point = place(z, f)
            if not inside(point):
                continue
            if all(distance_to_trace(point, trace) >= 7 for j, trace in enumerate(traces) if j != i):
                chosen = (f, point)
                break
        spots.append(chosen)
    return spots


def write_parts(scratch, files, mounting="series"):
    for name, z, band, _ in files:
        parts.write_s2p(os.path.join(scratch, name + ".s2p"), parts.two_port(z, mounting, band), "RI", "HZ")


def legend_names(root):
    legend = s.panel_of(root, "legend")
    return ["".join(e.itertext()) for e in legend.iter(SVG + "text")]


def check_picture(program, scratch):
    import png_pixels
    files = twelve_parts()
    write_parts(scratch, files)
    names = [name for name, *_ in files]
    code, out, err = s.run(program, ["--compare", "twelve.svg", "--at", "10MHz"] + names, scratch)
    check(code == 0 and err == "", f"--compare of 12: exit {code} {err}")
    # The summaries are as without --compare, --at on every file.
    check(out.count(".s2p\n") == 12 and len(re.findall(r"^  at 10\.00 MHz ", out, re.M)) == 12,
          f"--compare: not 12 summaries with --at:\n{out[:600]}")
    svg = os.path.join(scratch, "twelve.svg")
    result = subprocess.run(["xmllint", "--noout", svg], capture_output=True)
    check(result.returncode == 0, f"xmllint: {result.stderr!r}")
    root = s.check_picture_geometry(svg, "twelve")
    check(root.get("width") == str(SIZE[0]) and root.get("height") == str(SIZE[1]),
          f"picture of {root.get('width')}x{root.get('height')}")
    titles = ["".join(e.itertext()) for e in root.iter(SVG + "text")]
    check(any(t.startswith("12 files compared") for t in titles), f"no title of 12 files: {titles[:3]}")
    # The legend names every file, in order, below the plots and the chart.
    check(legend_names(root) == [n + ".s2p" for n in names], f"legend: {legend_names(root)}")
    for text, box in s.text_boxes(s.panel_of(root, "legend")):
        check(box[1] > LEGEND_TOP and box[3] < SIZE[1], f"legend entry {text!r} at {box} not below the plots")
    samples = [e for e in s.panel_of(root, "legend").iter(SVG + "line")]
    check([e.get("stroke") for e in samples] == COLOURS, f"legend colours {[e.get('stroke') for e in samples]}")
    # Each trace in its file's colour: one Smith trace per file, and on the
    # plots the solid and dashed lines of each file.
    smith = [e.get("stroke") for e, _ in s.trace_pieces(s.panel_of(root, "smith"))]
    check(smith == COLOURS, f"Smith traces in {smith}")
    # Clipped to the chart: a |Gamma| above 1 stays off the plots and the legend.
    clips = {e.get("clip-path") for e, _ in s.trace_pieces(s.panel_of(root, "smith"))}
    check(clips == {"url(#unit)"}, f"Smith traces clipped by {clips}")
    for panel in PANELS:
        strokes = {e.get("stroke") for e, _ in s.trace_pieces(s.panel_of(root, panel))}
        check(strokes == set(COLOURS), f"{panel}: traces in {sorted(strokes)}")
    # No model curves.
    check('stroke-dasharray="6,4"' not in open(svg, encoding="utf-8").read(), "a model curve in the comparison")
    # A resonance mark where each resonance within its file's band is.
    axes = axes_of(files)
    marks = s.mark_positions(s.panel_of(root, "magnitude"), "resonance")
    expected = [(s.log_x(f0), s.log_y(abs(z(f0)), axes["magnitude"], PANELS["magnitude"][::-1]))
                for _, z, band, f0 in files if band[0] < f0 < band[-1]]
    check(len(marks) == len(expected) == 5, f"resonance marks {marks}, expected {expected}")
    for x, y in expected:
        check(any(abs(x - mx) < 2 and abs(y - my) < 3 for mx, my in marks), f"no resonance mark at {x:.1f},{y:.1f}")

    def within(panel):
        top, bottom = PANELS[panel]
        return lambda p: s.PLOT_X[0] + 4 < p[0] < s.PLOT_X[1] - 4 and top + 4 < p[1] < bottom - 4
    quantities = {"magnitude": abs, "resistance": lambda z: abs(z.real), "reactance": lambda z: abs(z.imag)}
    spots = {panel: clear_spots(files, lambda z, f, p=panel, q=q: position(p, axes[p], f, q(z(f))), within(panel))
             for panel, q in quantities.items()}
    spots["smith"] = clear_spots(files, lambda z, f: smith_position(z(f)),
                                 lambda p: math.hypot(p[0] - s.SMITH[0], p[1] - s.SMITH[1]) < s.SMITH[2] - 4)
    for panel, found in spots.items():
        for (name, *_), spot in zip(files, found):
            # The test's parts are chosen so that every trace has such a spot.
            check(spot is not None, f"{name}: no spot on {panel} clear of the other traces")
    for renderer, png in s.renderers(svg, scratch, SIZE):
        width, height, pixel = png_pixels.read_png(png)
        check((width, height) == SIZE, f"{renderer}: picture of {width}x{height}")
        for panel, found in spots.items():
            for (name, *_), spot, colour in zip(files, found, COLOURS):
                if spot is None:
                    continue
                f, (x, y) = spot
                check(s.colour_near(pixel, x, y, rgb(colour), 2, 30),
                      f"{renderer}: {name} not in {colour} on {panel} at {f:.4g} Hz ({x:.1f},{y:.1f})")

    # --shunt applies to every file: shunt parts read as shunts give the
    # same picture as the series parts read as series.
    shunt = [(name.replace("cap", "shunt"), z, band, f0) for name, z, band, f0 in files[:3]]
    write_parts(scratch, shunt, "shunt")
    code, out, err = s.run(program, ["--shunt", "--compare", "shunt.svg"] + [n for n, *_ in shunt], scratch)
    check(code == 0, f"--shunt --compare: exit {code} {err}")
    code, out, err = s.run(program, ["--compare", "series.svg"] + names[:3], scratch)
    check(code == 0, f"--compare of 3: exit {code} {err}")

    def traces(path):
        root = s.svg_tree(os.path.join(scratch, path))
        return [p for panel in PANELS for _, pieces in s.trace_pieces(s.panel_of(root, panel)) for piece in pieces
                for p in piece]
    shunted, series = traces("shunt.svg"), traces("series.svg")
    # The two formulas round differently: a tenth of a pixel apart at most.
    check(len(shunted) == len(series) > 0 and all(abs(a[0] - b[0]) <= 0.11 and abs(a[1] - b[1]) <= 0.11
                                                   for a, b in zip(shunted, series)),
          f"--shunt not applied to every file: {len(shunted)} and {len(series)} points")

    # --short (and --open) apply to every file: parts measured behind 5 ohm
    # of fixture, with that fixture's short, give the parts' own picture.
    behind = [(name.replace("cap", "behind"), lambda f, z=z: z(f) + 5, band, f0) for name, z, band, f0 in files[:3]]
    write_parts(scratch, behind)
    parts.write_s2p(os.path.join(scratch, "short5.s2p"),
                    parts.two_port(parts.resistor(5.0), "series", parts.log_frequencies(1e5, 1e9, 801)), "RI", "HZ")
    code, out, err = s.run(program, ["--short", "short5", "--compare", "behind.svg"] + [n for n, *_ in behind], scratch)
    check(code == 0, f"--short --compare: exit {code} {err}")
    compensated = traces("behind.svg")
    check(len(compensated) == len(series) > 0 and all(abs(a[0] - b[0]) <= 0.11 and abs(a[1] - b[1]) <= 0.11
                                                       for a, b in zip(compensated, series)),
          f"--short not applied to every file: {len(compensated)} and {len(series)} points")

def check_file_size_limit(program, scratch, names):
    """A real fault: a file-size limit below the picture's size. Said once,
    exit 1, the earlier picture as it was and nothing left beside it."""
    import resource
    import signal
    limited = os.path.join(scratch, "limited")
    os.makedirs(limited)
    with open(os.path.join(limited, "cmp.svg"), "w") as old:
        old.write("earlier\n")

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (20000, 20000))
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
    result = subprocess.run(program + ["--compare", "limited/cmp.svg"] + names[:3], cwd=scratch, capture_output=True,
                            preexec_fn=small_files)
    err = result.stderr.decode("latin-1")
    check(result.returncode == 1 and err == "s2pz: limited/cmp.svg: cannot write\n",
          f"file-size limit: exit {result.returncode} {err!r}")
    check(open(os.path.join(limited, "cmp.svg")).read() == "earlier\n", "file-size limit: the earlier picture changed")
    check(os.listdir(limited) == ["cmp.svg"], f"file-size limit left {os.listdir(limited)}")
    shutil.rmtree(limited)


def check_errors(program, scratch):
    windows = program[-1].lower().endswith(".exe")

    def run(arguments):
        # Lines as one LF whatever the platform's line end.
        code, out, err = s.run(program, arguments, scratch)
        return code, out.replace("\r\n", "\n"), err.replace("\r\n", "\n")

    files = twelve_parts()
    write_parts(scratch, files)
    names = [name for name, *_ in files]
    # A file that cannot be read: its line, exit 1, the picture of the rest.
    code, out, err = run(["--compare=rest.svg", names[0], "nothere", names[1]])
    check(code == 1 and err == "s2pz: nothere: missing\n", f"one file missing: exit {code} {err!r}")
    check(out.count(".s2p\n") == 2, f"one file missing: summaries {out[:300]!r}")
    rest = os.path.join(scratch, "rest.svg")
    check(os.path.exists(rest), "one file missing: no picture of the rest")
    if os.path.exists(rest):
        root = s.check_picture_geometry(rest, "rest")
        check(legend_names(root) == [names[0] + ".s2p", names[1] + ".s2p"], f"rest: legend {legend_names(root)}")
        smith = [e.get("stroke") for e, _ in s.trace_pieces(s.panel_of(root, "smith"))]
        check(smith == COLOURS[:2], f"rest: Smith traces {smith}")
    # None read: no picture, an earlier one stays as it was.
    with open(os.path.join(scratch, "none.svg"), "w") as old:
        old.write("earlier\n")
    code, out, err = run(["--compare", "none.svg", "nothere", "nor_this"])
    check(code == 1 and err == "s2pz: nothere: missing\ns2pz: nor_this: missing\n", f"none read: exit {code} {err!r}")
    check(open(os.path.join(scratch, "none.svg")).read() == "earlier\n", "none read: the earlier picture changed")
    check(sorted(os.listdir(scratch)) == sorted([n + ".s2p" for n in names] + ["rest.svg", "none.svg"]),
          f"left behind: {sorted(os.listdir(scratch))}")
    # A picture that cannot be written: said once, before any file is read.
    code, out, err = run(["--compare", "nofolder/x.svg"] + names[:2])
    check(code == 1 and err == "s2pz: nofolder/x.svg: cannot write\n" and out == "",
          f"picture in a missing folder: exit {code} {err!r} {out[:100]!r}")
    # A file-size limit: not under wine, which the limit would end itself.
    if not windows:
        check_file_size_limit(program, scratch, names)
    # A wrong command line: no name, or more files than colours.
    for arguments, problem in ((["--compare"], "option '--compare' needs the name of the picture"),
                               (["--compare="] + names[:2], "option '--compare' needs the name of the picture"),
                               (["--compare", "many.svg"] + names + [names[0]],
                                "option '--compare' takes at most 12 files, not 13")):
        code, out, err = run(arguments)
        check(code == 2 and err.startswith(f"s2pz: {problem}\n") and out == "",
              f"{arguments[:2]}: exit {code} {err!r}")
    check(not os.path.exists(os.path.join(scratch, "many.svg")), "13 files: a picture written")
    # Twelve are taken.
    code, out, err = run(["--compare", "many.svg"] + names)
    check(code == 0 and os.path.exists(os.path.join(scratch, "many.svg")), f"12 files: exit {code} {err!r}")
    # A long name is shortened in its middle in the legend, whole in the title of nothing.
    long_name = "a_very_long_name_of_a_part_at_25_degrees_and_5_volts_bias"
    shutil.copy(os.path.join(scratch, names[0] + ".s2p"), os.path.join(scratch, long_name + ".s2p"))
    code, out, err = run(["--compare", "long.svg", long_name])
    check(code == 0, f"long name: exit {code} {err!r}")
    if code == 0:
        shown = legend_names(s.check_picture_geometry(os.path.join(scratch, "long.svg"), "long"))
        check(len(shown) == 1 and shown[0].startswith("a_very_long_name") and shown[0].endswith("volts_bias.s2p")
              and "\u2026" in shown[0] and len(shown[0]) < len(long_name), f"long name shown as {shown}")


CHECKS = {"picture": check_picture, "errors": check_errors}


def main():
    check_name, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    program = sys.argv[sys.argv.index("--") + 1:]
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    CHECKS[check_name](program, scratch)
    if s.FAILURES:
        print(f"{len(s.FAILURES)} failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
