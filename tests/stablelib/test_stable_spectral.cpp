// Angles and moduli of points, the threshold counts of the spectral measure, the
// covariation sum on samples whose answer is known, and NaN for k outside 1..n
// (r is sized exactly n + 1, so ASan sees any read beyond it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "stable/stable_spectral.h"

namespace {

constexpr double pi = std::numbers::pi;

struct Sample {
    std::vector<double> x, y;
    std::vector<double> r;  // r[0] unused, moduli ascending at 1..n
    int32_t n() const { return static_cast<int32_t>(x.size()); }
};

Sample polar(const std::vector<double>& rho, const std::vector<double>& phi) {
    Sample s;
    for (std::size_t i = 0; i < rho.size(); ++i) {
        s.x.push_back(rho[i] * std::cos(phi[i]));
        s.y.push_back(rho[i] * std::sin(phi[i]));
    }
    s.r.push_back(0.0);
    for (int32_t i = 0; i < s.n(); ++i) s.r.push_back(stable_modu(s.x.data(), s.y.data(), i));
    std::sort(s.r.begin() + 1, s.r.end());
    return s;
}

double theta(int j) { return (2 * j * pi) / 101; }

double weight(double th, double p) {
    const double sn = std::sin(th);
    return std::cos(th) * (sn < 0 ? -1.0 : 1.0) * std::pow(std::fabs(sn), p - 1);
}

TEST(StableSpectral, AngleAndModulus) {
    const struct { double x, y, angle; } cases[] = {
        {1, 0, 0},       {0, 1, pi / 2},      {-1, 0, pi},        {0, -1, 3 * pi / 2},
        {1, -0.0, 0},    {2, 2, pi / 4},      {1, -1, 7 * pi / 4}, {-3, -3, 5 * pi / 4},
        {1e200, 0, 0},   {-1e200, 1e200, 3 * pi / 4},  // sum of squares overflows
        {1e-200, 0, 0},  {0, -1e-170, 3 * pi / 2},     // sum of squares underflows
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(stable_arg(&c.x, &c.y, 0), c.angle, 1e-15) << c.x << " " << c.y;
    }
    const double o = 0.0;
    EXPECT_TRUE(std::isnan(stable_arg(&o, &o, 0)));  // the origin has no angle

    const struct { double x, y, rho; } mods[] = {
        {3, 4, 5}, {-3, -4, 5}, {0, 0, 0}, {1e200, 0, 1e200}, {3e-200, 4e-200, 5e-200},
    };
    for (const auto& m : mods) EXPECT_DOUBLE_EQ(stable_modu(&m.x, &m.y, 0), m.rho) << m.x;
}

TEST(StableSpectral, ThresholdCounts) {
    const Sample s = polar({1.0, 2.5, 0.7, 4.0, 3.1, 1.9, 5.5},
                           {0.3, 2.0, 4.0, 5.9, 1.1, 3.3, 0.0});
    const int32_t n = s.n();
    const double p = 1.7;
    for (int32_t k = 1; k <= n; ++k) {
        EXPECT_EQ(stable_mspect(s.x.data(), s.y.data(), n, 2 * pi, s.r.data(), k), 1.0) << k;
        EXPECT_DOUBLE_EQ(stable_dspect(s.x.data(), s.y.data(), n, 2 * pi, s.r.data(), k, p),
                         std::pow(s.r[n - k], p) * k / n) << k;
    }
    // k = 3 counts moduli 5.5 (angle 0), 4.0 (5.9) and 3.1 (1.1).
    const struct { double theta, want; } arcs[] = {
        {-0.1, 0}, {0.0, 1.0 / 3}, {1.0, 1.0 / 3}, {1.1 + 1e-9, 2.0 / 3}, {5.8, 2.0 / 3}, {6.0, 1},
    };
    double last = 0;
    for (const auto& a : arcs) {
        const double m = stable_mspect(s.x.data(), s.y.data(), n, a.theta, s.r.data(), 3);
        EXPECT_DOUBLE_EQ(m, a.want) << a.theta;
        EXPECT_GE(m, last);
        last = m;
    }
}

TEST(StableSpectral, OriginNeverCounted) {
    const std::vector<double> x = {0, 1, 0}, y = {0, 0, 1}, r = {-1, 0, 1, 1};
    EXPECT_DOUBLE_EQ(stable_mspect(x.data(), y.data(), 3, 2 * pi, r.data(), 3), 2.0 / 3);
}

TEST(StableSpectral, KOutsideOneToNIsNaN) {
    const Sample s = polar({1, 2, 3}, {0.5, 1.5, 2.5});
    const std::vector<double> one = {0.0};
    const struct { int32_t n, k; } cases[] = {{3, 0}, {3, -1}, {3, 4}, {0, 1}, {0, 0}, {-2, 1}};
    for (const auto& c : cases) {
        const double* r = c.n == 3 ? s.r.data() : one.data();
        EXPECT_TRUE(std::isnan(stable_mspect(s.x.data(), s.y.data(), c.n, pi, r, c.k))) << c.n << c.k;
        EXPECT_TRUE(std::isnan(stable_dspect(s.x.data(), s.y.data(), c.n, pi, r, c.k, 1.5)));
        EXPECT_TRUE(std::isnan(stable_cov(s.x.data(), s.y.data(), c.n, r, c.k, 1.5)));
    }
}

TEST(StableSpectral, CovariationOnKnownSamples) {
    EXPECT_EQ(theta(101), 2 * pi);
    // Small points below the threshold fill the sample; the extreme ones decide.
    const std::vector<double> small_rho = {0.1, 0.2, 0.3};
    const std::vector<double> small_phi = {1.0, 3.0, 5.0};
    struct Case {
        const char* what;
        std::vector<double> rho, phi;  // the extreme points
        double p;
        int arc;                       // their arc j, or -1: nothing added
    };
    const Case cases[] = {
        {"one point at pi/4", {5}, {pi / 4}, 1.5, 12},
        {"one point at pi/4, p = 2", {5}, {pi / 4}, 2.0, 12},
        {"three points in one arc", {5, 6, 7}, {2.5, 2.51, 2.52}, 1.8, 40},
        {"at angle 0", {5, 6}, {0, 0}, 1.5, -1},
        {"at angle 0, p = 1 (weight 1 there)", {5, 6}, {0, 0}, 1.0, -1},
    };
    for (const auto& c : cases) {
        std::vector<double> rho = small_rho, phi = small_phi;
        rho.insert(rho.end(), c.rho.begin(), c.rho.end());
        phi.insert(phi.end(), c.phi.begin(), c.phi.end());
        const Sample s = polar(rho, phi);
        const int32_t n = s.n(), k = static_cast<int32_t>(c.rho.size());
        const double got = stable_cov(s.x.data(), s.y.data(), n, s.r.data(), k, c.p);
        const double want =
            c.arc < 0 ? 0.0 : weight(theta(c.arc), c.p) * std::pow(s.r[n - k], c.p) * k / n;
        EXPECT_DOUBLE_EQ(got, want) << c.what;
    }
    // The point (1, -1e-300) has angle 2pi exactly: counted only at theta(101).
    const std::vector<double> x = {0.1, 1}, y = {0.1, -1e-300}, r = {0, 0.1414, 1};
    ASSERT_EQ(stable_arg(x.data(), y.data(), 1), 2 * pi);
    EXPECT_DOUBLE_EQ(stable_cov(x.data(), y.data(), 2, r.data(), 1, 1.5),
                     weight(theta(100), 1.5) * std::pow(0.1414, 1.5) / 2);
}

}  // namespace
