#!/usr/bin/env python3
"""Turns the polygons of a TopoJSON object into outline records `state,ring,lon_east,lat`, the
layout windmap reads (examples/state_outlines.csv): one ring after another, each closed ring
listed once, its points in order (the first point is not repeated at the end).

Each arc (a piece of boundary that neighbouring polygons share) is simplified once, so shared
borders stay shared: points closer than TOLERANCE degrees to the line through the points kept
around them are dropped (Douglas-Peucker, the arc's ends kept). Coordinates are then rounded to
DECIMALS degrees; a ring left with fewer than 3 distinct points is dropped. Names with a comma are written without it.

How the committed files were made (npm fetches the packages into a scratch directory; nothing is
installed):

  cd "$(mktemp -d)" && npm pack world-atlas@2.0.2 us-atlas@3.0.1
  tar xzf world-atlas-2.0.2.tgz && mv package world && tar xzf us-atlas-3.0.1.tgz && mv package us
  python3 tools/topojson_to_csv.py world/countries-50m.json countries 2 0.01 > examples/world_outlines.csv
  python3 tools/topojson_to_csv.py us/states-10m.json states 3 0 > examples/us_states.csv
"""
import json
import sys


def decode_arcs(topo):
    """The arcs in degrees: quantized arcs are delta-encoded integers under the transform."""
    t = topo.get("transform")
    arcs = []
    for arc in topo["arcs"]:
        pts = []
        x = y = 0
        for p in arc:
            if t:
                x += p[0]
                y += p[1]
                pts.append((x * t["scale"][0] + t["translate"][0],
                            y * t["scale"][1] + t["translate"][1]))
            else:
                pts.append((p[0], p[1]))
        arcs.append(pts)
    return arcs


def ring_points(arcs, ring):
    """A ring from its arc indices (~i is arc i reversed); neighbouring arcs share an end."""
    pts = []
    for i in ring:
        a = arcs[i] if i >= 0 else arcs[~i][::-1]
        pts.extend(a if not pts else a[1:])
    if len(pts) > 1 and pts[0] == pts[-1]:
        pts.pop()
    return pts


def simplify(pts, tol):
    """Douglas-Peucker on an open chain, iterative; the ends are kept."""
    if len(pts) < 3 or tol <= 0:
        return pts
    keep = [False] * len(pts)
    keep[0] = keep[-1] = True
    stack = [(0, len(pts) - 1)]
    while stack:
        a, b = stack.pop()
        ax, ay = pts[a]
        bx, by = pts[b]
        dx, dy = bx - ax, by - ay
        n = (dx * dx + dy * dy) ** 0.5
        best, at = -1.0, -1
        for k in range(a + 1, b):
            px, py = pts[k]
            d = abs(dy * (px - ax) - dx * (py - ay)) / n if n > 0 else \
                ((px - ax) ** 2 + (py - ay) ** 2) ** 0.5
            if d > best:
                best, at = d, k
        if at >= 0 and best > tol:
            keep[at] = True
            stack.append((a, at))
            stack.append((at, b))
    return [p for p, k in zip(pts, keep) if k]


def main():
    path, name, decimals, tol = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    topo = json.load(open(path))
    arcs = [simplify(a, tol) for a in decode_arcs(topo)]
    out = sys.stdout
    out.write("state,ring,lon_east,lat\n")
    for g in topo["objects"][name]["geometries"]:
        label = str(g.get("properties", {}).get("name", g.get("id", ""))).replace(",", "")
        polys = [g["arcs"]] if g["type"] == "Polygon" else g.get("arcs", [])
        n = 0
        for poly in polys:
            for ring in poly:
                pts = ring_points(arcs, ring)
                rounded = []
                for x, y in pts:
                    p = (round(x, decimals), round(y, decimals))
                    if not rounded or rounded[-1] != p:
                        rounded.append(p)
                while len(rounded) > 1 and rounded[0] == rounded[-1]:
                    rounded.pop()
                if len(rounded) < 3:
                    continue
                n += 1
                for x, y in rounded:
                    out.write(f"{label},{n},{x:.{decimals}f},{y:.{decimals}f}\n")


if __name__ == "__main__":
    main()
