#include "stable/stable_random.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace {
constexpr double pi = std::numbers::pi;
}

double stable_uniform() { return (drand48() - 0.5) * pi; }

// 1 - r is at least 2^-48 since drand48 returns multiples of 2^-48 below 1.
double stable_expo() { return -std::log(1.0 - drand48()); }

double stable_s(double alpha, double beta) {
    // Two statements: U must come from the earlier generator value.
    const double U = stable_uniform();
    const double W = stable_expo();

    if (alpha == 2.0) return 2.0 * std::sqrt(W) * std::sin(U);

    if (alpha == 1.0) {
        const double A = pi / 2 + beta * U;
        // With beta = 0 the logarithm's term is zero whatever its value; dropping
        // it keeps a generator value of exactly 0 (W = 0, ln = -inf) from turning
        // the Cauchy variate into 0 * -inf = NaN. Otherwise the value is unchanged.
        if (beta == 0.0) return (2 / pi) * (A * std::tan(U));
        return (2 / pi) * (A * std::tan(U) - beta * std::log((pi / 2) * W * std::cos(U) / A));
    }

    // beta = 0 gives Phi0 = -0, so this is also the symmetric formula with Phi0 = 0.
    const double K = 1.0 - std::fabs(1.0 - alpha);
    const double Phi0 = -(pi / 2) * beta * K / alpha;
    const double G = alpha * (U - Phi0);
    const double sinG = std::sin(G);
    const double X = sinG / std::pow(std::cos(U), 1.0 / alpha) *
                     std::pow(std::cos(U - G) / W, (1.0 - alpha) / alpha);
    if ((std::isfinite(X) && X != 0.0) || sinG == 0.0) return X;
    // For small alpha (below about 0.01) the exponents 1/alpha and (1-alpha)/alpha
    // are large enough for a factor to overflow or underflow although the product
    // is in range, or for the product to be 0 * inf = NaN. The same product in
    // logarithms then gives the value, or an infinity or 0 of the right sign where
    // the variate truly lies beyond the doubles. Ordinary values never come here.
    const double log_abs = std::log(std::fabs(sinG)) - std::log(std::cos(U)) / alpha +
                           (1.0 - alpha) / alpha * std::log(std::cos(U - G) / W);
    return std::copysign(std::exp(log_abs), sinG);
}
