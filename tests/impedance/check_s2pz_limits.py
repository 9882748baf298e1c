"""Checks of s2pz's limits, its table across files and its output on long
runs, against parts of known impedance.

    check_s2pz_limits.py CHECK SCRATCH -- PROGRAM [ARGUMENT...]

CHECK is one of: limits, table, output. PROGRAM runs in SCRATCH with
relative file names.
"""
import csv
import math
import os
import pty
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import synthetic_parts as parts  # noqa: E402
from check_s2pz import FAILURES, check, near, summary_items, value  # noqa: E402


# Limits hold ± and Ω. A Windows program gets its command line in the code
# page of the system (cp1252 under wine), and echoes the limits in it.
ENCODING = "utf-8"


def run(program, arguments, cwd):
    """The exit status and the outputs, read in ENCODING."""
    result = subprocess.run(program + arguments, cwd=cwd, capture_output=True)
    return result.returncode, result.stdout.decode(ENCODING), result.stderr.decode(ENCODING)


def typeable(text):
    """True when `text` survives the command line of the program."""
    try:
        text.encode(ENCODING)
        return True
    except UnicodeEncodeError:
        return False


def write_part(scratch, name, impedance):
    rows = parts.two_port(impedance, "series", parts.log_frequencies())
    parts.write_s2p(os.path.join(scratch, name + ".s2p"), rows, "RI")


def write_parts(scratch):
    write_part(scratch, "cap", parts.capacitor())          # 100 nF, 0.5 nH, 20 mohm
    write_part(scratch, "ind", parts.inductor())           # 1 uH, 0.2 pF, 0.5 ohm
    write_part(scratch, "res", parts.resistor(50.0))


# The capacitor at 1 MHz (a point of the file) by hand: X = wL - 1/(wC).
W1M = 2 * math.pi * 1e6
CAP_X_1M = W1M * 0.5e-9 - 1 / (W1M * 100e-9)        # -1.588408 ohm
CAP_Z_1M = math.hypot(0.02, CAP_X_1M)                # 1.588534 ohm
CAP_Q_1M = abs(CAP_X_1M) / 0.02                      # 79.42
CAP_SRF = parts.capacitor_resonance()                # 22.508 MHz
W100K = 2 * math.pi * 1e5
CAP_C_100K = -1 / (W100K * (W100K * 0.5e-9 - 1 / (W100K * 100e-9)))  # 100.00002 nF

