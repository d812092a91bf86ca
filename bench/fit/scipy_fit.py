#!/usr/bin/python3
"""scipy's maximum-likelihood fit of a stable law, and log-likelihoods under
scipy's density.

  scipy_fit.py SAMPLE            times levy_stable.fit once (S1, scipy's
                                 default parameterization and optimizer) and
                                 prints "fit/ml/<n>/scipy<TAB>seconds" and
                                 "fit300 scipy alpha beta loc scale"
  scipy_fit.py --loglik SAMPLE   reads lines "label alpha beta loc scale" and
                                 prints "label logL" under scipy's density
SAMPLE holds one value per line.
"""
import sys
import time

import numpy as np
from scipy.stats import levy_stable


def main():
    if sys.argv[1] == "--loglik":
        x = np.loadtxt(sys.argv[2])
        for line in sys.stdin:
            f = line.split()
            if len(f) != 5:
                continue
            a, b, loc, scale = map(float, f[1:])
            print(f[0], f"{np.sum(levy_stable.logpdf(x, a, b, loc=loc, scale=scale)):.10f}")
        return
    x = np.loadtxt(sys.argv[1])
    t0 = time.perf_counter()
    p = levy_stable.fit(x)
    dt = time.perf_counter() - t0
    print(f"fit/ml/{len(x)}/scipy\t{dt:.6f}")
    print("fit300 scipy " + " ".join(f"{v:.10g}" for v in p), flush=True)


if __name__ == "__main__":
    main()
