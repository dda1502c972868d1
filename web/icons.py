#!/usr/bin/python3
"""Draws the page's icons: a ringed planet on deep space, in the game's colours, as PNG files
written with nothing but the standard library.

Usage: icons.py OUT_DIR   writes icon-192.png, icon-512.png, icon-maskable-512.png, icon-32.png
and favicon.ico (the 32 px picture inside an ICO header) into OUT_DIR.

The maskable icon keeps the planet and its ring inside the middle 80 % circle a launcher may cut
it to; the plain icons are rounded squares with a clear corner."""

import math
import os
import struct
import sys
import zlib

SPACE_TOP = (0x0B, 0x10, 0x20)
SPACE_BOTTOM = (0x12, 0x1A, 0x33)
PLANET_LIGHT = (0x3F, 0xC1, 0xFF)
PLANET_DARK = (0x1B, 0x3D, 0x9C)
RING = (0xE5, 0x94, 0x2A)
STARS = [(0.18, 0.22, 0.012), (0.80, 0.16, 0.009), (0.86, 0.74, 0.011), (0.14, 0.80, 0.008),
         (0.62, 0.09, 0.007), (0.30, 0.90, 0.007)]
SAMPLES = 3  # per side of a pixel: 9 samples smooth the edges


def mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def ring_distance(x, y, scale):
    """How far (x, y) is from the ring's ellipse centre line, in units of the ring's half width;
    and whether the point lies on the ring's far half (behind the planet)."""
    tilt = -0.35
    c, s = math.cos(tilt), math.sin(tilt)
    u, v = x * c - y * s, x * s + y * c
    a, b = 0.43 * scale, 0.12 * scale
    r = math.hypot(u / a, v / b)
    return abs(r - 1.0) / 0.10, v < 0


def colour_at(x, y, scale, masked):
    """The colour at a point of the unit square (0..1 each way), as (r, g, b, alpha)."""
    px, py = x - 0.5, y - 0.5
    if not masked:
        # A rounded square, corner radius 22 % of the side.
        q = 0.5 - 0.22
        dx, dy = max(abs(px) - q, 0.0), max(abs(py) - q, 0.0)
        if math.hypot(dx, dy) > 0.22:
            return (0, 0, 0, 0)
    col = mix(SPACE_TOP, SPACE_BOTTOM, y)
    for sx, sy, sr in STARS:
        d = math.hypot(x - sx, y - sy)
        if d < sr * 2.5:
            col = mix(col, (0xEA, 0xF0, 0xFF), 1.0 - d / (sr * 2.5))
    radius = 0.26 * scale
    ring, behind = ring_distance(px, py, scale)
    d = math.hypot(px, py)
    if ring < 1.0 and behind:
        col = mix(col, RING, 0.85 * (1.0 - ring * ring))
    if d < radius:
        # Lit from the upper left: a sphere's shade and a few bands across it.
        nx, ny = px / radius, py / radius
        nz = math.sqrt(max(0.0, 1.0 - nx * nx - ny * ny))
        light = max(0.0, -0.55 * nx - 0.55 * ny + 0.63 * nz)
        base = mix(PLANET_DARK, PLANET_LIGHT, light)
        band = 0.5 + 0.5 * math.sin((ny * 1.0 + nx * 0.25) * 9.0)
        col = mix(base, mix(base, (0xEA, 0xF0, 0xFF), 0.35), band * 0.35 * light)
    if ring < 1.0 and not behind:
        col = mix(col, RING, 0.95 * (1.0 - ring * ring))
    return col + (255,)


def draw(size, masked):
    scale = 0.80 if masked else 1.0  # the maskable icon's safe circle
    rows = []
    n = SAMPLES
    for j in range(size):
        row = bytearray([0])  # PNG filter: none
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(n):
                for si in range(n):
                    r, g, b, a = colour_at((i + (si + 0.5) / n) / size, (j + (sj + 0.5) / n) / size, scale, masked)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            alpha = acc[3] / (n * n)
            if acc[3] > 0:
                row += bytes(int(round(c / acc[3])) for c in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(round(alpha)))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(w, h, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(png_bytes, size):
    """An ICO file holding one PNG picture (every browser reads that form)."""
    header = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png_bytes), 6 + 16)
    return header + entry + png_bytes


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    small = draw(32, False)
    files = {
        "icon-192.png": draw(192, False),
        "icon-512.png": draw(512, False),
        "icon-maskable-512.png": draw(512, True),
        "icon-32.png": small,
        "favicon.ico": ico(small, 32),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
