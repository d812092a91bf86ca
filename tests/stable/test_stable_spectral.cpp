// Angles and moduli of points, the threshold counts of the spectral measure, the
// covariation sum on samples whose answer is known, and NaN for k outside 1..n
// (r is sized exactly n + 1, so ASan sees any read beyond it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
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

// Three small points below any threshold, then the extreme ones: the
// covariation's known samples.
Sample with_extremes(const std::vector<double>& rho, const std::vector<double>& phi) {
    std::vector<double> all_rho = {0.1, 0.2, 0.3}, all_phi = {1.0, 3.0, 5.0};
    all_rho.insert(all_rho.end(), rho.begin(), rho.end());
    all_phi.insert(all_phi.end(), phi.begin(), phi.end());
    return polar(all_rho, all_phi);
}

double theta(int j) { return (2 * j * pi) / 101; }

double weight(double th, double p) {
    const double sn = std::sin(th);
    return std::cos(th) * (sn < 0 ? -1.0 : 1.0) * std::pow(std::fabs(sn), p - 1);
}

TEST(StableSpectral, AngleAndModulus) {
    const struct {
        double x, y, angle;
    } cases[] = {
        {1, 0, 0},           {0, 1, pi / 2},
        {-1, 0, pi},         {0, -1, 3 * pi / 2},
        {1, -0.0, 0},        {2, 2, pi / 4},
        {1, -1, 7 * pi / 4}, {-3, -3, 5 * pi / 4},
        {1e200, 0, 0},       {-1e200, 1e200, 3 * pi / 4},  // sum of squares overflows
        {1e-200, 0, 0},      {0, -1e-170, 3 * pi / 2},     // sum of squares underflows
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(stable_arg(&c.x, &c.y, 0), c.angle, 1e-15) << c.x << " " << c.y;
    }
    const double o = 0.0;
    EXPECT_TRUE(std::isnan(stable_arg(&o, &o, 0)));  // the origin has no angle

    const struct {
        double x, y, rho;
    } mods[] = {
        {3, 4, 5}, {-3, -4, 5}, {0, 0, 0}, {1e200, 0, 1e200}, {3e-200, 4e-200, 5e-200},
    };
    for (const auto& m : mods) EXPECT_DOUBLE_EQ(stable_modu(&m.x, &m.y, 0), m.rho) << m.x;
}

TEST(StableSpectral, ThresholdCounts) {
    const Sample s =
        polar({1.0, 2.5, 0.7, 4.0, 3.1, 1.9, 5.5}, {0.3, 2.0, 4.0, 5.9, 1.1, 3.3, 0.0});
    const int32_t n = s.n();
    const double p = 1.7;
    for (int32_t k = 1; k <= n; ++k) {
        EXPECT_EQ(stable_mspect(s.x.data(), s.y.data(), n, 2 * pi, s.r.data(), k), 1.0) << k;
        EXPECT_DOUBLE_EQ(stable_dspect(s.x.data(), s.y.data(), n, 2 * pi, s.r.data(), k, p),
                         std::pow(s.r[n - k], p) * k / n)
            << k;
    }
    // k = 3 counts moduli 5.5 (angle 0), 4.0 (5.9) and 3.1 (1.1).
    const struct {
        double theta, want;
    } arcs[] = {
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
        EXPECT_TRUE(std::isnan(stable_mspect(s.x.data(), s.y.data(), c.n, pi, r, c.k)))
            << c.n << c.k;
        EXPECT_TRUE(std::isnan(stable_dspect(s.x.data(), s.y.data(), c.n, pi, r, c.k, 1.5)));
        EXPECT_TRUE(std::isnan(stable_cov(s.x.data(), s.y.data(), c.n, r, c.k, 1.5)));
    }
}

