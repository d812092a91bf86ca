// stablefit through our host: the outputs and the info structure, the quantile
// method as tailprobe's level 1, the S0 form, panels, frequencies, held values,
// the refusals with their identifiers, Ctrl-C, and an output the host cannot
// make ending the call cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/commands/args.h"
#include "stable/stable_quantile.h"

namespace {

using fitargs::Arg;

std::vector<double> series(int n) {
    return fitargs::heavy_series(n, 0.5, 997.0, 0.123456789, 3.0, 0.3);
}

host::ArrayPtr column(const std::vector<double>& v) { return host::make_double(v.size(), 1, v); }

TEST(Stablefit, OutputsAndInfo) {
    const Arg x(column(series(600)));
    for (const char* method : {"ml", "ecf", "quantile", "ML"}) {
        auto r = fitargs::run({x, "Method", method}, 3);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(mxGetM(r.outputs[0].get()), 1u);
        ASSERT_EQ(mxGetN(r.outputs[0].get()), 4u);
        const mxArray* info = r.outputs[2].get();
        ASSERT_TRUE(mxIsStruct(info));
        const char* fields[] = {"method", "param", "logL",    "iterations", "converged",
                                "cov",    "ci",    "atbound", "fixed"};
        ASSERT_EQ(mxGetNumberOfFields(info), 9);
        for (int f = 0; f < 9; ++f) EXPECT_STREQ(mxGetFieldNameByNumber(info, f), fields[f]);
        char name[16];
        mxGetString(mxGetField(info, 0, "method"), name, sizeof name);
        std::string lower(method);
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(name, lower);
        EXPECT_TRUE(mxIsLogical(mxGetField(info, 0, "converged")));
        EXPECT_TRUE(std::isfinite(mxGetScalar(mxGetField(info, 0, "logL"))));
        const auto cov = host::real_of(mxGetField(info, 0, "cov"));
        const auto se = host::real_of(r.outputs[1].get());
        ASSERT_EQ(cov.size(), 16u);
        for (int j = 0; j < 4; ++j) {
            if (std::isnan(se[j])) continue;
            EXPECT_NEAR(std::sqrt(cov[j * 5]), se[j], 1e-12 * se[j]) << method << " " << j;
        }
    }
    // One or two outputs: no structure is made (nothing is left behind either).
    const std::size_t before = host::live_arrays();
    auto two = fitargs::run({x}, 2);
    ASSERT_TRUE(two.ok);
    two.outputs.clear();
    EXPECT_EQ(host::live_arrays(), before);
}

TEST(Stablefit, QuantileIsTailprobesLevelOne) {
    const auto v = series(777);
    QuantileRow row;
    std::vector<double> means(v.size() + 1);
    ASSERT_TRUE(
        stable_quantile_level(v.data(), static_cast<int32_t>(v.size()), 1, means.data(), row));
    auto s1 = fitargs::run({column(v), "method", "quantile"}, 2);
    ASSERT_TRUE(s1.ok) << s1.error;
    const auto t = host::real_of(s1.outputs[0].get()), e = host::real_of(s1.outputs[1].get());
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(t[j], row.estimate[j]);
        EXPECT_EQ(e[j], row.error[j]);
    }
    auto s0 = fitargs::run({column(v), "method", "quantile", "param", 0});
    ASSERT_TRUE(s0.ok) << s0.error;
    EXPECT_EQ(host::real_of(s0.outputs[0].get())[2], row.zeta);
}

