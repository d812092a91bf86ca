#!/usr/bin/env python3
"""Independent computation of tailprobe rows for the samples of test_tailprobe.cpp.

Plain Python floats (IEEE doubles) and the algorithm written out afresh, with the
choices the command makes: the mean of a last block cut short is the mean of the
values it holds; a quantile position past the last mean takes the last mean; a
lookup off the table gives NaN; a level without block means is a NaN row. Only the
constant tables are shared with the C++ code: they are read from
stable/quantile_tables.inc, their one source. Prints the samples and expected rows as C++ initializers.

Usage: python3 tests/stable/tailprobe_oracle.py
"""
import math
import os
import random
import re

HERE = os.path.dirname(os.path.abspath(__file__))
def read_constants():
    """The grids and tables of stable/quantile_tables.inc, by its format:
    TP_GRID(name, n, values...) and TP_TABLE(name, rows, cols, row grid,
    column grid, values...), "//" comments; layout and spacing do not matter."""
    text = open(os.path.join(HERE, "..", "..", "stable", "quantile_tables.inc")).read()
    text = re.sub(r"//[^\n]*", " ", text)
    grids, tables = {}, {}
    for kind, args in re.findall(r"\b(TP_GRID|TP_TABLE)\s*\(([^)]*)\)", text):
        fields = [f.strip() for f in args.split(",")]
        if kind == "TP_GRID":
            name, n, values = fields[0], int(fields[1]), [float(v) for v in fields[2:]]
            assert len(values) == n, name
            grids[name] = values
        else:
            name, r, c = fields[0], int(fields[1]), int(fields[2])
            values = [float(v) for v in fields[5:]]
            assert len(values) == r * c, name
            assert len(grids[fields[3]]) == r and len(grids[fields[4]]) == c, name
            tables[name] = [values[i * c:(i + 1) * c] for i in range(r)]
    return grids, tables


GRIDS, TABLES = read_constants()


def grid(name):
    return GRIDS[name]


def table(name):
    return TABLES[name]


NU_A, NU_B = grid("nu_alpha_grid"), grid("nu_beta_grid")
A_G, B_G, SE_G = grid("alpha_grid"), grid("beta_grid"), grid("se_alpha_grid")
T = {n: table(n) for n in ["alpha", "beta", "scale", "location", "alpha_se", "beta_se",
                           "scale_se", "location_se"]}
NAN = float("nan")


def div(a, b):
    """IEEE division, which Python refuses for a zero divisor."""
    if b != 0:
        return a / b
    if a == 0 or math.isnan(a):
        return NAN
    return math.copysign(math.inf, a) * math.copysign(1.0, b)


def R(v):
    f = math.floor(v)
    return int(f if v - f < 0.5 else math.ceil(v))


def bilint(xg, yg, t, x, y):
    out = NAN
    for i in range(len(xg) - 1):
        if not (xg[i] <= x <= xg[i + 1]):
            continue
        for j in range(len(yg) - 1):
            if not (yg[j] <= y <= yg[j + 1]):
                continue
            tt = (x - xg[i]) / (xg[i + 1] - xg[i])
            u = (y - yg[j]) / (yg[j + 1] - yg[j])
            out = ((1 - tt) * (1 - u)) * t[i][j] + ((1 - u) * tt) * t[i + 1][j] \
                + (tt * u) * t[i + 1][j + 1] + (u * (1 - tt)) * t[i][j + 1]
    return out


def level(x, m):
    n = len(x)
    L = R(n / m)
    if L == 0:
        return [NAN] * 4, [NAN] * 4
    means = []
    for i in range(L):
        block = x[i * m:(i + 1) * m]
        s = 0.0
        for v in block:
            s += v
        means.append(s / len(block))
    means.sort()  # no NaN in these samples: a plain stable sort
    Q = n // m
    q95, q75, q50, q25, q05 = [means[min(R(Q * p), L - 1)] for p in (0.95, 0.75, 0.5, 0.25, 0.05)]
    nu_a = div(q95 - q05, q75 - q25)
    nu_b = div((q95 + q05) + q50 * -2, q95 - q05)
    a = 2.439 if nu_a < 2.439 else nu_a
    a = 25.0 if a > 25 else a
    b = abs(nu_b)
    alpha = bilint(NU_A, NU_B, T["alpha"], a, b)
    beta = bilint(NU_A, NU_B, T["beta"], a, b)
    if alpha == 2:
        beta = 0.0
    if beta > 1:
        beta = 1.0
    if nu_b < 0:
        beta = -beta
    ab = abs(beta)
    c = div(q75 - q25, bilint(A_G, B_G, T["scale"], alpha, ab))
    phi_z = bilint(A_G, B_G, T["location"], alpha, ab)
    if beta < 0:
        phi_z = -phi_z
    zeta = q50 + c * phi_z
    delta = zeta + (c * beta) * math.tan(alpha * math.pi * -0.5)
    if alpha > 1:
        s = 0.0
        for v in means:
            s += v
        delta = s / L
    r = math.pow(L, 0.5)
    se = [bilint(SE_G, B_G, T[k], alpha, ab) for k in ("alpha_se", "beta_se", "scale_se", "location_se")]
    return [alpha, beta, delta, c], [se[0] / r, se[1] / r, c * se[3] / r, c * se[2] / r]


def by_quantiles(v05, v25, v50, v75, v95, seed):
    """30 values whose order statistics 2, 8, 15, 23 and 29 are the five given."""
    ranks = [v05] * 3 + [v25] * 6 + [v50] * 7 + [v75] * 8 + [v95] * 6
    random.Random(seed).shuffle(ranks)
    return ranks


def cpp(v):
    if math.isnan(v):
        return "kNaN"
    return repr(v)


CASES = [
    ("light tails, 0..29 shuffled", random.Random(1).sample([float(k) for k in range(30)], 30), 2),
    ("beta limited (a = 4, b = 1)", by_quantiles(0, 0, 0, 1, 4, 2), 1),
    ("beta limited, mirrored", by_quantiles(-4, -1, 0, 0, 0, 3), 1),
    ("heavy tails, alpha < 1", by_quantiles(-1, 0, 0.2, 1, 10, 4), 1),
    ("nu_alpha above 25", by_quantiles(-30, 0, 0.1, 1, 30, 5), 1),
    ("q75 = q25: zero scale", by_quantiles(-5, 0, 0, 0, 3, 6), 1),
    ("41 Cauchy-like values, short last blocks", [math.tan(math.pi * (((k * 0.618034) % 1) - 0.5)) for k in range(1, 42)], 4),
]

if __name__ == "__main__":
    for name, x, K in CASES:
        print("    {\"%s\",\n     {%s},\n     {" % (name, ", ".join(repr(v) for v in x)))
        for m in range(1, K + 1):
            est, err = level(x, m)
            print("      {{%s},\n       {%s}}," % (", ".join(cpp(v) for v in est), ", ".join(cpp(v) for v in err)))
        print("     }},")