TEST(StableSpectral, CovariationOnKnownSamples) {
    EXPECT_EQ(theta(101), 2 * pi);
    // Small points below the threshold fill the sample; the extreme ones decide.
    struct Case {
        const char* what;
        std::vector<double> rho, phi;  // the extreme points
        double p;
        int arc;  // their arc j, or -1: nothing added
    };
    const Case cases[] = {
        {"one point at pi/4", {5}, {pi / 4}, 1.5, 12},
        {"one point at pi/4, p = 2", {5}, {pi / 4}, 2.0, 12},
        {"three points in one arc", {5, 6, 7}, {2.5, 2.51, 2.52}, 1.8, 40},
        {"at angle 0", {5, 6}, {0, 0}, 1.5, -1},
        {"at angle 0, p = 1 (weight 1 there)", {5, 6}, {0, 0}, 1.0, -1},
    };
    for (const auto& c : cases) {
        const Sample s = with_extremes(c.rho, c.phi);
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

// Samples for the one-pass routines: random points with ties in the moduli,
// points on the axes (angle 0, -0, 2pi), the origin, and a point beyond 1e154.
Sample awkward(int seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<double> rho, phi;
    for (int i = 0; i < 60; ++i) {
        rho.push_back(i % 7 == 0 ? 2.0 : std::exp(4 * u(gen)));  // ties at 2
        phi.push_back(i % 11 == 0 ? 0.0 : 2 * pi * u(gen));
    }
    Sample s = polar(rho, phi);
    const double extra_x[] = {0, 3, 5, -1e200, 0}, extra_y[] = {0, -0.0, -1e-300, 1e200, -4};
    for (int i = 0; i < 5; ++i) {
        s.x.push_back(extra_x[i]);
        s.y.push_back(extra_y[i]);
    }
    s.r.assign(1, 0.0);
    for (int32_t i = 0; i < s.n(); ++i) s.r.push_back(stable_modu(s.x.data(), s.y.data(), i));
    std::sort(s.r.begin() + 1, s.r.end());
    return s;
}

// The one-pass forms against the library's own routines: the two moduli the
// routines read (t = r[n - k + 1], R = r[n - k]), the counts at the ends of
// equal arcs (for numbers of arcs that put no axis or diagonal on an end, where
// the two rules differ by design: see below), and stable_cov's sum bit for bit.
TEST(StableSpectral, OnePassFormsAreTheLibrarysOwn) {
    for (int seed : {1, 2, 3}) {
        const Sample s = awkward(seed);
        const int32_t n = s.n();
        for (int32_t k : {1, 2, 7, 30, n - 1, n}) {
            ExtremeModuli m;
            ASSERT_TRUE(stable_extreme_moduli(s.x.data(), s.y.data(), n, k, m, nullptr));
            EXPECT_EQ(m.t, s.r[static_cast<std::size_t>(n - k + 1)])
                << "seed " << seed << " k " << k;
            if (k < n) {
                EXPECT_EQ(m.R, s.r[static_cast<std::size_t>(n - k)]) << k;
            } else {
                EXPECT_TRUE(std::isnan(m.R));  // r[0] is no modulus
            }
            for (int32_t arcs : {1, 7, 13, 101}) {
                std::vector<double> counts(static_cast<std::size_t>(arcs), -1);
                ASSERT_TRUE(stable_arc_counts(s.x.data(), s.y.data(), n, m.t, counts, nullptr));
                for (int32_t j = 1; j <= arcs; ++j) {
                    const double end = stable_arc_end(j, arcs);
                    EXPECT_EQ(counts[static_cast<std::size_t>(j - 1)] / k,
                              stable_mspect(s.x.data(), s.y.data(), n, end, s.r.data(), k))
                        << "seed " << seed << " k " << k << " arcs " << arcs << " j " << j;
                }
            }
            if (k == n) continue;
            for (double p : {1.1, 1.5, 2.0}) {
                // Bit for bit: the same counts, the same terms in the same order.
                double got = 0;
                ASSERT_TRUE(stable_cov_arcs(s.x.data(), s.y.data(), n, m, p, got, nullptr));
                EXPECT_EQ(got, stable_cov(s.x.data(), s.y.data(), n, s.r.data(), k, p))
                    << "seed " << seed << " k " << k << " p " << p;
            }
        }
    }
}

// Points exactly on the eight directions k pi / 4 (axes and diagonals) sit on an
// arc's end whenever k / 8 = j / m: they are counted there, in the arc that ends
// at their angle, whatever the rounding of the angle and of the end (eight
// points at pi/4 with 8 arcs gave a mass of 3/8 at pi/4 from arc cosines that
// rounded above it). End j is 2 pi j / m rounded once.
TEST(StableSpectral, PointsOnAnArcsEndBelongToIt) {
    std::vector<double> x, y;
    for (int i = 1; i <= 8; ++i) {
        x.push_back(i);
        y.push_back(i);
    }
    for (int32_t arcs : {8, 24, 360, 1000, 4096}) {
        std::vector<double> counts(static_cast<std::size_t>(arcs));
        ASSERT_TRUE(stable_arc_counts(x.data(), y.data(), 8, 1.0, counts, nullptr));
        const auto at = static_cast<std::size_t>(arcs / 8);  // the end at pi / 4
        EXPECT_EQ(counts[at - 1], 8) << arcs;
        if (at >= 2) {
            EXPECT_EQ(counts[at - 2], 0) << arcs;
        }
    }
    // One point on each direction, modulus 1 to 8 (scaled so that no coordinate
    // is exact in a way the angle is not): at every end j of m arcs the count is
    // the number of directions k with k / 8 <= j / m.
    const double big = 3.0e7;
    const std::vector<double> dx = {big, big, 0, -big, -big, -big, 0, big};
    const std::vector<double> dy = {0, big, big, big, -0.0, -big, -big, -big};
    for (int32_t arcs : {4, 8, 40, 72, 360, 800}) {
        std::vector<double> counts(static_cast<std::size_t>(arcs));
        ASSERT_TRUE(stable_arc_counts(dx.data(), dy.data(), 8, 0.0, counts, nullptr));
        for (int32_t j = 1; j <= arcs; ++j) {
            int want = 0;
            for (int k = 0; k < 8; ++k) want += 8 * j >= k * arcs;
            EXPECT_EQ(counts[static_cast<std::size_t>(j - 1)], want) << arcs << " arcs, end " << j;
        }
    }
    // The ends: 2 pi j / m to within half a unit in the last place, 2 pi at m.
    for (int32_t arcs : {7, 11, 360, 1000003}) {
        for (int64_t j : {int64_t{1}, int64_t{arcs / 3}, int64_t{arcs - 1}}) {
            const long double want = 2 * 3.141592653589793238462643383279502884L * j / arcs;
            const double got = stable_arc_end(j, arcs);
            EXPECT_LE(std::fabs(static_cast<long double>(got) - want),
                      0.5000001L * (std::nextafter(got, 10.0) - got))
                << j << " of " << arcs;
        }
        EXPECT_EQ(stable_arc_end(arcs, arcs), 2 * pi);
    }
    EXPECT_EQ(stable_arc_end(2, 8), pi / 2);
    EXPECT_EQ(stable_arc_end(1, 8), pi / 4);
}

// k outside 1..n: no moduli (and nothing read); a stop check that says stop ends
// each pass.
TEST(StableSpectral, OnePassRefusalsAndStops) {
    const Sample s = polar({1, 2, 3}, {0.5, 1.5, 2.5});
    ExtremeModuli m{-7, -7};
    for (int32_t k : {0, 4, -1})
        EXPECT_FALSE(stable_extreme_moduli(s.x.data(), s.y.data(), 3, k, m, nullptr));
    EXPECT_EQ(m.t, -7);  // nothing written
    StopCheck stop([] { return true; });
    EXPECT_FALSE(stable_extreme_moduli(s.x.data(), s.y.data(), 3, 2, m, &stop));
    std::vector<double> counts(4);
    double out = 0;
    EXPECT_FALSE(stable_arc_counts(s.x.data(), s.y.data(), 3, 1.0, counts, &stop));
    EXPECT_FALSE(stable_cov_arcs(s.x.data(), s.y.data(), 3, {1, 0.5}, 1.5, out, &stop));
    EXPECT_FALSE(stable_cov_points(s.x.data(), s.y.data(), 3, {1, 0.5}, 1.5, out, &stop));
}

TEST(StableSpectral, PointByPointCovariation) {
    // Each extreme point weighs cos(phi) sin(phi)^<p-1> at its own angle.
    struct Case {
        std::vector<double> rho, phi;
        double p;
    };
    const Case cases[] = {
        {{5}, {pi / 4}, 1.5},
        {{5, 6}, {pi / 4, 5 * pi / 4}, 1.2},
        {{5, 6, 7}, {0.3, 2.0, 4.5}, 1.8},
        {{5, 6}, {0, pi}, 1.2},  // on the first axis: nothing (the arcs give -0.5 each)
    };
    for (const auto& c : cases) {
        const Sample s = with_extremes(c.rho, c.phi);
        const int32_t n = s.n(), k = static_cast<int32_t>(c.rho.size());
        double sum = 0;
        for (double f : c.phi) sum += weight(f, c.p);
        ExtremeModuli m;
        ASSERT_TRUE(stable_extreme_moduli(s.x.data(), s.y.data(), n, k, m, nullptr));
        double got = 0;
        ASSERT_TRUE(stable_cov_points(s.x.data(), s.y.data(), n, m, c.p, got, nullptr));
        EXPECT_NEAR(got, std::pow(s.r[static_cast<std::size_t>(n - k)], c.p) * sum / n, 1e-14)
            << c.rho.size() << " points, p " << c.p;
    }
}

}  // namespace
