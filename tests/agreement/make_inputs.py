#!/usr/bin/env python3
"""Writes the inputs on which every build of the converter must agree.

Polar files exercise the extended sine, cosine and power of ten over wide
ranges: angles of many turns and beyond 2^63 radians, magnitudes and
decibels from tiny to huge, and lines whose series formula cancels, where
the last bit of a sine shows in the ninth digit. The files are
deterministic; run this script in its folder to write them again.
"""
import random


def polar_lines(rng, count, magnitude):
    lines = ["1 0.91 -343.2 0.66 35 0.66 35 0.64 12.5"]
    frequency = 1
    while len(lines) < count:
        frequency += 1
        values = []
        for _ in range(4):
            pick = rng.random()
            if pick < 0.8:
                angle = rng.uniform(-720, 720)
            elif pick < 0.95:
                angle = rng.uniform(-1e7, 1e7)
            else:
                angle = rng.choice([1e20, -3.5e25, 5.3e21, 1e300]) * rng.uniform(0.5, 1)
            values += [magnitude(rng), angle]
        lines.append(" ".join([str(frequency)] + ["%.12g" % v for v in values]))
    return lines


def write(name, option_line, lines):
    with open(name, "w", newline="\n") as out:
        out.write(option_line + "\n")
        out.write("\n".join(lines) + "\n")


def main():
    rng = random.Random(20261222)
    write("angles_ma.s2p", "# MHz S MA R 50",
          polar_lines(rng, 1500, lambda r: r.choice([r.uniform(0, 1.2), r.uniform(0, 1e-3), r.uniform(1, 1e6)])))
    write("decibels_db.s2p", "# GHz S DB R 50",
          polar_lines(rng, 1500, lambda r: r.choice([r.uniform(-80, 3), r.uniform(-400, 400), r.uniform(-1, 1)])))


if __name__ == "__main__":
    main()
