#include "stable/stable_spectral.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double pi = std::numbers::pi;

// t = r[n - k + 1] and R = r[n - k] lie in 0..n exactly when 1 <= k <= n.
bool k_in_range(int32_t n, int32_t k) { return k >= 1 && k <= n; }

// N(theta): points with angle <= theta (the angle first, the modulus only then)
// and modulus >= t.
int32_t count_above(const double* x, const double* y, int32_t n, double theta, double t) {
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (stable_arg(x, y, i) <= theta && stable_modu(x, y, i) >= t) ++count;
    }
    return count;
}

// Angle j of the covariation sum's 101 equal arcs; 2pi exactly for j = 101.
double arc_end(int32_t j) { return (2 * j * pi) / 101; }

// The covariation sum's weight at angle th: cos th times the signed power
// sin(th)^<p - 1>.
double cov_weight(double th, double p) {
    const double sn = std::sin(th);
    const double s = sn < 0.0 ? -1.0 : 1.0;
    return std::cos(th) * s * std::pow(std::fabs(sn), p - 1);
}

}  // namespace

double stable_modu(const double* x, const double* y, int32_t i) {
    const double s = x[i] * x[i] + y[i] * y[i];
    // The plain formula wherever the sum of squares is an ordinary number. Where
    // it overflows (coordinates beyond about 1e154) or underflows (below about
    // 1e-154) it would give +inf or a modulus off by a large factor, and the angle
    // built from it would be wrong (pi/2 for (1e200, 0)); there the scaled form
    // takes over. hypot is exact on the axes and keeps NaN and inf as they are.
    if (std::isnormal(s)) return std::sqrt(s);
    return std::hypot(x[i], y[i]);
}

double stable_arg(const double* x, const double* y, int32_t i) {
    const double c = x[i] / stable_modu(x, y, i);
    // -0 >= 0 holds, so (1, -0) has angle 0.
    if (y[i] >= 0.0) return std::acos(c);
    return 2 * pi - std::acos(c);
}

double stable_mspect(const double* x, const double* y, int32_t n, double theta, const double* r,
                     int32_t k) {
    if (!k_in_range(n, k)) return kNaN;
    return static_cast<double>(count_above(x, y, n, theta, r[n - k + 1])) / k;
}

double stable_dspect(const double* x, const double* y, int32_t n, double theta, const double* r,
                     int32_t k, double p) {
    if (!k_in_range(n, k)) return kNaN;
    const double N = count_above(x, y, n, theta, r[n - k + 1]);
    return std::pow(r[n - k], p) * N / n;
}

double stable_cov(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                  double p) {
    if (!k_in_range(n, k)) return kNaN;
    double sum = 0.0;
    for (int32_t j = 0; j <= 100; ++j) {
        const double th0 = arc_end(j);
        const double th1 = arc_end(j + 1);
        const double w = cov_weight(th0, p);
        sum += w * (stable_dspect(x, y, n, th1, r, k, p) - stable_dspect(x, y, n, th0, r, k, p));
    }
    return sum;
}

bool stable_spectral_counts(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                            std::span<const double> thetas, std::span<double> scratch,
                            std::span<int32_t> counts) {
    if (!k_in_range(n, k) || counts.size() < thetas.size()) return false;
    const double t = r[n - k + 1];
    // The angles of the counted points: modulus at least t and an angle at all.
    std::size_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (!(stable_modu(x, y, i) >= t)) continue;
        const double phi = stable_arg(x, y, i);
        if (std::isnan(phi)) continue;
        if (m == scratch.size()) return false;
        scratch[m++] = phi;
    }
    const auto angles = scratch.first(m);
    std::sort(angles.begin(), angles.end());
    for (std::size_t j = 0; j < thetas.size(); ++j) {
        const double th = thetas[j];
        // Points with angle <= th: those before the first angle above it. A NaN
        // bound holds nothing (every comparison with it is false).
        counts[j] = std::isnan(th)
                        ? 0
                        : static_cast<int32_t>(std::upper_bound(angles.begin(), angles.end(), th) -
                                               angles.begin());
    }
    return true;
}

double stable_cov_points(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                         double p) {
    if (!k_in_range(n, k)) return kNaN;
    const double t = r[n - k + 1];
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        if (!(stable_modu(x, y, i) >= t)) continue;
        const double phi = stable_arg(x, y, i);
        if (!std::isnan(phi)) sum += cov_weight(phi, p);
    }
    return std::pow(r[n - k], p) * sum / n;
}

double stable_cov_once(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                       double p, std::span<double> scratch) {
    std::array<double, 102> ends{};
    for (int32_t j = 0; j <= 101; ++j) ends[static_cast<std::size_t>(j)] = arc_end(j);
    std::array<int32_t, 102> counts{};
    if (!stable_spectral_counts(x, y, n, r, k, ends, scratch, counts)) return kNaN;
    // The terms of stable_cov with the same counts, in the same order: the
    // scaled measure D = pow(R, p) * N / n as stable_dspect forms it.
    const double Rp = std::pow(r[n - k], p);
    auto D = [&](int32_t j) {
        return Rp * static_cast<double>(counts[static_cast<std::size_t>(j)]) / n;
    };
    double sum = 0.0;
    for (int32_t j = 0; j <= 100; ++j) {
        sum += cov_weight(ends[static_cast<std::size_t>(j)], p) * (D(j + 1) - D(j));
    }
    return sum;
}