# (part, limit, verdict, measured: (unit, value) or the reason text)
LIMIT_CASES = [
    ("cap", "Z@1MHz=1.7ohm±10%", "PASS", ("ohm", CAP_Z_1M)),      # 1.53 .. 1.87
    ("cap", "Z@1MHz=1.7ohm±5%", "FAIL", ("ohm", CAP_Z_1M)),       # 1.615 .. 1.785
    ("cap", "Z@1MHz=1.7ohm+-0.2ohm", "PASS", ("ohm", CAP_Z_1M)),
    ("cap", "Z@1MHz=1.7ohm+-100mohm", "FAIL", ("ohm", CAP_Z_1M)),
    ("cap", "Z@1MHz=1.5ohm±6%", "PASS", ("ohm", CAP_Z_1M)),       # 1.41 .. 1.59
    ("cap", "Z@1MHz=1.5ohm±5.5%", "FAIL", ("ohm", CAP_Z_1M)),     # 1.4175 .. 1.5825
    ("cap", "Z@1MHz=1.7Ω±10%", "PASS", ("ohm", CAP_Z_1M)),
    ("cap", "|Z|@1MHz<2ohm", "PASS", ("ohm", CAP_Z_1M)),
    ("cap", "X@1MHz=-1.6ohm±2%", "PASS", ("ohm", CAP_X_1M)),     # |-1.5884 + 1.6| <= 0.032
    ("cap", "X@1MHz=-1.6ohm±0.5%", "FAIL", ("ohm", CAP_X_1M)),
    ("cap", "X@1MHz>0ohm", "FAIL", ("ohm", CAP_X_1M)),
    ("cap", "R@1MHz<=25mohm", "PASS", ("ohm", 0.02)),
    ("cap", "R@1MHz<15mohm", "FAIL", ("ohm", 0.02)),
    ("cap", "Q@1MHz>70", "PASS", ("", CAP_Q_1M)),
    ("cap", "Q@1MHz>=80", "FAIL", ("", CAP_Q_1M)),
    ("cap", "C@100kHz=100nF±1%", "PASS", ("F", CAP_C_100K)),
    ("cap", "C@100kHz=100000pF±0.5%", "PASS", ("F", CAP_C_100K)),
    ("cap", "C@100kHz=0.1µF±1%", "PASS", ("F", CAP_C_100K)),
    ("cap", "C @ 100 kHz = 100 nF ± 1 %", "PASS", ("F", CAP_C_100K)),
    ("cap", "C@100kHz>=101nF", "FAIL", ("F", CAP_C_100K)),
    ("cap", "C@100kHz<101nF", "PASS", ("F", CAP_C_100K)),
    ("cap", "SRF>20MHz", "PASS", ("Hz", CAP_SRF)),
    ("cap", "SRF>1GHz", "FAIL", ("Hz", CAP_SRF)),
    ("cap", "SRF<=22.6MHz", "PASS", ("Hz", CAP_SRF)),
    ("cap", "SRF>=22.6MHz", "FAIL", ("Hz", CAP_SRF)),
    ("cap", "SRF=22.5MHz±1%", "PASS", ("Hz", CAP_SRF)),
    ("cap", "SRF=22.0MHz+-100kHz", "FAIL", ("Hz", CAP_SRF)),
    ("cap", "ESR<25mohm", "PASS", ("ohm", 0.02)),
    ("cap", "ESR>=21mohm", "FAIL", ("ohm", 0.02)),
    ("cap", "L@1MHz=1uH±2%", "cannot check", "capacitive there"),
    ("cap", "C@10Hz=100nF±10%", "cannot check", "outside the band"),
    ("cap", "Z@2GHz<1ohm", "cannot check", "outside the band"),
    ("ind", "L@1MHz=1uH±2%", "PASS", ("H", 1e-6)),
    ("ind", "L@1MHz=1.1uH±2%", "FAIL", ("H", 1e-6)),
    ("ind", "C@1MHz>1pF", "cannot check", "inductive there"),
    ("res", "R@1MHz=50ohm±1%", "PASS", ("ohm", 50.0)),
    ("res", "R@1MHz=49ohm+-0.5ohm", "FAIL", ("ohm", 50.0)),
    ("res", "X@1MHz<1ohm", "cannot check", "not resolved"),
    ("res", "Q@1MHz<1", "cannot check", "not resolved"),
    ("res", "SRF>1kHz", "cannot check", "no resonance"),
    ("res", "ESR<1ohm", "cannot check", "no resonance"),
    ("ind", "ESR<1ohm", "cannot check", "the first resonance is parallel"),
]

# Texts that are no limit: each a command-line error naming it.
BAD_LIMITS = ["Z@1MHz=1.7ohm", "Z@1MHz<1.7ohm±5%", "W@1MHz<1", "Z<1ohm", "SRF@1MHz>1GHz", "Z@fast<1ohm",
              "Z@1MHz<1H", "C@1kHz=100nF±x%", "Z@1MHz=1ohm±-5%", "Z@1MHz", "Z@1MHz!1ohm", "Q@1MHz>5ohm",
              "Z@1MHz<", "Z@1MHz<1ohm+", "C@1kHz=100nF±10ohm", "SRF>1GHzz", "z@1MHz<1ohm", "Z@1MHz==1ohm±1%",
              "ESR@1MHz<1ohm", "ESR<1H"]


def limit_lines(text):
    """{limit text: (verdict, measured)} of the summary's limit lines."""
    found = {}
    for line in text.splitlines():
        match = re.fullmatch(r"  limit {13}(.*): (PASS|FAIL|cannot check), (.*)", line)
        if match:
            found[match.group(1)] = (match.group(2), match.group(3))
    return found


def check_measured(limit, measured, expected):
    if isinstance(expected, str):
        check(expected in measured, f"{limit}: '{measured}' does not say '{expected}'")
        return
    unit, number = expected
    shown = measured.split(" ", 1)[1]
    read = float(shown) if unit == "" else value(shown, unit)
    near(read, number, 1e-3, f"{limit}: the measured value")


