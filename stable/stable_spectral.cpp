#include "stable/stable_spectral.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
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
    if (!k_in_range(n, k)) return not_a_number;
    return static_cast<double>(count_above(x, y, n, theta, r[n - k + 1])) / k;
}

double stable_dspect(const double* x, const double* y, int32_t n, double theta, const double* r,
                     int32_t k, double p) {
    if (!k_in_range(n, k)) return not_a_number;
    const double N = count_above(x, y, n, theta, r[n - k + 1]);
    return std::pow(r[n - k], p) * N / n;
}

double stable_cov(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                  double p) {
    if (!k_in_range(n, k)) return not_a_number;
    double sum = 0.0;
    for (int32_t j = 0; j <= 100; ++j) {
        const double th0 = (2 * j * pi) / 101;
        const double th1 = (2 * (j + 1) * pi) / 101;  // 2pi exactly for j = 100
        const double sn = std::sin(th0);
        const double s = sn < 0.0 ? -1.0 : 1.0;
        const double w = std::cos(th0) * s * std::pow(std::fabs(sn), p - 1);
        sum += w * (stable_dspect(x, y, n, th1, r, k, p) - stable_dspect(x, y, n, th0, r, k, p));
    }
    return sum;
}
