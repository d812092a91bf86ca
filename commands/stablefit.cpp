// Gateway of the stablefit command: the four stable-law parameters of a sample
// (or of each column of a panel) with standard errors and confidence intervals,
// by maximum likelihood (default), by the regressions on the empirical
// characteristic function, or by the quantile method (tailprobe's level 1), in
// the S1 form (default) or the S0 form.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <span>
#include <vector>

#include "commands/fit_args.h"
#include "interface/gateway_args.h"
#include "interface/host_services.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"
#include "interface/options.h"
#include "interface/threads.h"
#include "stable/stable_fit_run.h"

namespace {

constexpr int32_t min_values = 10;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Request {
    const double* x = nullptr;
    std::size_t n = 0, k = 0;  // n values in each of k columns
    FitRequest fit;
    const mxArray* frequency = nullptr;  // the option's value, read once X is
    fit_args::Frequency counts;          // its counts
    bool start_given = false, fixed_given = false;
};

const char* const kMethods[] = {"ml", "ecf", "quantile"};  // FitMethod's order

const Refusal* take_method(const mxArray* v, Request& req) {
    static constexpr Refusal kMethod{"method", "Method must be 'ml', 'ecf' or 'quantile'\n"};
    const int32_t k = MatrixIsString(v) ? WordIndex(v, kMethods) : -1;
    if (k < 0) return &kMethod;
    req.fit.method = static_cast<FitMethod>(k);
    return nullptr;
}

const Refusal* take_param(const mxArray* v, Request& req) {
    static constexpr Refusal kParam{"param", "Param must be 0 (S0 form) or 1 (S1 form)\n"};
    if (!IsRealScalar(v) || (MatrixGetScalar(v) != 0 && MatrixGetScalar(v) != 1)) return &kParam;
    req.fit.form = static_cast<int>(MatrixGetScalar(v));
    return nullptr;
}

// Four parameters, NaN allowed (free or not given); each other value in range.
// lo_alpha: the smallest alpha accepted.
bool four_values(const mxArray* v, double lo_alpha, double out[4]) {
    if (!IsRealFullDouble(v) || MatrixNumberOfElements(v) != 4) return false;
    const double* p = MatrixGetPr(v);
    const bool alpha_ok = std::isnan(p[0]) || (p[0] >= lo_alpha && p[0] <= 2);
    const bool beta_ok = std::isnan(p[1]) || (p[1] >= -1 && p[1] <= 1);
    const bool loc_ok = std::isnan(p[2]) || std::isfinite(p[2]);
    const bool scale_ok = std::isnan(p[3]) || (p[3] > 0 && std::isfinite(p[3]));
    if (!(alpha_ok && beta_ok && loc_ok && scale_ok)) return false;
    for (int j = 0; j < 4; ++j) out[j] = p[j];
    return true;
}

const Refusal* take_start(const mxArray* v, Request& req) {
    static constexpr Refusal kStart{
        "start",
        "Start must be [alpha beta location scale]: 0.1 <= alpha <= 2, -1 <= beta <= 1, scale "
        "> 0 (NaN: the quantile estimate's)\n"};
    if (!four_values(v, 0.1, req.fit.start)) return &kStart;
    req.start_given = true;
    return nullptr;
}

const Refusal* take_fixed(const mxArray* v, Request& req) {
    static constexpr Refusal kFixed{
        "fixed",
        "Fixed must be [alpha beta location scale] with NaN for the parameters to fit: 0.1 <= "
        "alpha <= 2, -1 <= beta <= 1, scale > 0\n"};
    if (!four_values(v, 0.1, req.fit.held)) return &kFixed;
    // Only a value held makes it an ML fit's option: all NaN holds nothing.
    for (double h : req.fit.held) req.fixed_given = req.fixed_given || !std::isnan(h);
    return nullptr;
}

const Refusal* take_frequency(const mxArray* v, Request& req) {
    req.frequency = v;  // checked against X once both are read
    return nullptr;
}

const Refusal* take_alpha(const mxArray* v, Request& req) {
    static constexpr Refusal kAlpha{
        "alpha", "Alpha must be a number between 0 and 1 (0.05 for 95% intervals)\n"};
    if (!IsRealScalar(v) || !(MatrixGetScalar(v) > 0 && MatrixGetScalar(v) < 1)) return &kAlpha;
    req.fit.level = MatrixGetScalar(v);
    return nullptr;
}

constexpr Option<Request> kOptions[] = {
    {"Method", take_method}, {"Param", take_param},         {"Start", take_start},
    {"Fixed", take_fixed},   {"Frequency", take_frequency}, {"Alpha", take_alpha},
};

Request read_request() {
    const int32_t nrhs = Interf.nrhs;
    if (nrhs < 1) InterfFail("nargin", "give the sample: stablefit(x, ...)\n");
    if (Interf.nlhs > 3) InterfFail("nargout", "there are three outputs: [theta, se, info]\n");
    const mxArray* xm = Interf.prhs[0];
    if (!IsRealFullDouble(xm) || MatrixNumberOfDimensions(xm) != 2) {
        InterfFail("x",
                   "x must be a full real double vector, or a matrix of one sample per column\n");
    }
    Request req;
    const auto rows = static_cast<std::size_t>(MatrixGetHeight(xm));
    const auto cols = static_cast<std::size_t>(MatrixGetWidth(xm));
    // A row or a column is one sample; a matrix a panel of columns.
    const bool vector = rows == 1 || cols == 1;
    req.n = vector ? rows * cols : rows;
    req.k = vector ? 1 : cols;
    const double* v = MatrixGetPr(xm);
    fit_args::require_finite(v, req.n * req.k, "x");
    req.x = v;
    ReadOptions(InterfArgs(1), kOptions, req);
    if (req.fixed_given && req.fit.method != FitMethod::ml) {
        InterfFail("fixed", "Fixed holds parameters of a maximum-likelihood fit: 'Method', 'ml'\n");
    }
    if (req.start_given && req.fit.method == FitMethod::quantile) {
        InterfFail("start", "Start is for the iterative methods, 'ml' and 'ecf'\n");
    }
    if (req.frequency != nullptr) {
        req.counts = fit_args::frequency_of(req.frequency, req.n, req.k, min_values);
    } else if (req.n < static_cast<std::size_t>(min_values)) {
        InterfFail("x", "x must hold at least 10 values\n");
    }
    return req;
}

// One column's fit, as the workers leave it for the outputs.
struct Outcome {
    StableFit fit;
    SampleStatus status;
};

// Fits column c into out (on any thread: no host calls).
void fit_column(const Request& req, std::size_t c, StopCheck* stop, Outcome& out) {
    std::span<const double> x(req.x + c * req.n, req.n);
    std::vector<double> repeated;
    if (req.counts.w != nullptr) {
        if (!fit_args::repeat_by_frequency(req.x + c * req.n, req.n, req.counts, c, repeated)) {
            out.status = SampleStatus::no_memory;
            return;
        }
        x = repeated;
    }
    out.status = stable_fit_sample(x, req.fit, stop, out.fit);
}

// Ends the command for a column that did not fit (its number given in a panel).
[[noreturn]] void fail_column(SampleStatus status, std::size_t c, std::size_t k) {
    const char* reason = "failed";
    const char* text = "the fit found no estimate for this sample";
    switch (status) {
        case SampleStatus::no_memory:
            reason = "memory";
            text = "not enough memory for the fit";
            break;
        case SampleStatus::unbounded:
            reason = "unbounded";
            text = "the likelihood has no maximum: the scale falls towards 0 (many equal values?)";
            break;
        case SampleStatus::degenerate:
            reason = "degenerate";
            text = "the sample has no spread to fit (its quartiles coincide)";
            break;
        case SampleStatus::interrupted:
            InterfFailInterrupted();
        default:
            break;
    }
    char message[160];
    if (k == 1) {
        std::snprintf(message, sizeof message, "%s\n", text);
    } else {
        std::snprintf(message, sizeof message, "column %zu: %s\n", c + 1, text);
    }
    InterfFail(reason, message);
}

mxArray* scalar(double v) {
    mxArray* m = MatrixCreate(1, 1, "real");
    MatrixGetPr(m)[0] = v;
    return m;
}

mxArray* logical_row(const bool (&v)[4]) {
    const std::size_t dims[] = {1, 4};
    mxArray* m = MatrixCreateLogicalArray(dims);
    uint8_t* b = MatrixGetBytes(m);
    for (int j = 0; j < 4; ++j) b[j] = v[j] ? 1 : 0;
    return m;
}

// Element c of the info structure array.
void set_info(mxArray* info, std::size_t c, const Request& req, const StableFit& fit) {
    MatrixSetField(info, c, "method",
                   MatrixCreateString(kMethods[static_cast<int>(req.fit.method)]));
    MatrixSetField(info, c, "param", scalar(req.fit.form));
    MatrixSetField(info, c, "logL", scalar(fit.loglik));
    MatrixSetField(info, c, "iterations", scalar(fit.iterations));
    MatrixSetField(info, c, "converged", MatrixCreateLogical(fit.converged));
    mxArray* cov = MatrixCreate(4, 4, "real");
    double* v = MatrixGetPr(cov);
    for (int j = 0; j < 4; ++j) {
        for (int k = 0; k < 4; ++k) v[j + 4 * k] = stable_fit_cov(fit, j, k);
    }
    MatrixSetField(info, c, "cov", cov);
    mxArray* ci = MatrixCreate(2, 4, "real");
    double* w = MatrixGetPr(ci);
    for (int j = 0; j < 4; ++j) {
        w[2 * j] = fit.ci[0][j];
        w[2 * j + 1] = fit.ci[1][j];
    }
    MatrixSetField(info, c, "ci", ci);
    MatrixSetField(info, c, "atbound", logical_row(fit.at_bound));
    MatrixSetField(info, c, "fixed", logical_row(fit.held));
}

}  // namespace

