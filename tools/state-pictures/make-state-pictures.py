#!/usr/bin/env python3
"""Draws the five state pictures of the connection control screen.

Run from the repository root: python3 tools/state-pictures/make-state-pictures.py
It writes resources/{greenDot,redDot,yellowDot,QuestionMark,noControl}.png
(96 x 96, RGBA). Plain Python only (zlib), so it runs anywhere; every shape
is drawn from its distance function with a one-pixel soft edge.
"""
import math
import os
import struct
import zlib

SIZE = 96
C = SIZE / 2.0


def png(path, pixels):
    raw = b"".join(b"\0" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                + chunk(b"IEND", b""))


def coverage(distance):
    """Inside for negative distances, with a soft one-pixel edge."""
    return max(0.0, min(1.0, 0.5 - distance))


def over(dst, colour, alpha):
    r, g, b = colour
    da = dst[3] / 255.0
    oa = alpha + da * (1 - alpha)
    if oa <= 0:
        return [0, 0, 0, 0]
    mix = [(c * alpha + d * da * (1 - alpha)) / oa for c, d in zip((r, g, b), dst[:3])]
    return [int(round(v)) for v in mix] + [int(round(oa * 255))]


def circle(x, y, radius, cx=C, cy=C):
    return math.hypot(x - cx, y - cy) - radius


def segment(x, y, ax, ay, bx, by, half_width):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - half_width


def arc(x, y, cx, cy, radius, half_width, start_deg, end_deg):
    """A stroke along the circle from start to end (degrees, clockwise on screen)."""
    angle = math.degrees(math.atan2(y - cy, x - cx)) % 360
    span = (end_deg - start_deg) % 360
    if (angle - start_deg) % 360 <= span:
        return abs(math.hypot(x - cx, y - cy) - radius) - half_width
    ends = []
    for deg in (start_deg, end_deg):
        ex = cx + radius * math.cos(math.radians(deg))
        ey = cy + radius * math.sin(math.radians(deg))
        ends.append(math.hypot(x - ex, y - ey) - half_width)
    return min(ends)


def draw(layers):
    rows = []
    for j in range(SIZE):
        row = []
        for i in range(SIZE):
            x, y = i + 0.5, j + 0.5
            pixel = [0, 0, 0, 0]
            for colour, shape in layers:
                a = coverage(shape(x, y))
                if a > 0:
                    pixel = over(pixel, colour, a)
            row.extend(pixel)
        rows.append(row)
    return rows


def dot(fill, rim):
    return [
        (rim, lambda x, y: circle(x, y, 40)),
        (fill, lambda x, y: circle(x, y, 36)),
        ((255, 255, 255), lambda x, y: circle(x, y, 9, C - 12, C - 14) + 4),
    ]


def question_mark():
    white = (255, 255, 255)
    return [
        ((70, 90, 120), lambda x, y: circle(x, y, 40)),
        ((110, 135, 170), lambda x, y: circle(x, y, 36)),
        (white, lambda x, y: arc(x, y, C, C - 12, 13, 5, 180, 90)),
        (white, lambda x, y: segment(x, y, C, C + 1, C, C + 10, 5)),
        (white, lambda x, y: circle(x, y, 5.5, C, C + 24)),
    ]


def no_control():
    return [
        ((90, 90, 90), lambda x, y: circle(x, y, 40)),
        ((200, 200, 200), lambda x, y: circle(x, y, 36)),
        ((190, 30, 30), lambda x, y: abs(circle(x, y, 28)) - 5),
        ((190, 30, 30), lambda x, y: segment(x, y, C - 19, C - 19, C + 19, C + 19, 5)),
    ]


def main():
    out = "resources"
    pictures = {
        "greenDot.png": dot((40, 180, 60), (20, 110, 35)),
        "redDot.png": dot((215, 45, 40), (140, 20, 20)),
        "yellowDot.png": dot((240, 200, 40), (160, 125, 10)),
        "QuestionMark.png": question_mark(),
        "noControl.png": no_control(),
    }
    for name, layers in pictures.items():
        png(os.path.join(out, name), draw(layers))
        print("wrote", os.path.join(out, name))


if __name__ == "__main__":
    main()
