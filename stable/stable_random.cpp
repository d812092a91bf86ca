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
    return std::sin(G) / std::pow(std::cos(U), 1.0 / alpha) *
           std::pow(std::cos(U - G) / W, (1.0 - alpha) / alpha);
}