def check_limits(program, scratch):
    write_parts(scratch)
    # Every limit of a part in one run: the verdict and the measured value of each.
    for part in ("cap", "ind", "res"):
        cases = [case for case in LIMIT_CASES if case[0] == part]
        for case in cases:
            if not typeable(case[1]):
                print(f"left out: {case[1]!r} cannot be typed in {ENCODING}")
        cases = [case for case in cases if typeable(case[1])]
        arguments = [word for case in cases for word in ("--limit", case[1])]
        code, out, err = run(program, arguments + [part], scratch)
        found = limit_lines(out)
        check(list(found) == [case[1] for case in cases], f"{part}: limit lines {list(found)} {err}")
        for _, limit, verdict, expected in cases:
            if limit in found:
                check(found[limit][0] == verdict, f"{part} {limit}: {found[limit][0]}, not {verdict}")
                check_measured(limit, found[limit][1], expected)
        check(code == 3, f"{part}: exit {code} with failing limits")
    # One limit of each verdict alone: only PASS ends with 0.
    for part, limit, status in (("cap", "SRF>20MHz", 0), ("cap", "SRF>1GHz", 3), ("res", "SRF>1kHz", 3),
                                ("cap", "C@10Hz=100nF±10%", 3)):
        code, out, err = run(program, ["--limit", limit, part], scratch)
        check(code == status and limit in limit_lines(out), f"{part} {limit} alone: exit {code}, not {status}")
    for limit in BAD_LIMITS:
        code, out, err = run(program, ["--limit=" + limit, "cap"], scratch)
        check(code == 2 and f"limit '{limit}'" in err and out == "", f"bad limit {limit!r}: exit {code}, {err!r}")
    passing = [case[1] for case in LIMIT_CASES if case[0] == "cap" and case[2] == "PASS" and typeable(case[1])]
    code, out, err = run(program, [w for limit in passing for w in ("--limit", limit)] + ["cap"], scratch)
    check(code == 0 and len(limit_lines(out)) == len(passing), f"passing limits: exit {code}, {err}")
    # A file that cannot be read is 1 whatever the limits say.
    code, out, err = run(program, ["--limit", "SRF>1GHz", "cap", "absent"], scratch)
    check(code == 1 and "s2pz: absent: missing" in err, f"an absent file among failing limits: exit {code}")
    # With the table on standard output the summary is not shown, the status still is.
    code, out, err = run(program, ["--csv", "--limit", "SRF>1GHz", "cap"], scratch)
    check(code == 3 and out.startswith("frequency (Hz)"), f"--csv with a failing limit: exit {code}")
    check_limit_files(program, scratch)
    check_readme(program, scratch)


def check_readme(program, scratch):
    """The README's limits example is what s2pz prints, with its exit status."""
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    readme = open(os.path.join(top, "README.md"), encoding="utf-8").read()
    shutil.copy(os.path.join(top, "examples", "cap10p_series.s2p"), scratch)
    block = re.search(r"    \$ s2pz ((?:--limit '[^']*' )+)cap10p_series\n((?:    [^$].*\n)+)    \$ echo \$\?\n    (\d)\n", readme)
    check(block is not None, "README: no limits example of cap10p_series")
    if not block:
        return
    arguments = [word for word in re.findall(r"'([^']*)'", block.group(1))]
    code, out, err = run(program, [w for limit in arguments for w in ("--limit", limit)] + ["cap10p_series"], scratch)
    shown = "".join(line[4:] + "\n" for line in block.group(2).splitlines())
    check(shown == out, f"README limits example differs from s2pz:\n{shown}\n{out}")
    check(str(code) == block.group(3), f"README limits example: exit {code}, shown {block.group(3)}")
    verdicts = {found[0] for found in limit_lines(out).values()}
    check(verdicts == {"PASS", "FAIL", "cannot check"}, f"README limits example shows {verdicts}")


