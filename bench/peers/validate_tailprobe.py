#!/usr/bin/env python3
"""tailprobe level 1 against scipy's quantile estimator on the same samples.

For every cell of a grid of (alpha, beta), REPS samples of N values are drawn
from the stable law S1(alpha, beta, scale 1, location 0) by scipy
(levy_stable.rvs, S1 parameterization, fixed seed). Each sample goes through
our tailprobe (level 1, in octave-cli) and through scipy's implementation of
the same quantile method (levy_stable._fitstart). Printed per cell and
parameter:
  bias, rmse      mean error and root mean square error of our estimate
                  (scipy's: the same two for scipy's estimate)
  sd              the standard deviation of our estimates over the replications
  iqr             their interquartile range / 1.349, which is the standard
                  deviation for normal estimates and a finite measure of
                  spread where the variance is not (the sample mean of a law
                  with alpha < 2, tailprobe's location for alpha > 1)
  se              the median of the standard errors tailprobe tabulates
  sd/se, iqr/se   above 1: the tabulated standard error understates the spread
A second table follows the location for alpha > 1 across sample sizes: its sd
grows relative to the tabulated se as N grows, since the sample mean of a
stable law with alpha < 2 spreads like N^(1/alpha - 1), not N^(-1/2). scipy's
location there is the quantile estimate, whose spread the table describes.

Run (about a minute; Debian's python3 has numpy and scipy; make bench runs it):
  /usr/bin/python3 bench/peers/validate_tailprobe.py [MEX_DIR] [REPS] [N]
MEX_DIR defaults to build/release/mex, REPS to 200, N to 10000.
"""
import math
import os
import subprocess
import sys
import tempfile

import numpy as np
from scipy.stats import levy_stable

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ALPHAS = [0.5, 0.8, 1.0, 1.3, 1.5, 1.7, 1.9, 2.0]
BETAS = [0.0, 0.5, 1.0]
NAMES = ["alpha", "beta", "location", "scale"]
NONE = float("nan")


def tailprobe_level1(mex, samples, work):
    """Our estimates and standard errors, one row per sample (REPS x 8)."""
    reps, n = samples.shape
    src = os.path.join(work, "samples.bin")
    dst = os.path.join(work, "rows.bin")
    samples.astype("<f8").tofile(src)  # column-major in Octave: one sample per column
    code = (
        f"addpath('{mex}'); fid = fopen('{src}', 'r'); X = fread(fid, [{n} {reps}], 'double'); fclose(fid);"
        f"R = zeros({reps}, 8); for r = 1:{reps}, [e, s] = tailprobe(1, X(:, r)); R(r, :) = [e s]; end;"
        f"fid = fopen('{dst}', 'w'); fwrite(fid, R', 'double'); fclose(fid);"
    )
    subprocess.run(["octave-cli", "--no-history", "--no-init-file", "--no-window-system", "--quiet",
                    "--eval", code], check=True)
    return np.fromfile(dst, dtype="<f8").reshape(reps, 8)


def scipy_rows(samples):
    return np.array([levy_stable._fitstart(s) for s in samples])


def draw(alpha, beta, reps, n, seed):
    rng = np.random.default_rng(seed)
    return levy_stable.rvs(alpha, beta, size=(reps, n), random_state=rng)


def iqr_sd(v):
    q75, q25 = np.percentile(v, [75, 25])
    return (q75 - q25) / 1.349


def ratio(a, b):
    return a / b if b > 0 else NONE


def fmt(v, width=9):
    if not math.isfinite(v):
        return f"{'nan' if math.isnan(v) else 'inf':>{width}}"
    a = abs(v)
    if a != 0 and (a >= 1e5 or a < 1e-3):
        return f"{v:>{width}.2e}"
    return f"{v:>{width}.4f}"


def main():
    mex = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "release", "mex"))
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 10000
    levy_stable.parameterization = "S1"
    print(f"tailprobe(1, x) and scipy levy_stable._fitstart on the same {reps} samples of {n} "
          f"values per cell, drawn by levy_stable.rvs (S1, scale 1, location 0)")
    print("sd: spread of our estimates; se: median tabulated standard error; "
          "sd/se > 1: se understates the spread")
    head = (f"{'alpha':>5} {'beta':>4}  {'param':<8} {'mean':>9} {'bias':>9} {'rmse':>9} {'sd':>9} "
            f"{'iqr':>9} {'se':>9} {'sd/se':>7} {'iqr/se':>7}  {'scipy bias':>10} {'scipy rmse':>10}")
    with tempfile.TemporaryDirectory() as work:
        print(head)
        for ia, alpha in enumerate(ALPHAS):
            for ib, beta in enumerate(BETAS):
                x = draw(alpha, beta, reps, n, 1000 + 10 * ia + ib)
                ours = tailprobe_level1(mex, x, work)
                peer = scipy_rows(x)
                truth = [alpha, beta, 0.0, 1.0]
                # scipy returns (alpha, beta, location, scale): the columns of our EST.
                for k, name in enumerate(NAMES):
                    est, se, ref = ours[:, k], ours[:, 4 + k], peer[:, k]
                    err, perr = est - truth[k], ref - truth[k]
                    sd, iq = est.std(ddof=1), iqr_sd(est)
                    med_se = float(np.median(se))
                    print(f"{alpha:5.1f} {beta:4.1f}  {name:<8} {fmt(est.mean())} {fmt(err.mean())} "
                          f"{fmt(math.sqrt(np.mean(err ** 2)))} {fmt(sd)} {fmt(iq)} {fmt(med_se)} "
                          f"{fmt(ratio(sd, med_se), 7)} {fmt(ratio(iq, med_se), 7)}  "
                          f"{fmt(perr.mean(), 10)} {fmt(math.sqrt(np.mean(perr ** 2)), 10)}")
                # Where the beta standard error comes from the blend with the
                # alpha = 2 row: the share of samples with an estimated alpha
                # from 1.75 up.
                high = np.mean(ours[:, 0] >= 1.75)
                if high > 0:
                    print(f"{'':12}share with estimated alpha >= 1.75: {high:.2f}; "
                          f"mean se(beta) {fmt(ours[:, 5].mean()).strip()}")
            print()

        print("location for alpha > 1 (the sample mean) across sample sizes, beta 0 and 0.5")
        print(f"{'alpha':>5} {'beta':>4} {'n':>7}  {'sd':>9} {'iqr':>9} {'se':>9} {'sd/se':>7} {'iqr/se':>7}"
              f"  {'scipy iqr':>9}")
        for alpha in [1.3, 1.7]:
            for beta in [0.0, 0.5]:
                for size in [1000, 10000, 100000]:
                    x = draw(alpha, beta, reps, size, int(alpha * 100) + int(beta * 10) + size)
                    ours = tailprobe_level1(mex, x, work)
                    peer = scipy_rows(x)
                    loc = ours[:, 2]
                    sd, iq, se = loc.std(ddof=1), iqr_sd(loc), float(np.median(ours[:, 6]))
                    print(f"{alpha:5.1f} {beta:4.1f} {size:7d}  {fmt(sd)} {fmt(iq)} {fmt(se)} "
                          f"{fmt(ratio(sd, se), 7)} {fmt(ratio(iq, se), 7)}  {fmt(iqr_sd(peer[:, 2]))}")


if __name__ == "__main__":
    main()
