// The parameterization changes, the model's characteristic function and the
// exact log-likelihood shared by the fits.
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <numbers>

#include "stable/stable_density.h"
#include "stable/stable_fit.h"

namespace {
// Holds the formulas that tie the S0 and S1 forms of the stable law together, and evaluates the
// law itself. One helper gives the location shift with its partial derivatives; the two location
// converters apply it with opposite signs, and the fit conversion also uses the derivatives to
// carry the covariance over. The characteristic function and the log-likelihood work in S0 and
// keep no state between calls.
constexpr double pi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The S1 location minus the S0 location, and its derivatives.
struct Shift {
    double value, d_alpha, d_beta, d_scale;
};

Shift shift_of(double alpha, double beta, double scale) {
    if (alpha == 1) {
        const double l = std::log(scale);
        return {-beta * (2 / pi) * scale * l, 0.0, -(2 / pi) * scale * l,
                -beta * (2 / pi) * (l + 1)};
    }
    const double T = std::tan(pi * alpha / 2);
    const double sec2 = 1 + T * T;
    // With alpha 0.5, T is 1, so beta 0.5 and scale 2 give a shift of -1: loc0 = 3 becomes loc1 =
    // 2.
    return {-beta * scale * T, -beta * scale * (pi / 2) * sec2, -scale * T, -beta * T};
}
}  // namespace

double stable_loc0_from_s1(double alpha, double beta, double scale, double loc1) {
    return loc1 - shift_of(alpha, beta, scale).value;
}

double stable_loc1_from_s0(double alpha, double beta, double scale, double loc0) {
    return loc0 + shift_of(alpha, beta, scale).value;
}

// Works in place and adds the shift on each call, so call it once per S0 fit.
void stable_fit_to_s1(StableFit& fit) {
    const double a = fit.theta[0], b = fit.theta[1], c = fit.theta[3];
    const Shift s = shift_of(a, b, c);
    fit.theta[2] += s.value;
    // loc1 = loc0 + shift(alpha, beta, scale): row 2 of the Jacobian.
    const double J[4] = {s.d_alpha, s.d_beta, 1.0, s.d_scale};
    double row[4];
    for (int j = 0; j < 4; ++j) {
        double v = 0;
        for (int k = 0; k < 4; ++k) {
            // A parameter without covariance (NaN) and a zero derivative add nothing.
            if (J[k] != 0) v += J[k] * fit.cov[k][j];
        }
        row[j] = v;
    }
    // The variance is J cov J', built from row while fit.cov still holds its S0 entries.
    double var = 0;
    for (int k = 0; k < 4; ++k) {
        if (J[k] != 0) var += row[k] * J[k];
    }
    for (int j = 0; j < 4; ++j) {
        fit.cov[2][j] = row[j];
        fit.cov[j][2] = row[j];
    }
    // Must come last, since the loop above put row[2], a mere covariance, on the diagonal.
    fit.cov[2][2] = var;
}

void stable_logcf0(double t, double alpha, double beta, double scale, double loc, double& re,
                   double& im) {
    const double at = std::fabs(scale * t);
    const double sg = t > 0 ? 1.0 : (t < 0 ? -1.0 : 0.0);
    // Returns before log(0) below.
    if (at == 0) {
        re = 0;
        im = loc * t;
        return;
    }
    const double p = std::pow(at, alpha);
    re = -p;
    double skew;
    if (alpha == 1) {
        // The limit of the other branch as alpha -> 1.
        skew = (2 / pi) * std::log(at);
    } else {
        // tan(pi alpha / 2) (|ct|^(1-alpha) - 1), finite as alpha -> 1.
        skew = std::tan(pi * alpha / 2) * std::expm1((1 - alpha) * std::log(at));
    }
    im = -p * beta * sg * skew + loc * t;
}

double stable_loglik(std::span<const double> x, const double theta[4]) {
    const double alpha = theta[0], beta = theta[1], loc = theta[2], scale = theta[3];
    if (!(scale > 0) || !std::isfinite(scale) || !std::isfinite(loc)) return kNaN;
    const std::size_t n = x.size();
    // The first n slots hold standardized points, the next n their log-densities; the extra one
    // keeps the size nonzero for an empty sample.
    std::unique_ptr<double[]> z(new (std::nothrow) double[2 * n + 1]);
    if (!z) return kNaN;
    for (std::size_t i = 0; i < n; ++i) z[i] = (x[i] - loc) / scale;
    stable_pdf_many({z.get(), n}, alpha, beta, 0, true, {z.get() + n, n});
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += z[n + i];
    // Standardizing divides each density by scale, hence n ln(scale) off the sum.
    return sum - static_cast<double>(n) * std::log(scale);
}
