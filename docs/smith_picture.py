#!/usr/bin/env python3
"""Draws the README's picture: a Smith chart with S11 of a two-port file and
the reflection of its series impedance from the converted one-port file.

    docs/smith_picture.py TWO_PORT.s2p ONE_PORT.s1p PICTURE.svg

Both files must be in RI format. The chart is plain SVG, written with fixed
precision, so the same files always give the same picture."""
import sys

SIZE = 360
RADIUS = 160
CENTRE = SIZE / 2


def data_lines(path):
    """The number rows of a Touchstone file: no comments, no option line."""
    with open(path, encoding="ascii") as text:
        for line in text:
            line = line.split("!", 1)[0].strip()
            if line and not line.startswith("#"):
                yield [float(field) for field in line.split()]


def point(gamma):
    x = CENTRE + RADIUS * gamma.real
    y = CENTRE - RADIUS * gamma.imag
    return f"{x:.2f},{y:.2f}"


def trace(gammas, colour, dash=""):
    dashing = f' stroke-dasharray="{dash}"' if dash else ""
    points = " ".join(point(g) for g in gammas)
    return f'<polyline fill="none" stroke="{colour}" stroke-width="2.5"{dashing} points="{points}"/>'


def grid():
    """Circles of constant resistance and arcs of constant reactance."""
    parts = [f'<circle cx="{CENTRE}" cy="{CENTRE}" r="{RADIUS}" fill="white" stroke="#999"/>',
             f'<line x1="{CENTRE - RADIUS}" y1="{CENTRE}" x2="{CENTRE + RADIUS}" y2="{CENTRE}" stroke="#ccc"/>']
    for r in (0.2, 0.5, 1, 2, 5):
        cx = CENTRE + RADIUS * r / (1 + r)
        parts.append(f'<circle cx="{cx:.2f}" cy="{CENTRE}" r="{RADIUS / (1 + r):.2f}" fill="none" stroke="#ccc"/>')
    for x in (0.2, 0.5, 1, 2, 5):
        for sign in (1, -1):
            # The arc of reactance x inside the unit circle: from the rim
            # point of that reactance to the open circuit at the right.
            z = complex(0, sign * x)
            rim = (z - 1) / (z + 1)
            sweep = 0 if sign > 0 else 1
            parts.append(f'<path d="M {point(rim)} A {RADIUS / x:.2f} {RADIUS / x:.2f} 0 0 {sweep} '
                         f'{CENTRE + RADIUS:.2f},{CENTRE}" fill="none" stroke="#ccc"/>')
    return parts


def main(two_port, one_port, picture):
    s11 = [complex(row[1], row[2]) for row in data_lines(two_port)]
    gamma = [complex(row[1], row[2]) for row in data_lines(one_port)]
    legend_y = SIZE + 18
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE + 48}" '
             f'viewBox="0 0 {SIZE} {SIZE + 48}" font-family="sans-serif" font-size="13">',
             f'<rect width="{SIZE}" height="{SIZE + 48}" fill="white"/>']
    parts += grid()
    parts.append(trace(s11, "#888", "6 4"))
    parts.append(trace(gamma, "#1f5fbf"))
    parts.append(f'<line x1="20" y1="{legend_y}" x2="50" y2="{legend_y}" stroke="#888" stroke-width="2.5" '
                 f'stroke-dasharray="6 4"/><text x="56" y="{legend_y + 4}">S11 of the two-port (.s2p)</text>')
    parts.append(f'<line x1="20" y1="{legend_y + 20}" x2="50" y2="{legend_y + 20}" stroke="#1f5fbf" '
                 f'stroke-width="2.5"/><text x="56" y="{legend_y + 24}">series impedance 5 ohm + 8 nH (.s1p)</text>')
    parts.append("</svg>")
    with open(picture, "w", encoding="ascii", newline="\n") as out:
        out.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