def check_limit_files(program, scratch):
    with open(os.path.join(scratch, "cap.limits"), "w", newline="", encoding=ENCODING) as out:
        out.write("# incoming inspection of a 100 nF part\r\n\r\n"
                  "  Z@1MHz=1.7ohm±10%   # the datasheet's |Z|\r\n"
                  "SRF>20MHz\r\n"
                  "C@100kHz=100nF±1%")  # the last line without a line end
    code, out, err = run(program, ["--limits", "cap.limits", "cap"], scratch)
    found = limit_lines(out)
    check(code == 0 and list(found) == ["Z@1MHz=1.7ohm±10%", "SRF>20MHz", "C@100kHz=100nF±1%"],
          f"limits file: exit {code}, {found}, {err}")
    check(all(verdict == "PASS" for verdict, _ in found.values()), f"limits file verdicts: {found}")
    # --limit and --limits in the order given.
    code, out, err = run(program, ["--limit", "SRF>1GHz", "--limits=cap.limits", "--limit", "R@1MHz<15mohm",
                                   "cap"], scratch)
    check(list(limit_lines(out)) == ["SRF>1GHz", "Z@1MHz=1.7ohm±10%", "SRF>20MHz", "C@100kHz=100nF±1%",
                                     "R@1MHz<15mohm"] and code == 3, f"limits in order: {out}")
    with open(os.path.join(scratch, "bad.limits"), "w") as out:
        out.write("SRF>20MHz\nZ@1MHz=1.7ohm\n")
    code, out, err = run(program, ["--limits", "bad.limits", "cap"], scratch)
    check(code == 2 and "bad.limits" in err and "limit 'Z@1MHz=1.7ohm'" in err, f"bad limits file: {code} {err}")
    code, out, err = run(program, ["--limits", "absent.limits", "cap"], scratch)
    check(code == 2 and "absent.limits" in err, f"absent limits file: {code} {err}")
    for option in ("--limit", "--limits", "--summary-csv"):
        code, out, err = run(program, ["cap", option], scratch)
        check(code == 2 and option in err, f"{option} without a value: {code} {err}")


def number_or_none(cell):
    return float(cell) if cell != "" else None