void LAB_stablefit() {
    const Request req = read_request();
    const std::size_t k = req.k;

    // The columns' outcomes in host memory: nothing of ours is held where the
    // host may end the command (making the outputs below).
    HostArray<Outcome> results;
    if (!results.make(k)) InterfFail("memory", "not enough memory for the fits\n");
    StopCheck stop(InterfInterrupted);
    bool finished = true;
    if (k == 1) {
        // One sample: the fit's own work is threaded.
        fit_column(req, 0, &stop, results[0]);
    } else {
        // A panel: one column per thread at a time.
        finished = ParallelBlocks(
            k, 1,
            [&](std::size_t from, std::size_t to) {
                for (std::size_t c = from; c < to; ++c) fit_column(req, c, &stop, results[c]);
            },
            &stop);
    }
    if (!finished || stop.stopped()) {
        results.clear();
        InterfFailInterrupted();
    }
    for (std::size_t c = 0; c < k; ++c) {
        if (results[c].status != SampleStatus::ok) {
            const SampleStatus s = results[c].status;
            results.clear();
            fail_column(s, c, k);
        }
    }

    // Outputs: row c is column c's fit.
    const auto rows = static_cast<int32_t>(k);
    mxArray* theta = MatrixCreate(rows, 4, "real");
    mxArray* se = MatrixCreate(rows, 4, "real");
    double* t = MatrixGetPr(theta);
    double* s = MatrixGetPr(se);
    for (std::size_t c = 0; c < k; ++c) {
        for (std::size_t j = 0; j < 4; ++j) {
            t[c + k * j] = results[c].fit.theta[j];
            s[c + k * j] = stable_fit_se(results[c].fit, static_cast<int>(j));  // NaN: none
        }
    }
    ReturnParam(theta);
    ReturnParam(se);
    if (Interf.nlhs < 3) return;

    const char* const fields[] = {"method", "param", "logL",    "iterations", "converged",
                                  "cov",    "ci",    "atbound", "fixed"};
    mxArray* info = MatrixCreateStructArray(k, 1, fields);
    for (std::size_t c = 0; c < k; ++c) set_info(info, c, req, results[c].fit);
    ReturnParam(info);
}

DEFINE_MODULE_ENTRY(LAB_stablefit, "stablefit")
