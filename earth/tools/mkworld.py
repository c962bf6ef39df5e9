#!/usr/bin/env python3
"""Builds the earth viewer's built-in data from public sources.

  1. The world map: the land polygons of Natural Earth (the TopoJSON file land-50m.json of
     the npm package world-atlas, public domain) rasterised to a land/water bitmap of
     1800 x 900 cells of 0.2 degree, row 0 at the south pole, column 0 at 180 degrees west,
     and packed in the viewer's run-length form.
  2. The sun tables: the equation of time (seconds, apparent minus mean solar time) and the
     sun's declination (millidegrees) at 00:00 UTC of each day 0 ... 366 of the year that
     starts on 1990-01-01, from the standard low-precision solar formulas (mean longitude,
     mean anomaly, equation of centre, nutation in longitude and obliquity).

Usage: mkworld.py LAND_50M_JSON OUTDIR
writes OUTDIR/worldmap.rle (binary) and OUTDIR/suntables.inc (C++ initialisers).

Python 3 only; no third-party modules.
"""

import json
import math
import struct
import sys

WIDTH = 1800
HEIGHT = 900
ROW_BITS = (WIDTH + 31) // 32 * 32  # 1824: rows padded to 4 bytes


def decode_topology(path):
    """Returns the rings (lists of (lon, lat)) of every polygon of the object "land"."""
    with open(path, encoding="utf-8") as f:
        topo = json.load(f)
    sx, sy = topo["transform"]["scale"]
    tx, ty = topo["transform"]["translate"]
    arcs = []
    for arc in topo["arcs"]:
        x = y = 0
        pts = []
        for dx, dy in arc:
            x += dx
            y += dy
            pts.append((x * sx + tx, y * sy + ty))
        arcs.append(pts)

    def ring(indexes):
        pts = []
        for i in indexes:
            a = arcs[i] if i >= 0 else list(reversed(arcs[~i]))
            # consecutive arcs share their end point
            pts.extend(a if not pts else a[1:])
        return pts

    rings = []

    def geometry(g):
        if g["type"] == "GeometryCollection":
            for h in g["geometries"]:
                geometry(h)
        elif g["type"] == "Polygon":
            rings.extend(ring(r) for r in g["arcs"])
        elif g["type"] == "MultiPolygon":
            for poly in g["arcs"]:
                rings.extend(ring(r) for r in poly)

    geometry(topo["objects"]["land"])
    return rings


def cell_lon(c):
    # Centre of the longitudes that the viewer's lookup, (lon + 180000) * 1799 / 360000,
    # sends to column c; the last column only takes 180 degrees itself.
    return min(-180.0 + (c + 0.5) * 360.0 / 1799.0, 179.95)


def cell_lat(r):
    return min(-90.0 + (r + 0.5) * 180.0 / 899.0, 89.95)


def unwrap(pts):
    """Makes a ring's longitudes continuous where it crosses the antimeridian. A ring that
    goes once round a pole (Antarctica's coast) is closed through that pole; others are
    kept as they are and may reach past +-180 degrees."""
    out = [pts[0]]
    shift = 0.0
    for k in range(1, len(pts)):
        dx = pts[k][0] - pts[k - 1][0]
        if dx > 180.0:
            shift -= 360.0
        elif dx < -180.0:
            shift += 360.0
        out.append((pts[k][0] + shift, pts[k][1]))
    if abs(shift) > 180.0:  # round a pole: go down (or up) to it and back
        pole = -90.5 if sum(p[1] for p in pts) < 0 else 90.5
        out.append((out[-1][0], pole))
        out.append((out[0][0], pole))
        out.append(out[0])
    return out


def rasterise(rings):
    """Even-odd fill at the cell centres: a list of HEIGHT rows of WIDTH 0/1 values. Each
    ring is also taken shifted by +-360 degrees, so parts past the antimeridian wrap."""
    lats = [cell_lat(r) for r in range(HEIGHT)]
    crossings = [[] for _ in range(HEIGHT)]
    step = 180.0 / 899.0
    for ring in rings:
        pts = unwrap(ring)
        n = len(pts)
        for k in range(n):
            x1, y1 = pts[k]
            x2, y2 = pts[(k + 1) % n]
            if y1 == y2:
                continue
            lo, hi = (y1, y2) if y1 < y2 else (y2, y1)
            r0 = max(0, int((lo + 90.0) / step - 0.5) - 1)
            r1 = min(HEIGHT - 1, int((hi + 90.0) / step + 0.5) + 1)
            for r in range(r0, r1 + 1):
                y = lats[r]
                if (y1 <= y) != (y2 <= y):
                    x = x1 + (y - y1) * (x2 - x1) / (y2 - y1)
                    crossings[r].extend((x - 360.0, x, x + 360.0))
    lons = [cell_lon(c) for c in range(WIDTH)]
    rows = []
    for r in range(HEIGHT):
        xs = sorted(crossings[r])
        row = [0] * WIDTH
        k = 0
        inside = 0
        for c in range(WIDTH):
            while k < len(xs) and xs[k] < lons[c]:
                inside ^= 1
                k += 1
            row[c] = inside
        rows.append(row)
    return rows