def check_table(program, scratch):
    write_parts(scratch)
    # Series resonance at 15.9 MHz, parallel one at 503 MHz; a name that needs quoting.
    write_part(scratch, "two,res", parts.two_resonances(parallel_c=100e-12))
    names = ["cap", "ind", "res", "two,res"]
    at = ["--at", "1MHz,10MHz"]
    limits = ["--limit", "SRF>20MHz", "--limit", "Z@1MHz<2ohm", "--limit", "X@1MHz<0ohm"]
    code, out, err = run(program, at + limits + ["--summary-csv", "sweep.csv"] + names + ["absent"], scratch)
    check(code == 1 and "s2pz: absent: missing" in err, f"table run: exit {code}, {err}")
    with open(os.path.join(scratch, "sweep.csv"), "rb") as table:
        raw = table.read()
    check(raw.count(b"\n") == len(names) + 1 and raw.count(b"\r\n") == raw.count(b"\n"),
          f"rows end in CR LF as the impedance table's: {raw[-40:]!r}")
    with open(os.path.join(scratch, "sweep.csv"), newline="", encoding="utf-8") as table:
        rows = list(csv.DictReader(table))
    check([row["file"] for row in rows] == [name + ".s2p" for name in names], f"rows: {[r['file'] for r in rows]}")
    header = list(rows[0].keys()) if rows else []
    check(header[-3:] == ["SRF>20MHz", "Z@1MHz<2ohm", "X@1MHz<0ohm"], f"limit columns: {header}")
    summaries = out.split("\n\n")
    check(len(summaries) == len(names), f"{len(summaries)} summaries")
    for row, text in zip(rows, summaries):
        items = summary_items(text)
        name = row["file"]
        count, band = items["points"].split(" from ")
        check(row["points"] == count, f"{name}: points {row['points']} vs {count}")
        low, high = band.split(" to ")
        near(float(row["from_Hz"]), value(low, "Hz"), 5e-4, f"{name}: band start")
        near(float(row["to_Hz"]), value(high, "Hz"), 5e-4, f"{name}: band end")
        check(items["low end"].startswith(row["low_end"] + " "), f"{name}: low end {row['low_end']}")
        low_end = items["low end"].split(": ", 1)[1]
        for column, pattern, unit in (("low_end_R_ohm", r"^R ([^,(]+ohm)", "ohm"),
                                      ("low_end_C_F", r"C ([^,(]+F)", "F"), ("low_end_L_H", r"L ([^,(]+H)", "H")):
            match = re.search(pattern, low_end)
            if match:
                near(float(row[column]), value(match.group(1), unit), 5e-4, f"{name}: {column}")
            else:
                check(row[column] == "", f"{name}: {column} is {row[column]!r} without a value in '{low_end}'")
        resonance_texts = [items[label] for label in ("self-resonance", "resonance 2", "resonance 3")
                           if label in items and items[label] != "none in range"]
        for i in range(3):
            cells = [row[f"resonance{i + 1}_{what}"] for what in ("Hz", "kind", "R_ohm")]
            if i >= len(resonance_texts):
                check(cells == ["", "", ""], f"{name}: resonance {i + 1} cells {cells} without a resonance")
                continue
            resonance = resonance_texts[i]
            near(float(cells[0]), value(resonance.split(",")[0], "Hz"), 5e-4, f"{name}: resonance {i + 1}")
            check(cells[1] == ("parallel" if ", parallel," in resonance else "series"), f"{name}: kind {cells[1]}")
            r_text = resonance.split("R there ")[1].replace("(ESR) ", "")
            if "not resolved" in r_text:
                check(cells[2] == "", f"{name}: an R not resolved in a cell: {cells[2]}")
            else:
                near(float(cells[2]), value(r_text, "ohm"), 5e-4, f"{name}: resonance {i + 1} R")
        minimum, where = items["minimum |Z|"].split(" at ")
        near(float(row["min_Z_ohm"]), value(minimum, "ohm"), 5e-4, f"{name}: minimum |Z|")
        near(float(row["min_Z_Hz"]), value(where, "Hz"), 5e-4, f"{name}: minimum at")
        for hertz in ("1e+06", "1e+07"):
            label = "at " + ("1.000 MHz" if hertz == "1e+06" else "10.00 MHz")
            parts_text = dict(piece.split(" ", 1) for piece in items[label].split(", ") if " " in piece)
            for column, key in (("Z_ohm", "|Z|"), ("R_ohm", "R"), ("X_ohm", "X")):
                cell = row[f"{column}@{hertz}Hz"]
                shown = parts_text[key]
                if "not resolved" in shown:
                    check(cell == "", f"{name}: {key} {label} not resolved but {cell!r}")
                else:
                    near(float(cell), value(shown, "ohm"), 5e-4, f"{name}: {key} {label}")
        # The chosen model and each element the summary gives a value.
        model = items.get("model", "")
        check(row["model"] != "" and model.split("; rms error ")[0].endswith(", " + row["model"]),
              f"{name}: model {row['model']!r} vs '{model}'")
        near(float(row["model_error_pct"]), float(model.split("; rms error ")[1].rstrip(" %")), 5e-4,
             f"{name}: model error")
        elements = dict(piece.split(" ", 1) for piece in items.get("elements", "").split(", "))
        element_columns = [column for column in header if re.fullmatch(r"[RLC][a-z0-9]+_(ohm|H|F)", column)]
        check(len(element_columns) >= 5, f"element columns: {header}")
        for column in element_columns:
            element, unit = column.split("_")
            shown = elements.get(element)
            if shown is None or shown == "not determined":
                check(row[column] == "", f"{name}: {column} is {row[column]!r} with '{shown}'")
            else:
                near(float(row[column]), value(shown, unit), 5e-4, f"{name}: {column}")
        verdicts = {limit: found[0] for limit, found in limit_lines(text).items()}
        for limit in ("SRF>20MHz", "Z@1MHz<2ohm", "X@1MHz<0ohm"):
            check(row[limit] == verdicts[limit], f"{name}: {limit} {row[limit]} vs {verdicts[limit]}")
    # The resistor has no resonance and no X: those cells are empty.
    res = rows[2] if len(rows) > 2 else {}
    check(res.get("resonance1_Hz") == "" and res.get("X_ohm@1e+06Hz") == "", f"resistor cells: {res}")
    # The table cannot be written: 1, and nothing else is left behind.
    code, out, err = run(program, ["--summary-csv", "no/such/folder/t.csv", "cap"], scratch)
    check(code == 1 and "no/such/folder/t.csv" in err, f"an unwritable table: exit {code}, {err}")


def write_big(path, count):
    """A 50 ohm resistor at `count` points, about 160 bytes a point."""
    tail = (" 0.3333333333333333 0.0000000000000000 0.6666666666666666 0.0000000000000000"
            " 0.6666666666666666 0.0000000000000000 0.3333333333333333 0.0000000000000000\n")
    with open(path, "w") as out:
        out.write("# HZ S RI R 50\n")
        for start in range(0, count, 10000):
            out.write("".join(f"{1000 + i}{tail}" for i in range(start, min(count, start + 10000))))


