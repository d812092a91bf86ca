// Gateway of the stablelike command: the negative log-likelihood of a sample
// under given stable-law parameters, and the inverse of the observed information
// there (the asymptotic covariance of an estimate at those parameters).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/fit_args.h"
#include "interface/gateway_args.h"
#include "interface/host_services.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"
#include "interface/options.h"
#include "stable/stable_fit.h"

namespace {

struct Request {
    double theta[4] = {0, 0, 0, 0};
    std::span<const double> x;
    int form = 1;
    const mxArray* frequency = nullptr;
    fit_args::Frequency counts;
};

const Refusal* take_param(const mxArray* v, Request& req) {
    static constexpr Refusal kParam{"param", "Param must be 0 (S0 form) or 1 (S1 form)\n"};
    if (!IsRealScalar(v) || (MatrixGetScalar(v) != 0 && MatrixGetScalar(v) != 1)) return &kParam;
    req.form = static_cast<int>(MatrixGetScalar(v));
    return nullptr;
}

const Refusal* take_frequency(const mxArray* v, Request& req) {
    req.frequency = v;  // checked against x once both are read
    return nullptr;
}

constexpr Option<Request> kOptions[] = {{"Param", take_param}, {"Frequency", take_frequency}};

Request read_request() {
    if (Interf.nrhs < 2)
        InterfFail("nargin", "give the parameters and the sample: stablelike(params, x)\n");
    if (Interf.nlhs > 2) InterfFail("nargout", "there are two outputs: [nlogL, avar]\n");
    Request req;
    const mxArray* pm = Interf.prhs[0];
    const char* const bad_params =
        "params must be [alpha beta location scale]: 0.1 <= alpha <= 2, -1 <= beta <= 1, a "
        "finite location, 0 < scale < Inf\n";
    if (!IsRealFullDouble(pm) || MatrixNumberOfElements(pm) != 4) InterfFail("params", bad_params);
    const double* p = MatrixGetPr(pm);
    if (!(p[0] >= 0.1 && p[0] <= 2) || !(p[1] >= -1 && p[1] <= 1) || !std::isfinite(p[2]) ||
        !(p[3] > 0 && std::isfinite(p[3]))) {
        InterfFail("params", bad_params);
    }
    for (int j = 0; j < 4; ++j) req.theta[j] = p[j];
    const mxArray* xm = Interf.prhs[1];
    if (!IsRealFullDouble(xm) || MatrixNumberOfDimensions(xm) != 2 ||
        (MatrixGetHeight(xm) != 1 && MatrixGetWidth(xm) != 1) || MatrixNumberOfElements(xm) == 0) {
        InterfFail("x", "x must be a non-empty full real double vector\n");
    }
    const auto n = static_cast<std::size_t>(MatrixNumberOfElements(xm));
    const double* v = MatrixGetPr(xm);
    fit_args::require_finite(v, n, "x");
    req.x = {v, n};
    ReadOptions(InterfArgs(2), kOptions, req);
    if (req.frequency != nullptr) req.counts = fit_args::frequency_of(req.frequency, n, 1, 1);
    return req;
}

}  // namespace

void LAB_stablelike() {
    const Request req = read_request();
    StableFit fit;
    FitStatus status = FitStatus::no_memory;
    {
        // With frequencies, the sample with each value repeated (released
        // before anything can end the command).
        std::vector<double> repeated;
        std::span<const double> x = req.x;
        if (req.counts.w == nullptr ||
            fit_args::repeat_by_frequency(req.x.data(), req.x.size(), req.counts, 0, repeated)) {
            if (req.counts.w != nullptr) x = repeated;
            StopCheck stop(InterfInterrupted);
            status = stable_information(x, req.theta, req.form, &stop, fit);
        }
    }
    if (status == FitStatus::interrupted) InterfFailInterrupted();
    if (status == FitStatus::no_memory)
        InterfFail("memory", "not enough memory for the likelihood\n");
    if (status != FitStatus::ok) InterfFail("params", "no likelihood at these parameters\n");

    // Outputs, from values held on the stack only.
    mxArray* nlogl = MatrixCreate(1, 1, "real");
    MatrixGetPr(nlogl)[0] = -fit.loglik;
    ReturnParam(nlogl);
    if (Interf.nlhs < 2) return;
    mxArray* avar = MatrixCreate(4, 4, "real");
    double* a = MatrixGetPr(avar);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) a[j + 4 * k] = stable_fit_cov(fit, j, k);
    }
    ReturnParam(avar);
}

DEFINE_MODULE_ENTRY(LAB_stablelike, "stablelike")