def pack(rows):
    """The run-length stream: each byte n <= 250 emits n bits of the current value, which
    then flips, except after 250 (a run continues); 0xFF ends the stream. The first value
    is 0. Rows are taken with their padding bits (water), row 0 first."""
    bits = []
    for row in rows:
        bits.extend(row)
        bits.extend([0] * (ROW_BITS - WIDTH))
    out = bytearray()
    value = 0
    i = 0
    n = len(bits)
    while i < n:
        j = i
        while j < n and bits[j] == value:
            j += 1
        run = j - i
        while run >= 250:
            out.append(250)
            run -= 250
        out.append(run)  # may be 0: flips to the other value
        value ^= 1
        i = j
    out.append(0xFF)
    return bytes(out)


def unpack(stream):
    bits = []
    value = 0
    for code in stream:
        if code > 250:
            break
        bits.extend([value] * code)
        if code != 250:
            value ^= 1
    return bits


# --- sun tables ------------------------------------------------------------------------

def sun(jd):
    """Declination (degrees) and equation of time (minutes, apparent minus mean) at the
    Julian day jd (UT; the difference to dynamical time is far below the tables' units)."""
    t = (jd - 2451545.0) / 36525.0
    l0 = (280.46646 + t * (36000.76983 + t * 0.0003032)) % 360.0
    m = 357.52911 + t * (35999.05029 - 0.0001537 * t)
    e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    mr = math.radians(m)
    c = (math.sin(mr) * (1.914602 - t * (0.004817 + 0.000014 * t))
         + math.sin(2 * mr) * (0.019993 - 0.000101 * t)
         + math.sin(3 * mr) * 0.000289)
    omega = math.radians(125.04 - 1934.136 * t)
    lam = math.radians(l0 + c - 0.00569 - 0.00478 * math.sin(omega))
    eps0 = 23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0
    eps = math.radians(eps0 + 0.00256 * math.cos(omega))
    decl = math.degrees(math.asin(math.sin(eps) * math.sin(lam)))
    y = math.tan(eps / 2) ** 2
    l0r = math.radians(l0)
    eot = (y * math.sin(2 * l0r) - 2 * e * math.sin(mr) + 4 * e * y * math.sin(mr) * math.cos(2 * l0r)
           - 0.5 * y * y * math.sin(4 * l0r) - 1.25 * e * e * math.sin(2 * mr))
    return decl, 4.0 * math.degrees(eot)


def sun_tables():
    jd0 = 2447892.5  # 1990-01-01 00:00 UTC
    eot, decl = [], []
    for day in range(367):
        d, e = sun(jd0 + day)
        eot.append(int(round(e * 60.0)))
        decl.append(int(round(d * 1000.0)))
    return eot, decl


def c_array(values, per_line=12):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join("%d" % v for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: mkworld.py LAND_50M_JSON OUTDIR")
    src, outdir = sys.argv[1], sys.argv[2]
    rows = rasterise(decode_topology(src))
    stream = pack(rows)
    bits = unpack(stream)
    assert len(bits) == HEIGHT * ROW_BITS, len(bits)
    with open(outdir + "/worldmap.rle", "wb") as f:
        f.write(struct.pack("<iii", WIDTH, HEIGHT, 1))
        f.write(stream)

    land = total = 0.0
    for r, row in enumerate(rows):
        w = math.cos(math.radians(cell_lat(r)))
        land += w * sum(row)
        total += w * WIDTH
    eot, decl = sun_tables()
    with open(outdir + "/suntables.inc", "w", encoding="ascii") as f:
        f.write("// Generated by earth/tools/mkworld.py: do not edit.\n")
        f.write("// Sun at 00:00 UTC of days 0 ... 366 from 1990-01-01.\n")
        f.write("// Equation of time, seconds (apparent minus mean solar time):\n")
        f.write("static const SHORT kEquationOfTime[367] = {\n%s\n};\n" % c_array(eot))
        f.write("// Declination, millidegrees:\n")
        f.write("static const SHORT kDeclination[367] = {\n%s\n};\n" % c_array(decl))
    print("map: %d stream bytes, land %.2f %% of the sphere" % (len(stream), 100.0 * land / total))
    print("equation of time: day 0 %d, min %d, max %d" % (eot[0], min(eot), max(eot)))
    print("declination: day 0 %d, min %d, max %d" % (decl[0], min(decl), max(decl)))


if __name__ == "__main__":
    main()