TEST(Stablefit, Refusals) {
    const Arg x(column(series(50)));
    const double nan = std::nan("");
    struct Case {
        std::vector<Arg> args;
        const char* id;
    };
    const std::vector<Case> cases = {
        {{}, "nargin"},
        {{host::make_double(9, 1, std::vector<double>(9, 1.0))}, "x"},
        {{host::make_double(5, 5)}, "x"},
        {{column({1, 2, 3, 4, 5, 6, 7, 8, 9, nan})}, "x"},
        {{"abcdefghijkl"}, "x"},
        {{host::make_sparse_double(20, 1)}, "x"},
        {{x, "Method"}, "options"},
        {{x, "Param", 1, "Method"}, "options"},
        {{x, "Scale", 1}, "options"},
        {{x, 2, 1}, "options"},
        {{x, "Method", "least"}, "method"},
        {{x, "Method", 3}, "method"},
        {{x, "Param", 0.5}, "param"},
        {{x, "Param", "1"}, "param"},
        {{x, "Start", host::make_double(1, 3, {1.5, 0, 0})}, "start"},
        {{x, "Start", host::make_double(1, 4, {2.5, 0, 0, 1})}, "start"},
        {{x, "Start", host::make_double(1, 4, {1.5, 0, 0, -1})}, "start"},
        {{x, "Method", "quantile", "Start", host::make_double(1, 4, {1.5, 0, 0, 1})}, "start"},
        {{x, "Fixed", host::make_double(1, 4, {nan, 2, nan, nan})}, "fixed"},
        {{x, "Fixed", host::make_double(1, 4, {0.05, nan, nan, nan})}, "fixed"},
        {{x, "Fixed", host::make_double(1, 4, {nan, nan, nan, 0})}, "fixed"},
        {{x, "Method", "ecf", "Fixed", host::make_double(1, 4, {1.5, nan, nan, nan})}, "fixed"},
        {{x, "Frequency", column(std::vector<double>(49, 1))}, "frequency"},
        {{x, "Frequency", column(std::vector<double>(50, -1))}, "frequency"},
        {{x, "Frequency", column(std::vector<double>(50, 1.5))}, "frequency"},
        {{x, "Frequency", column(std::vector<double>(50, nan))}, "frequency"},
        {{x, "Frequency", "ones"}, "frequency"},
        {{x, "Frequency", column(std::vector<double>(50, 0))}, "x"},
        {{x, "Alpha", 0}, "alpha"},
        {{x, "Alpha", 1}, "alpha"},
        {{x, "Alpha", "0.05"}, "alpha"},
        {{host::make_double(20, 2, std::vector<double>(40, 1.0))}, "degenerate"},
        {{column(std::vector<double>(20, 4.0))}, "degenerate"},
    };
    for (const auto& c : cases) {
        auto r = fitargs::run(c.args);
        ASSERT_FALSE(r.ok) << c.id;
        EXPECT_EQ(r.error_id, std::string("gifstable:stablefit:") + c.id) << r.error;
        EXPECT_NE(r.error.rfind("stablefit", 0), 0u) << r.error;  // the host names the command
    }
    EXPECT_EQ(fitargs::run({x}, 4).error_id, "gifstable:stablefit:nargout");
}

// A panel (n-by-k) gives row c of theta and se, and element c of the k-by-1
// info array, as the call on column c alone, bit for bit, on any number of
// threads; a column that cannot be fitted is named.
TEST(Stablefit, PanelIsEachColumnAlone) {
    const std::size_t n = 400, k = 4;
    std::vector<double> v = series(static_cast<int>(n * k));
    for (std::size_t i = 0; i < n; ++i) v[n + i] *= 3;  // columns of their own scales
    const Arg panel(host::make_double(n, k, v));
    for (const char* method : {"ml", "ecf", "quantile"}) {
        for (const char* threads : {"1", "5"}) {
            setenv("OMP_NUM_THREADS", threads, 1);
            auto r = fitargs::run({panel, "Method", method}, 3);
            ASSERT_TRUE(r.ok) << r.error;
            ASSERT_EQ(mxGetM(r.outputs[0].get()), k);
            ASSERT_EQ(mxGetN(r.outputs[0].get()), 4u);
            const mxArray* info = r.outputs[2].get();
            ASSERT_EQ(mxGetM(info), k);
            ASSERT_EQ(mxGetN(info), 1u);
            for (std::size_t c = 0; c < k; ++c) {
                const Arg one(
                    column(std::vector<double>(v.begin() + c * n, v.begin() + (c + 1) * n)));
                auto alone = fitargs::run({one, "Method", method}, 3);
                ASSERT_TRUE(alone.ok) << alone.error;
                for (int o = 0; o < 2; ++o) {
                    const auto got = host::real_of(r.outputs[o].get());
                    const auto want = host::real_of(alone.outputs[o].get());
                    for (std::size_t j = 0; j < 4; ++j) {
                        EXPECT_EQ(std::memcmp(&got[c + k * j], &want[j], sizeof(double)), 0)
                            << method << " threads " << threads << " column " << c;
                    }
                }
                EXPECT_EQ(mxGetScalar(mxGetField(info, c, "logL")),
                          mxGetScalar(mxGetField(alone.outputs[2].get(), 0, "logL")));
            }
        }
    }
    unsetenv("OMP_NUM_THREADS");
    std::vector<double> w = v;
    for (std::size_t i = 0; i < n; ++i) w[2 * n + i] = 1.0;
    auto r = fitargs::run({Arg(host::make_double(n, k, w))}, 3);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error_id, "gifstable:stablefit:degenerate");
    EXPECT_EQ(r.error.rfind("column 3: ", 0), 0u) << r.error;
}

