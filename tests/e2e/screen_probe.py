#!/usr/bin/env python3
"""Reads colours off a screenshot saved as raw 8-bit RGB (import -depth 8 rgb:FILE).

screen_probe.py FILE WIDTH HEIGHT centre X Y
    The colour at X,Y as "R G B" when the 9x9 block around it is one colour (each channel
    within 2), else "mixed": something other than a flat patch is there.
screen_probe.py FILE WIDTH HEIGHT patches X0 Y0 X1 Y1
    One line "R G B" for each red patch (red above green and blue by more than 60) of at
    least 1000 pixels inside the rectangle, in reading order: the colour at its centre.
"""
import sys


def main():
    path, width, height, mode = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    data = open(path, 'rb').read()
    if len(data) != width * height * 3:
        sys.exit(f'screen_probe: {path} is not {width}x{height} RGB')

    def pixel(x, y):
        i = (y * width + x) * 3
        return data[i], data[i + 1], data[i + 2]

    def block(x, y, radius):
        return [pixel(min(max(x + dx, 0), width - 1), min(max(y + dy, 0), height - 1))
                for dy in range(-radius, radius + 1) for dx in range(-radius, radius + 1)]

    if mode == 'centre':
        x, y = int(sys.argv[5]), int(sys.argv[6])
        colours = block(x, y, 4)
        flat = all(max(c[k] for c in colours) - min(c[k] for c in colours) <= 2 for k in range(3))
        print('%d %d %d' % pixel(x, y) if flat else 'mixed')
        return

    x0, y0, x1, y1 = (int(v) for v in sys.argv[5:9])
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, width), min(y1, height)

    def red(x, y):
        r, g, b = pixel(x, y)
        return r - max(g, b) > 60

    seen = set()
    found = []
    for y in range(y0, y1):
        for x in range(x0, x1):
            if (x, y) in seen or not red(x, y):
                continue
            seen.add((x, y))
            todo, area, left, top, right, bottom = [(x, y)], 0, x, y, x, y
            while todo:
                px, py = todo.pop()
                area += 1
                left, top, right, bottom = min(left, px), min(top, py), max(right, px), max(bottom, py)
                for nx, ny in ((px + 1, py), (px - 1, py), (px, py + 1), (px, py - 1)):
                    if x0 <= nx < x1 and y0 <= ny < y1 and (nx, ny) not in seen and red(nx, ny):
                        seen.add((nx, ny))
                        todo.append((nx, ny))
            if area >= 1000:
                found.append((top, left, pixel((left + right) // 2, (top + bottom) // 2)))
    # Reading order: rows of patches whose tops are close count as one row.
    found.sort(key=lambda f: (f[0] // 32, f[1]))
    for _, _, colour in found:
        print('%d %d %d' % colour)


main()
