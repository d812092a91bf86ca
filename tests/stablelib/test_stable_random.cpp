// The stable generator: which generator values it uses and in what order, the
// extreme generator values, and its law against closed forms (KS) and against the
// characteristic function (ecf), all with fixed seeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "stable/stable_random.h"
#include "stat_check.h"

namespace {

constexpr double pi = std::numbers::pi;

std::vector<double> draw(double alpha, double beta, std::size_t n, long seed) {
    srand48(seed);
    std::vector<double> x(n);
    for (double& v : x) v = stable_s(alpha, beta);
    return x;
}

// Makes every following drand48 value r: state X with multiplier a and increment
// c, so the next state is a X + c (mod 2^48) and r = next / 2^48.
void force_generator(uint64_t state, uint64_t a, uint64_t c) {
    unsigned short p[7] = {
        static_cast<unsigned short>(state), static_cast<unsigned short>(state >> 16),
        static_cast<unsigned short>(state >> 32), static_cast<unsigned short>(a),
        static_cast<unsigned short>(a >> 16), static_cast<unsigned short>(a >> 32),
        static_cast<unsigned short>(c)};
    lcong48(p);
}

TEST(StableRandom, DrawsUThenWFromSuccessiveValues) {
    srand48(12345);
    const double r1 = drand48();
    const double r2 = drand48();
    const double U = (r1 - 0.5) * pi;
    const double W = -std::log(1 - r2);

    srand48(12345);
    EXPECT_EQ(stable_uniform(), U);
    EXPECT_EQ(stable_expo(), W);

    srand48(12345);
    EXPECT_EQ(stable_s(2.0, 0.8), 2 * std::sqrt(W) * std::sin(U));  // beta has no effect
    srand48(12345);
    EXPECT_DOUBLE_EQ(stable_s(1.0, 0.0), std::tan(U));              // Cauchy: tan U
}

TEST(StableRandom, ExtremeGeneratorValues) {
    // r = 0: U = -pi/2 exactly, W = 0.
    force_generator(12345, 0, 0);
    EXPECT_EQ(stable_uniform(), -pi / 2);
    EXPECT_EQ(stable_expo(), 0.0);
    // r = 1 - 2^-48, the largest value: U < pi/2, W = 48 ln 2, finite.
    force_generator((uint64_t{1} << 48) - 1, 1, 0);
    EXPECT_LT(stable_uniform(), pi / 2);
    EXPECT_DOUBLE_EQ(stable_expo(), 48 * std::numbers::ln2);
    // Cauchy with U = -pi/2 and W = 0: a huge negative value, not 0 * -inf = NaN.
    force_generator(1, 0, 0);
    const double x = stable_s(1.0, 0.0);
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_LT(x, -1e15);
    srand48(1);  // back to the standard multiplier and increment
}

struct KsCase {
    const char* law;
    double alpha, beta;
    double (*cdf)(double);
};

// alpha = 0.5, beta = +-1 is the Levy law with c = 1/2: P(X <= x) = erfc(1 / (2 sqrt x)).
const KsCase ks_cases[] = {
    {"normal, variance 2", 2.0, 0.7, [](double x) { return 0.5 * std::erfc(-x / 2); }},
    {"standard Cauchy", 1.0, 0.0, [](double x) { return 0.5 + std::atan(x) / pi; }},
    {"Levy c = 1/2", 0.5, 1.0,
     [](double x) { return x > 0 ? std::erfc(1 / (2 * std::sqrt(x))) : 0.0; }},
    {"mirrored Levy c = 1/2", 0.5, -1.0,
     [](double x) { return x < 0 ? 1 - std::erfc(1 / (2 * std::sqrt(-x))) : 1.0; }},
};

TEST(StableRandom, MatchesClosedFormLaws) {
    constexpr std::size_t n = 20000;  // D limit 2.9 / sqrt(n) = 0.0205
    long seed = 101;
    for (const auto& c : ks_cases) {
        const auto x = draw(c.alpha, c.beta, n, seed++);
        EXPECT_TRUE(statcheck::ks_accepts(x, c.cdf))
            << c.law << ": D = " << statcheck::ks_distance(x, c.cdf);
    }
}

TEST(StableRandom, SupportFollowsSkewness) {
    const auto pos = draw(0.5, 1.0, 100000, 7);
    const auto neg = draw(0.5, -1.0, 100000, 8);
    const auto both = draw(1.5, 1.0, 100000, 9);
    EXPECT_TRUE(std::all_of(pos.begin(), pos.end(), [](double v) { return v >= 0; }));
    EXPECT_TRUE(std::all_of(neg.begin(), neg.end(), [](double v) { return v <= 0; }));
    EXPECT_TRUE(std::any_of(both.begin(), both.end(), [](double v) { return v < 0; }));
}

// P(X > 0) = (1 + beta K / alpha) / 2 for alpha != 1. The smallest exponents need
// the logarithmic form of the product: the plain one gives 0 * inf = NaN for a
// fifth of the draws at alpha = 0.001, and the signs must survive the detour.
TEST(StableRandom, ShareOfPositiveValues) {
    constexpr std::size_t n = 100000;
    const double tol = statcheck::sigmas * 0.5 / std::sqrt(double{n});  // binomial sd <= 0.5/sqrt(n)
    const struct { double alpha, beta; } cases[] = {
        {0.001, 0.5}, {0.004, -0.3}, {0.5, 0.2}, {1.2, -0.5}, {1.5, 1.0},
    };
    long seed = 300;
    for (const auto& c : cases) {
        const auto x = draw(c.alpha, c.beta, n, seed++);
        const double K = 1 - std::fabs(1 - c.alpha);
        // By sign bit: at alpha = 0.001 many variates lie below the doubles (+-0).
        const auto positive = std::count_if(x.begin(), x.end(), [](double v) { return !std::signbit(v); });
        EXPECT_NEAR(double(positive) / n, (1 + c.beta * K / c.alpha) / 2, tol) << c.alpha;
        EXPECT_TRUE(std::none_of(x.begin(), x.end(), [](double v) { return std::isnan(v); }))
            << c.alpha;
    }
}

// The law of stable_s: the angle form for alpha != 1.
std::complex<double> law_cf(double alpha, double beta, double t) {
    const double sg = t > 0 ? 1.0 : (t < 0 ? -1.0 : 0.0);
    const double at = std::fabs(t);
    if (alpha == 1.0) {
        return std::exp(-at * std::complex<double>(1.0, beta * (2 / pi) * sg * std::log(at)));
    }
    const double K = 1 - std::fabs(1 - alpha);
    return std::exp(-std::pow(at, alpha) * std::exp(std::complex<double>(0, -(pi / 2) * beta * K * sg)));
}

TEST(StableRandom, EmpiricalCharacteristicFunction) {
    constexpr std::size_t n = 200000;
    const double tol = statcheck::ecf_tolerance(n);  // 0.0123
    // The values quoted for two of them: exp(-1) and 0.368 + 0.148i.
    EXPECT_NEAR(law_cf(1.2, 0.0, 1.0).real(), 0.3679, 1e-4);
    EXPECT_NEAR(law_cf(1.5, 0.5, 1.0).real(), 0.368, 1e-3);
    EXPECT_NEAR(law_cf(1.5, 0.5, 1.0).imag(), 0.148, 1e-3);
    const struct { double alpha, beta, t; } cases[] = {
        {1.2, 0.0, 1.0}, {1.5, 0.5, 1.0}, {1.5, -1.0, 0.6}, {0.7, -0.6, 1.3},
        {0.5, 1.0, 0.8}, {1.0, 0.5, 2.0}, {1.0, -1.0, 0.4}, {1.9, 1.0, 1.0},
    };
    long seed = 500;
    for (const auto& c : cases) {
        const auto x = draw(c.alpha, c.beta, n, seed++);
        const auto got = statcheck::ecf(x, c.t);
        const auto want = law_cf(c.alpha, c.beta, c.t);
        EXPECT_NEAR(got.real(), want.real(), tol) << c.alpha << " " << c.beta << " " << c.t;
        EXPECT_NEAR(got.imag(), want.imag(), tol) << c.alpha << " " << c.beta << " " << c.t;
    }
}

}  // namespace
