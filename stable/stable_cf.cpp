/*
 * Supplies stateless numeric helpers that read caller-owned arrays and hand results back by value
 * or through references. Degenerate input raises no error: it shows up as NaN or infinity in the
 * results, which callers have to check.
 */
#include "stable/stable_cf.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

Complex stable_Complex(double re, double im) { return Complex{re, im}; }

double stable_Cabs(Complex z) {
    const double x = std::fabs(z.re);
    const double y = std::fabs(z.im);
    if (x == 0.0) return y;
    if (y == 0.0) return x;
    // Both infinite: the ratio below would be inf/inf = NaN, the modulus is +inf.
    if (std::isinf(x) && std::isinf(y)) return x;
    // Dividing the smaller part by the larger keeps q within 0..1, so q * q cannot overflow: parts
    // 3 and 4 give q = 0.75 and 4 * 1.25 = 5.
    if (x > y) {
        const double q = y / x;
        return x * std::sqrt(1.0 + q * q);
    }
    const double q = x / y;
    return y * std::sqrt(1.0 + q * q);
}

Complex stable_Cadd(Complex a, Complex b) { return Complex{a.re + b.re, a.im + b.im}; }

Complex stable_Cquo(Complex z, double d) { return Complex{z.re / d, z.im / d}; }

Complex stable_phiemp(double t, const double* x, int32_t n) {
    double c = 0.0;
    double s = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        c += std::cos(t * x[i]);
        s += std::sin(t * x[i]);
    }
    return Complex{c / n, s / n};
}

void stable_reg(const double* x, const double* y, int32_t n, int32_t start, double& a, double& b,
                double& siga, double& sigb) {
    const double m = static_cast<double>(n) - static_cast<double>(start);
    double Sx = 0.0;
    double Sy = 0.0;
    for (int32_t i = start; i < n; ++i) {
        Sx += x[i];
        Sy += y[i];
    }
    const double xbar = Sx / m;
    double St2 = 0.0;
    double Sty = 0.0;
    // The deviations d sum to zero, so Sty needs y[i] itself, not its distance from the mean of y.
    for (int32_t i = start; i < n; ++i) {
        const double d = x[i] - xbar;
        St2 += d * d;
        Sty += d * y[i];
    }
    b = Sty / St2;
    a = (Sy - Sx * b) / m;
    siga = std::sqrt((1.0 + Sx * Sx / (m * St2)) / m);
    sigb = std::sqrt(1.0 / St2);
}

void stable_root(const double* x, int32_t n, double v, double& dist, int32_t& index) {
    if (n < 1) {
        dist = kNaN;
        index = -1;
        return;
    }
    index = 0;
    dist = std::fabs(x[0] - v);
    for (int32_t i = 0; i < n; ++i) {
        const double d = std::fabs(x[i] - v);
        if (dist > d) {
            dist = d;
            index = i;
        }
    }
}

double stable_alpha(const double* y, int32_t k, int32_t m) {
    // 64-bit index arithmetic: 2k cannot wrap.
    const int64_t hi = int64_t{m} - k + 1;
    // With m = 9 and k = 2, hi is 8 and lo is 6, the 2nd and 4th largest of ten values; k = 5
    // still reaches y[0], while k = 6 makes lo -2 and returns NaN.
    const int64_t lo = int64_t{m} - 2 * int64_t{k} + 1;
    if (m < 0 || k < 1 || lo < 0 || hi > m) return kNaN;
    return std::numbers::ln2 / (std::log(y[hi]) - std::log(y[lo]));
}