// Frequencies are counts: the fit of each value repeated that many times, bit
// for bit; one count per value, the same for every column, or one per element.
TEST(Stablefit, FrequencyRepeatsValues) {
    const auto v = series(200);
    std::vector<double> f(v.size()), repeated;
    for (std::size_t i = 0; i < v.size(); ++i) {
        f[i] = static_cast<double>(i % 3);
        repeated.insert(repeated.end(), i % 3, v[i]);
    }
    for (const char* method : {"ml", "ecf", "quantile"}) {
        auto a = fitargs::run(
            {column(v), "Method", method, "Frequency", host::make_double(1, f.size(), f)}, 3);
        auto b = fitargs::run({column(repeated), "Method", method}, 3);
        ASSERT_TRUE(a.ok && b.ok) << a.error << b.error;
        for (int o = 0; o < 2; ++o) {
            EXPECT_EQ(host::real_of(a.outputs[o].get()), host::real_of(b.outputs[o].get()))
                << method;
        }
    }
    std::vector<double> two = v;
    two.insert(two.end(), v.begin(), v.end());
    std::vector<double> ff = f;
    ff.insert(ff.end(), f.begin(), f.end());
    auto same = fitargs::run({Arg(host::make_double(v.size(), 2, two)), "Frequency", column(f)});
    auto each = fitargs::run({Arg(host::make_double(v.size(), 2, two)), "Frequency",
                              Arg(host::make_double(v.size(), 2, ff))});
    ASSERT_TRUE(same.ok && each.ok);
    EXPECT_EQ(host::real_of(same.outputs[0].get()), host::real_of(each.outputs[0].get()));
}

// Held values come back as given, with NaN standard errors, and info says which
// are held and which sit at a bound; the intervals hold the estimates.
TEST(Stablefit, FixedStartAndIntervals) {
    const Arg x(column(series(800)));
    const double nan = std::nan("");
    auto r = fitargs::run({x, "Fixed", host::make_double(1, 4, {1.4, nan, nan, nan}), "Start",
                           host::make_double(1, 4, {1.9, 0.1, nan, nan}), "Alpha", 0.1},
                          3);
    ASSERT_TRUE(r.ok) << r.error;
    const auto t = host::real_of(r.outputs[0].get()), se = host::real_of(r.outputs[1].get());
    EXPECT_EQ(t[0], 1.4);
    EXPECT_TRUE(std::isnan(se[0]));
    const mxArray* info = r.outputs[2].get();
    const auto ci = host::real_of(mxGetField(info, 0, "ci"));
    ASSERT_EQ(ci.size(), 8u);
    EXPECT_EQ(ci[0], 1.4);
    EXPECT_EQ(ci[1], 1.4);
    for (int j = 1; j < 4; ++j) {
        EXPECT_TRUE(ci[2 * j] < t[j] && t[j] < ci[2 * j + 1]) << j;
        // 90 %: z = 1.6449.
        EXPECT_NEAR(ci[2 * j + 1] - ci[2 * j], 2 * 1.6448536269514722 * se[j], 0.05 * se[j]) << j;
    }
    const mxArray* fixed = mxGetField(info, 0, "fixed");
    ASSERT_TRUE(mxIsLogical(fixed));
    const auto* held = static_cast<const mxLogical*>(mxGetData(fixed));
    EXPECT_TRUE(held[0] && !held[1] && !held[2] && !held[3]);
    ASSERT_TRUE(mxIsLogical(mxGetField(info, 0, "atbound")));

    // Nothing held (all NaN) is no fit of its own: any method takes it.
    const Arg none(host::make_double(1, 4, {nan, nan, nan, nan}));
    const auto ecf = fitargs::run({x, "Method", "ecf", "Fixed", none});
    const auto plain = fitargs::run({x, "Method", "ecf"});
    ASSERT_TRUE(ecf.ok) << ecf.error;
    EXPECT_EQ(host::real_of(ecf.outputs[0].get()), host::real_of(plain.outputs[0].get()));
}

// Ctrl-C ends every method and a panel with the interrupt's identifier, holding
// nothing; the call after it runs.
TEST(Stablefit, InterruptEndsEveryFit) {
    const Arg x(column(series(3000)));
    const Arg panel(host::make_double(500, 6, series(3000)));
    const std::vector<std::vector<Arg>> calls = {
        {x}, {x, "Method", "ecf"}, {x, "Method", "quantile"}, {panel}, {panel, "Method", "ecf"}};
    const std::size_t live = host::live_arrays();
    for (const auto& call : calls) {
        host::set_interrupt_after(1);
        auto r = fitargs::run(call, 3);
        host::set_interrupt_after(0);
        ASSERT_FALSE(r.ok);
        EXPECT_EQ(r.error_id, "gifstable:stablefit:interrupted") << r.error;
        EXPECT_EQ(host::live_arrays(), live);
        EXPECT_EQ(host::live_blocks(), 0u);
    }
    EXPECT_TRUE(fitargs::run({x}).ok);
}

TEST(Stablefit, HostEndingTheCallLeavesNothing) {
    const Arg x(column(series(300)));
    const std::size_t arrays = host::live_arrays(), blocks = host::live_blocks();
    host::set_allocation_limit(8);  // no output of more than one double
    auto r = fitargs::run({x, "Method", "ecf"}, 3);
    host::set_allocation_limit(SIZE_MAX);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(host::live_arrays(), arrays);
    EXPECT_EQ(host::live_blocks(), blocks);
}

}  // namespace
