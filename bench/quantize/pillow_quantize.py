#!/usr/bin/env python3
"""Peer baseline: Pillow's median-cut quantize on the benchmark's synthetic photo.

Usage: bench_quantize --dump-image=photo.rgb
       python3 pillow_quantize.py photo.rgb [repeats]
(Needs Pillow; the image is 4000x3000 raw RGB.)
"""
import sys
import time

from PIL import Image

WIDTH, HEIGHT = 4000, 3000


def main():
    path = sys.argv[1]
    repeats = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    with open(path, "rb") as f:
        raw = f.read()
    image = Image.frombytes("RGB", (WIDTH, HEIGHT), raw)
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        out = image.quantize(256, method=Image.Quantize.MEDIANCUT)
        times.append(time.perf_counter() - start)
    colours = len(out.getcolors(256) or [])
    print(f"pillow median cut: best {min(times) * 1000:.0f} ms, "
          f"median {sorted(times)[len(times) // 2] * 1000:.0f} ms over {repeats}, "
          f"{colours} colours")


if __name__ == "__main__":
    main()
