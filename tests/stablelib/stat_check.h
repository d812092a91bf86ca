// Shared statistics for the generator tests: the Kolmogorov-Smirnov distance of a
// sample from a continuous law, and the empirical characteristic function.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace statcheck {

// Fixed-seed tests still use thresholds that a correct generator passes for almost
// every seed, so a change of seed or libm cannot make them flaky:
// - KS: P(sqrt(n) D > x) ~ 2 exp(-2 x^2); x = 2.69 gives about 1e-6.
// - ecf: each part is a mean of n terms of variance at most 1, so its standard
//   deviation is at most 1/sqrt(n); 5.5 of those give less than 1e-7 per part.
inline constexpr double ks_limit = 2.69;
inline constexpr double ecf_sigmas = 5.5;

inline double ks_distance(std::vector<double> x, const std::function<double(double)>& cdf) {
    std::sort(x.begin(), x.end());
    const double n = static_cast<double>(x.size());
    double d = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = cdf(x[i]);
        d = std::max({d, (i + 1) / n - f, f - i / n});
    }
    return d;
}

inline bool ks_accepts(const std::vector<double>& x, const std::function<double(double)>& cdf) {
    return std::sqrt(static_cast<double>(x.size())) * ks_distance(x, cdf) < ks_limit;
}

inline std::complex<double> ecf(const std::vector<double>& x, double t) {
    double c = 0.0, s = 0.0;
    for (double v : x) {
        c += std::cos(t * v);
        s += std::sin(t * v);
    }
    return {c / x.size(), s / x.size()};
}

inline double ecf_tolerance(std::size_t n) { return ecf_sigmas / std::sqrt(static_cast<double>(n)); }

}  // namespace statcheck
