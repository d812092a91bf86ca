// Gateway of the stablespectral command: the empirical spectral measure of an
// n-by-2 sample from its k largest points, on ntheta equal arcs of the circle:
// the threshold modulus from stable_extreme_moduli, the cumulative counts of the
// arcs from stable_arc_counts (stable_mspect's values, but for points exactly
// on an arc's end, which belong to that arc), Ctrl-C looked for throughout.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "commands/fit_args.h"
#include "interface/host_services.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/stop.h"
#include "stable/stable_spectral.h"

namespace {

constexpr int32_t default_arcs = 100;

}  // namespace

void LAB_stablespectral() {
    using namespace fit_args;
    const int32_t nrhs = Interf.nrhs;
    if (nrhs < 2 || nrhs > 3) {
        InterfFail("nargin", "give 2 or 3 inputs: stablespectral(X, k, ntheta)\n");
    }
    if (Interf.nlhs > 2) InterfFail("nargout", "there are two outputs: [theta, mass]\n");
    StopCheck stop(InterfInterrupted);
    const Bivariate s = bivariate_sample(Interf.prhs[0], &stop);
    if (s.n < 1) InterfFail("k", "X must have at least 1 row\n");
    const int32_t k = count_in(Interf.prhs[1], 1, s.n, "k",
                               "k must be an integer from 1 to n, n the number of rows of X\n");
    int32_t arcs = default_arcs;
    if (nrhs == 3) {
        arcs = count_in(Interf.prhs[2], 1, std::numeric_limits<int32_t>::max(), "ntheta",
                        "ntheta must be an integer from 1 to 2147483647\n");
    }

    // The outputs first: their own storage is all the work needs (the counts go
    // to the mass column, then become N / k in place).
    mxArray* theta_out = MatrixCreate(arcs, 1, "real");
    mxArray* mass_out = MatrixCreate(arcs, 1, "real");
    double* theta = MatrixGetPr(theta_out);
    double* mass = MatrixGetPr(mass_out);
    const auto m = static_cast<std::size_t>(arcs);
    for (int32_t j = 1; j <= arcs; ++j) theta[j - 1] = stable_arc_end(j, arcs);

    ExtremeModuli moduli;
    if (!stable_extreme_moduli(s.x, s.y, s.n, k, moduli, &stop) ||
        !stable_arc_counts(s.x, s.y, s.n, moduli.t, {mass, m}, &stop) || stop.poll_now()) {
        InterfFailInterrupted();
    }
    for (std::size_t j = 0; j < m; ++j) mass[j] /= k;  // stable_mspect's N / k
    ReturnParam(theta_out);
    ReturnParam(mass_out);
}

DEFINE_MODULE_ENTRY(LAB_stablespectral, "stablespectral")
