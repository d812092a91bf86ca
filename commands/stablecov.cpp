// Gateway of the stablecov command: the covariation of the first coordinate of an
// n-by-2 sample on the second, from the spectral measure of its k largest points:
// by default the integral against the empirical measure taken point by point
// (stable_cov_points); with 'Method', 'arcs' the library's sum over 101 arcs
// (stable_cov's value, computed in one pass by stable_cov_arcs). The two moduli
// the sums read come from stable_extreme_moduli; Ctrl-C is looked for
// throughout.
//
// stable_cov integrates against the scaled measure D = R^alpha N / n, R the
// (k+1)-th largest modulus: for a stable vector, r^alpha P(|X| > r, angle in A)
// tends to C_alpha Gamma(A), Gamma the spectral measure and
//   C_alpha = (1 - alpha) / (Gamma(2 - alpha) cos(pi alpha / 2)),
// so the sum estimates C_alpha times the covariation. The command divides by
// C_alpha and returns the covariation itself.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "commands/fit_args.h"
#include "interface/host_services.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/options.h"
#include "interface/stop.h"
#include "stable/stable_spectral.h"

namespace {

double tail_constant(double alpha) {
    return (1 - alpha) / (std::tgamma(2 - alpha) * std::cos(std::numbers::pi * alpha / 2));
}

struct Request {
    bool arcs = false;  // 'Method', 'arcs': the library's sum over arcs
};

const Refusal* take_method(const mxArray* value, Request& req) {
    static constexpr Refusal kMethod{"method", "Method must be 'points' or 'arcs'\n"};
    static constexpr const char* kMethods[] = {"points", "arcs"};
    const int32_t method = MatrixIsString(value) ? WordIndex(value, kMethods) : -1;
    if (method < 0) return &kMethod;
    req.arcs = method == 1;
    return nullptr;
}

constexpr Option<Request> kOptions[] = {
    {"Method", take_method},
};

}  // namespace

void LAB_stablecov() {
    using namespace fit_args;
    if (Interf.nrhs < 3) {
        InterfFail("nargin", "give 3 inputs, stablecov(X, k, alpha), and optionally 'Method', m\n");
    }
    if (Interf.nlhs > 1) InterfFail("nargout", "there is one output only\n");
    StopCheck stop(InterfInterrupted);
    const Bivariate s = bivariate_sample(Interf.prhs[0], &stop);
    if (s.n < 2) InterfFail("k", "X must have at least 2 rows\n");
    const int32_t k = count_in(Interf.prhs[1], 1, s.n - 1, "k",
                               "k must be an integer from 1 to n - 1, n the number of rows of X\n");
    const double alpha = real_scalar(Interf.prhs[2], "alpha", "alpha must be a real scalar\n");
    if (!(alpha > 1 && alpha < 2)) InterfFail("alpha", "alpha must lie in (1, 2)\n");
    Request req;
    ReadOptions(InterfArgs(3), kOptions, req);

    // Nothing is held while the sample is read: the host may end the command at
    // any poll.
    ExtremeModuli moduli;
    double estimate = 0;
    const bool done = stable_extreme_moduli(s.x, s.y, s.n, k, moduli, &stop) &&
                      (req.arcs ? stable_cov_arcs(s.x, s.y, s.n, moduli, alpha, estimate, &stop)
                                : stable_cov_points(s.x, s.y, s.n, moduli, alpha, estimate, &stop));
    if (!done || stop.poll_now()) InterfFailInterrupted();

    mxArray* out = MatrixCreate(1, 1, "real");
    MatrixGetPr(out)[0] = estimate / tail_constant(alpha);
    ReturnParam(out);
}

DEFINE_MODULE_ENTRY(LAB_stablecov, "stablecov")
