// stablelike through our host: the negative log-likelihood is the density's,
// the asymptotic covariance at the maximum-likelihood estimate is stablefit's,
// the S0 and S1 forms agree, the refusals with their identifiers, and Ctrl-C.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/commands/args.h"
#include "stable/stable_density.h"
#include "stable/stable_fit.h"
#include "stable/stable_fit_run.h"

namespace {

using fitargs::Arg;

std::vector<double> series(int n) {
    return fitargs::heavy_series(n, 0.25, 991.0, 0.314159, 2.8, 0.2);
}

host::ArrayPtr row(const std::vector<double>& v) { return host::make_double(1, v.size(), v); }

TEST(Stablelike, LikelihoodAndCovariance) {
    const auto v = series(1500);
    // The negative log-likelihood is the sum of the log-densities (S0 here; the
    // S1 location moved to S0 gives the same law).
    const struct {
        double alpha, beta, loc, scale;
    } laws[] = {{1.5, 0.2, 0.1, 1.0}, {0.9, -0.5, 0.0, 0.7}, {2.0, 0.0, 0.2, 1.4}};
    for (const auto& l : laws) {
        double exact = 0;
        for (double x : v) exact -= stable_logpdf((x - l.loc) / l.scale, l.alpha, l.beta, 0);
        exact += static_cast<double>(v.size()) * std::log(l.scale);
        auto r0 = fitargs::run({row({l.alpha, l.beta, l.loc, l.scale}), row(v), "Param", 0}, 2);
        ASSERT_TRUE(r0.ok) << r0.error;
        EXPECT_NEAR(mxGetScalar(r0.outputs[0].get()), exact, 1e-3) << l.alpha;
        const double loc1 = stable_loc1_from_s0(l.alpha, l.beta, l.scale, l.loc);
        auto r1 = fitargs::run({row({l.alpha, l.beta, loc1, l.scale}), row(v)}, 2);
        ASSERT_TRUE(r1.ok) << r1.error;
        EXPECT_NEAR(mxGetScalar(r1.outputs[0].get()), exact, 1e-3) << l.alpha;
        const auto a0 = host::real_of(r0.outputs[1].get()), a1 = host::real_of(r1.outputs[1].get());
        ASSERT_EQ(a0.size(), 16u);
        // alpha, beta and the scale do not depend on the form.
        for (int j : {0, 1, 3}) {
            if (j < 2 && l.alpha == 2) continue;
            EXPECT_NEAR(a1[5 * j], a0[5 * j], 1e-6 * std::fabs(a0[5 * j])) << j;
        }
        if (l.alpha == 2) {
            // alpha at its bound, beta not identified: NaN; the rest finite.
            EXPECT_TRUE(std::isnan(a0[0]) && std::isnan(a0[5]));
            EXPECT_TRUE(std::isfinite(a1[10]) && std::isfinite(a1[15]));
        }
    }
    // At the maximum-likelihood estimate: stablefit's covariance and logL.
    FitRequest req;
    StableFit fit;
    ASSERT_EQ(stable_fit_sample(v, req, nullptr, fit), SampleStatus::ok);
    auto r =
        fitargs::run({row({fit.theta[0], fit.theta[1], fit.theta[2], fit.theta[3]}), row(v)}, 2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(mxGetScalar(r.outputs[0].get()), -fit.loglik, 1e-6 * std::fabs(fit.loglik));
    const auto avar = host::real_of(r.outputs[1].get());
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) {
            const double want = stable_fit_cov(fit, j, k);
            EXPECT_NEAR(avar[j + 4 * k], want,
                        1e-4 * std::sqrt(stable_fit_cov(fit, j, j) * stable_fit_cov(fit, k, k)));
        }
    }
}

TEST(Stablelike, Refusals) {
    const Arg x(row(series(30)));
    const Arg good(row({1.5, 0, 0, 1}));
    const double nan = std::nan("");
    struct Case {
        std::vector<Arg> args;
        const char* id;
    };
    const std::vector<Case> cases = {
        {{}, "nargin"},
        {{good}, "nargin"},
        {{row({1.5, 0, 0}), x}, "params"},
        {{row({0.05, 0, 0, 1}), x}, "params"},
        {{row({1.5, 1.2, 0, 1}), x}, "params"},
        {{row({1.5, 0, nan, 1}), x}, "params"},
        {{row({1.5, 0, 0, 0}), x}, "params"},
        {{"abcd", x}, "params"},
        {{good, host::make_double(3, 3)}, "x"},
        {{good, host::make_double(0, 1)}, "x"},
        {{good, row({1, 2, nan})}, "x"},
        {{good, x, "Param", 2}, "param"},
        {{good, x, "Method", "ml"}, "options"},
        {{good, x, "Frequency", row(std::vector<double>(29, 1))}, "frequency"},
        {{good, x, "Frequency", row(std::vector<double>(30, -1))}, "frequency"},
        {{good, x, "Frequency", row(std::vector<double>(30, 0))}, "x"},
    };
    for (const auto& c : cases) {
        auto r = fitargs::run(c.args);
        ASSERT_FALSE(r.ok) << c.id;
        EXPECT_EQ(r.error_id, std::string("gifstable:stablelike:") + c.id) << r.error;
    }
    EXPECT_EQ(fitargs::run({good, x}, 3).error_id, "gifstable:stablelike:nargout");
    const std::size_t live = host::live_arrays();
    host::set_interrupt_after(1);
    auto r = fitargs::run({good, x}, 2);
    host::set_interrupt_after(0);
    EXPECT_EQ(r.error_id, "gifstable:stablelike:interrupted");
    EXPECT_EQ(host::live_arrays(), live);
}

}  // namespace
