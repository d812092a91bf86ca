#!/usr/bin/env python3
"""Peer baseline for bench_tailprobe: the same job in numpy and scipy.

For each level m = 1 .. 10: numpy block means of the complete blocks, then
scipy.stats.levy_stable's quantile fit (McCulloch's method) on them. The sample
is n standard normal values.

Usage: python3 scipy_tailprobe.py [n ...] (default 1000000 10000000)
"""
import sys
import time

import numpy as np
from scipy.stats import levy_stable


def tailprobe_peer(x, levels):
    rows = []
    for m in range(1, levels + 1):
        q = len(x) // m
        means = x[: q * m].reshape(q, m).mean(axis=1)
        rows.append(levy_stable._fitstart(means))
    return rows


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [1000000, 10000000]
    rng = np.random.default_rng(42)
    for n in sizes:
        x = rng.standard_normal(n)
        times = []
        for _ in range(3):
            start = time.perf_counter()
            tailprobe_peer(x, 10)
            times.append(time.perf_counter() - start)
        print(f"numpy block means + scipy quantile fit, 10 levels, n = {n}: "
              f"best {min(times) * 1000:.0f} ms, median {sorted(times)[1] * 1000:.0f} ms")


if __name__ == "__main__":
    main()
