// The stablernd command through our host: sizes, the fill order and the options
// against the library with the same seed, the S1 law (ecf and a closed form), and
// every refusal with its message, leaving nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "host/host.h"
#include "stable/stable_random.h"
#include "stat_check.h"

extern "C" void mexFunction(int, mxArray**, int, const mxArray**);

namespace {

constexpr double pi = std::numbers::pi;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One argument of a call: a number, a row of numbers, text, or any array. Shared,
// so that argument lists can be written as initializer lists.
struct Arg {
    Arg(double v) : Arg(host::make_scalar(v)) {}
    Arg(int v) : Arg(host::make_scalar(v)) {}
    Arg(const char* text) : Arg(host::make_string(text)) {}
    Arg(std::vector<double> row) : Arg(host::make_double(1, row.size(), row)) {}
    Arg(host::ArrayPtr a) : array(a.release(), host::ArrayDeleter{}) {}
    std::shared_ptr<mxArray> array;
};

host::CallResult run(std::vector<Arg> args, int nlhs = 1) {
    std::vector<const mxArray*> in;
    for (const auto& a : args) in.push_back(a.array.get());
    return host::call(mexFunction, nlhs, in);
}

std::vector<double> values(std::vector<Arg> args) {
    auto r = run(std::move(args));
    EXPECT_TRUE(r.ok) << r.error;
    return r.ok ? host::real_of(r.outputs[0].get()) : std::vector<double>{};
}

TEST(Stablernd, Sizes) {
    const struct { std::vector<double> size; std::size_t rows, cols; } cases[] = {
        {{}, 1, 1}, {{3}, 3, 3}, {{2, 5}, 2, 5}, {{0, 3}, 0, 3}, {{4, 0}, 4, 0},
    };
    for (const auto& c : cases) {
        std::vector<Arg> args;
        args.emplace_back(1.5);
        args.emplace_back(0.5);
        for (double v : c.size) args.emplace_back(v);
        auto r = run(std::move(args));
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(mxGetM(r.outputs[0].get()), c.rows);
        EXPECT_EQ(mxGetN(r.outputs[0].get()), c.cols);
    }
    for (const auto& size : {std::vector<double>{4, 1}, {0, 0}, {1, 6}}) {
        auto r = run({1.5, 0.5, size});
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(mxGetM(r.outputs[0].get()), size[0]);
        EXPECT_EQ(mxGetN(r.outputs[0].get()), size[1]);
    }
    auto col = run({1.5, 0.5, host::make_double(2, 1, {3, 2})});  // [3; 2] works too
    ASSERT_TRUE(col.ok) << col.error;
    EXPECT_EQ(mxGetM(col.outputs[0].get()), 3u);
    auto none = run({1.5, 0.5, 2, 2}, 0);  // no output asked for: ans
    EXPECT_TRUE(none.ok) << none.error;
}

// Successive stable_s draws, column-major, with the command's S1 conversion.
TEST(Stablernd, FillsFromTheLibraryWithScaleAndLocation) {
    const double c = 2.5, d = -3;
    struct Case { double alpha, beta; };
    for (const Case k : {Case{1.5, 0.0}, Case{0.7, 0.0}, Case{2.0, 0.9}, Case{1.0, 0.5}, Case{1.0, -1.0}}) {
        const auto got = values({k.alpha, k.beta, 2, 3, "Scale", c, "Location", d, "Seed", 77});
        ASSERT_EQ(got.size(), 6u);
        srand48(77);
        for (std::size_t i = 0; i < got.size(); ++i) {
            const double z = stable_s(k.alpha, k.alpha == 1.0 ? k.beta : 0.0);
            const double want = k.alpha == 1.0 ? c * z + (2 / pi) * k.beta * c * std::log(c) + d
                                               : c * z + d;
            EXPECT_DOUBLE_EQ(got[i], want) << k.alpha << " " << k.beta << " " << i;
        }
    }
}

TEST(Stablernd, SeedRepeatsAndOptionNamesIgnoreCase) {
    const auto a = values({1.3, -0.4, 3, 2, "Seed", 4242});
    const auto b = values({1.3, -0.4, std::vector<double>{3, 2}, "sEeD", 4242});
    EXPECT_EQ(a, b);
    // Without a seed the numbers go on from the generator's state.
    const auto c = values({1.3, -0.4, 3, 2});
    EXPECT_NE(a, c);
    srand48(4242);
    EXPECT_EQ(values({1.3, -0.4, 3, 2}), a);
    EXPECT_EQ(values({1.3, -0.4, 3, 2, "SCALE", 1, "location", 0, "Seed", 4242}), a);
    // The last of a repeated option counts.
    EXPECT_EQ(values({1.3, -0.4, 3, 2, "Seed", 1, "Seed", 4242}), a);
    // A refused call leaves the generator alone.
    srand48(99);
    EXPECT_FALSE(run({1.3, -0.4, 3, 2, "Seed", 5, "Scale", -1}).ok);
    const auto after = values({1.3, -0.4, 3, 2});
    EXPECT_EQ(after, values({1.3, -0.4, 3, 2, "Seed", 99}));
}

// The S1 characteristic function that the help text states.
std::complex<double> s1_cf(double alpha, double beta, double c, double d, double t) {
    const double sg = t > 0 ? 1.0 : -1.0;
    const double ct = std::fabs(c * t);
    const std::complex<double> i(0, 1);
    if (alpha == 1.0) {
        return std::exp(-ct * (1.0 + i * beta * (2 / pi) * sg * std::log(std::fabs(t))) + i * d * t);
    }
    return std::exp(-std::pow(ct, alpha) * (1.0 - i * beta * sg * std::tan(pi * alpha / 2)) + i * d * t);
}

TEST(Stablernd, FollowsTheS1Law) {
    constexpr int n = 200000;
    const double tol = statcheck::ecf_tolerance(n);
    // The case of the task: exp(-(1 - 0.5 i tan(0.75 pi))) = exp(-1 - 0.5 i).
    const auto ref = s1_cf(1.5, 0.5, 1, 0, 1);
    EXPECT_NEAR(ref.real(), std::exp(-1.0) * std::cos(0.5), 1e-12);
    EXPECT_NEAR(ref.imag(), -std::exp(-1.0) * std::sin(0.5), 1e-12);
    const struct { double alpha, beta, c, d, t; } cases[] = {
        {1.5, 0.5, 1, 0, 1.0}, {1.5, 0.5, 1, 0, -0.7}, {1.8, -1, 0.5, 1, 1.5},
        {0.8, -0.7, 2, 1, 0.7}, {0.5, 1, 1, 0, 0.4}, {1.2, 1, 0.5, -1, 1.5}, {1.0, 0.5, 3, 2, 0.5},
    };
    int seed = 900;
    for (const auto& k : cases) {
        const auto x = values({k.alpha, k.beta, n, 1, "Scale", k.c, "Location", k.d, "Seed", seed++});
        const auto got = statcheck::ecf(x, k.t);
        const auto want = s1_cf(k.alpha, k.beta, k.c, k.d, k.t);
        EXPECT_NEAR(got.real(), want.real(), tol) << k.alpha << " " << k.beta << " t " << k.t;
        EXPECT_NEAR(got.imag(), want.imag(), tol) << k.alpha << " " << k.beta << " t " << k.t;
    }
    // S1 alpha = 0.5, beta = 1 is the Levy law with c = 1: erfc(sqrt(1 / (2x))).
    const auto levy = values({0.5, 1, 20000, 1, "Seed", 31});
    EXPECT_TRUE(statcheck::ks_accepts(
        levy, [](double x) { return x > 0 ? std::erfc(std::sqrt(1 / (2 * x))) : 0.0; }));
    // alpha = 2 with scale 3: normal with variance 2 * 9, whatever beta.
    const auto normal = values({2, -0.8, 20000, 1, "Scale", 3, "Seed", 32});
    EXPECT_TRUE(statcheck::ks_accepts(normal, [](double x) { return 0.5 * std::erfc(-x / 6); }));
}

TEST(Stablernd, Refusals) {
    const std::string sizes = "stablernd : sizes must be integers from 0 to 2147483647\n";
    const std::string form = "stablernd : give the size as m, n or [m n] of real numbers\n";
    const std::string scale = "stablernd : Scale must be a positive finite number\n";
    const std::string seed = "stablernd : Seed must be an integer from 0 to 4294967295\n";
    const std::string alpha = "stablernd : alpha must lie in (0, 2]\n";
    const std::string beta = "stablernd : beta must lie in [-1, 1]\n";
    struct Case {
        std::vector<Arg> args;
        std::string message;
        int nlhs = 1;
    };
    Case cases[] = {
        {{}, "stablernd : you must give at least 2 input parameters\n"},
        {{1.5}, "stablernd : you must give at least 2 input parameters\n"},
        {{1.5, 0.5}, "stablernd : there is one output only\n", 2},
        {{0.0, 0.5}, alpha}, {{-1.0, 0.5}, alpha}, {{2.0001, 0.5}, alpha}, {{not_a_number, 0.5}, alpha},
        {{1.5, 1.01}, beta}, {{1.5, -inf}, beta}, {{1.5, not_a_number}, beta},
        {{"a", 0.5}, "stablernd : alpha must be a real scalar\n"},
        {{std::vector<double>{1, 2}, 0.5}, "stablernd : alpha must be a real scalar\n"},
        {{host::make_double(1, 1, {1.5}, {1}), 0.5}, "stablernd : alpha must be a real scalar\n"},
        {{1.5, host::make_sparse_double(1, 1)}, "stablernd : beta must be a real scalar\n"},
        {{1.5, 0.5, -1}, sizes}, {{1.5, 0.5, 2.5, 1}, sizes}, {{1.5, 0.5, 1, not_a_number}, sizes},
        {{1.5, 0.5, inf, 1}, sizes}, {{1.5, 0.5, 3e9, 1}, sizes},
        {{1.5, 0.5, std::vector<double>{2, -3}}, sizes},
        {{1.5, 0.5, 2147483647.0, 2147483647.0}, "stablernd : the number of values m*n is too large\n"},
        {{1.5, 0.5, std::vector<double>{1, 2, 3}}, form}, {{1.5, 0.5, std::vector<double>{}}, form},
        {{1.5, 0.5, 1, 2, 3}, form}, {{1.5, 0.5, host::make_cell(1, 2)}, form},
        {{1.5, 0.5, 1, host::make_double(1, 2, {1, 2})}, form},
        {{1.5, 0.5, "Scale", 0.0}, scale}, {{1.5, 0.5, "Scale", -2}, scale},
        {{1.5, 0.5, "Scale", not_a_number}, scale}, {{1.5, 0.5, "Scale", inf}, scale},
        {{1.5, 0.5, "Scale", "big"}, "stablernd : Scale must be a real scalar\n"},
        {{1.5, 0.5, "Scale"}, "stablernd : option 'Scale' needs a value\n"},
        {{1.5, 0.5, "Location", not_a_number}, "stablernd : Location must be a finite number\n"},
        {{1.5, 0.5, "Location", -inf}, "stablernd : Location must be a finite number\n"},
        {{1.5, 0.5, "Seed", -1}, seed}, {{1.5, 0.5, "Seed", 1.5}, seed},
        {{1.5, 0.5, "Seed", 4294967296.0}, seed}, {{1.5, 0.5, "Seed", not_a_number}, seed},
        {{1.5, 0.5, "Shape", 2}, "stablernd : unknown option 'Shape' (use 'Scale', 'Location' or 'Seed')\n"},
        {{1.5, 0.5, "Scal", 2}, "stablernd : unknown option 'Scal' (use 'Scale', 'Location' or 'Seed')\n"},
        {{1.5, 0.5, "Scale", 2, 5, 6}, "stablernd : option names must be 'Scale', 'Location' or 'Seed'\n"},
        {{1.5, 0.5, host::make_char(2, 2, "SeSe"), 1},
         "stablernd : option names must be 'Scale', 'Location' or 'Seed'\n"},
    };
    for (auto& c : cases) {
        std::vector<const mxArray*> in;
        for (const auto& a : c.args) in.push_back(a.array.get());
        const std::size_t arrays_before = host::live_arrays();
        const auto r = host::call(mexFunction, c.nlhs, in);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.error, c.message);
        EXPECT_EQ(host::live_arrays(), arrays_before) << c.message;
        EXPECT_EQ(host::live_blocks(), 0u) << c.message;
    }
    // A long unknown name is cut in the message.
    const std::string longname(300, 'x');
    const auto r = run({1.5, 0.5, longname.c_str(), 1});
    EXPECT_EQ(r.error, "stablernd : unknown option '" + std::string(40, 'x') +
                           "' (use 'Scale', 'Location' or 'Seed')\n");
}

}  // namespace