def through_pty(program, arguments, cwd):
    """The exit status and what standard error, a terminal, showed."""
    controller, terminal = pty.openpty()
    process = subprocess.Popen(program + arguments, cwd=cwd, stdout=subprocess.DEVNULL, stderr=terminal)
    os.close(terminal)
    shown = b""
    while True:
        try:
            piece = os.read(controller, 65536)
        except OSError:  # the terminal closed with the last writer
            break
        if not piece:
            break
        shown += piece
    os.close(controller)
    return process.wait(), shown.decode("utf-8", "replace")


def check_output(program, scratch):
    big = os.path.join(scratch, "big.s2p")
    write_big(big, 400000)
    check(os.path.getsize(big) > 50_000_000, "the big file is over 50 MB")
    # The reader goes after the first row: the run ends long before a whole read.
    started = time.monotonic()
    whole = subprocess.run(program + ["--csv", "big"], cwd=scratch, stdout=subprocess.DEVNULL)
    whole_time = time.monotonic() - started
    started = time.monotonic()
    process = subprocess.Popen(program + ["--csv", "big"], cwd=scratch, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    first_row = process.stdout.readline()
    row_time = time.monotonic()
    process.stdout.close()
    err = process.stderr.read().decode()
    code = process.wait()
    after_row = time.monotonic() - row_time
    check(whole.returncode == 0 and first_row.startswith(b"frequency (Hz)"), f"the table of the big file: {first_row}")
    check(after_row < whole_time / 4, f"the run went on {after_row:.3f} s after its reader left "
                                      f"(a whole read takes {whole_time:.3f} s)")
    check(code == 1 and err == "s2pz: big.s2p: cannot write standard output\n", f"a closed pipe: {code} {err!r}")
    # A full device: one line and 1, in table and in summary mode.
    write_big(os.path.join(scratch, "small.s2p"), 10)
    # A small table is written whole at the end of its file: that last write
    # fails too.
    for arguments in (["--csv", "big"], ["--csv", "small"], ["small"], ["small", "small"],
                      ["--limit", "SRF>1GHz", "small"]):
        with open("/dev/full", "w") as full:
            result = subprocess.run(program + arguments, cwd=scratch, stdout=full, stderr=subprocess.PIPE)
        err = result.stderr.decode()
        # The file named as in every other message of the run.
        named = "big.s2p" if "big" in arguments else "small.s2p"
        check(result.returncode == 1 and err == f"s2pz: {named}: cannot write standard output\n",
              f"{arguments} to /dev/full: exit {result.returncode}, {err!r}")
    # The progress line: on a terminal for a file over 50 MB and for more
    # than 100 files; never when standard error is not a terminal.
    code, shown = through_pty(program, ["big"], scratch)
    check(code == 0 and "\rs2pz: big.s2p 50 %" in shown and shown.endswith("\r"),
          f"the progress of a big file: {code} {shown[-200:]!r}")
    many = ["small"] * 101
    code, shown = through_pty(program, many, scratch)
    check(code == 0 and "s2pz: file 1 of 101, small.s2p" in shown and "file 101 of 101" in shown,
          f"the progress of 101 files: {code} {shown[-200:]!r}")
    code, shown = through_pty(program, many[:100], scratch)
    check(code == 0 and shown == "", f"100 files show no progress: {shown[-200:]!r}")
    # So does a comparison, file by file; its picture is written after.
    code, shown = through_pty(program, ["--compare", "cmp.svg", "small", "big"], scratch)
    check(code == 0 and "\rs2pz: big.s2p 50 %" in shown and shown.endswith("\r") and os.path.exists(
          os.path.join(scratch, "cmp.svg")), f"the progress of a comparison: {code} {shown[-200:]!r}")
    for arguments in (["big"], many, ["--compare", "cmp.svg", "small", "big"]):
        result = subprocess.run(program + arguments, cwd=scratch, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        check(result.returncode == 0 and result.stderr == b"", f"progress into a pipe: {result.stderr[-100:]!r}")


CHECKS = {"limits": check_limits, "table": check_table, "output": check_output}


def main():
    global ENCODING
    check_name, scratch = sys.argv[1], os.path.abspath(sys.argv[2])
    program = sys.argv[sys.argv.index("--") + 1:]
    if any(word.endswith("wine-run.sh") for word in program):
        ENCODING = "cp1252"
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    CHECKS[check_name](program, scratch)
    if FAILURES:
        print(f"{len(FAILURES)} failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
