// Stable densities and distribution functions (see stable_density.h).
#include "stable_density.h"

#include <cmath>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

double stable_pdf(double, double, double, int) { return kNaN; }
double stable_logpdf(double, double, double, int) { return kNaN; }
double stable_cdf(double, double, double, int, bool) { return kNaN; }
double stable_inv(double, double, double, int) { return kNaN; }

void stable_pdf_many(std::span<const double> x, double alpha, double beta, int param, bool log,
                     std::span<double> out) {
    if (x.size() != out.size()) return;
    for (std::size_t i = 0; i < x.size(); ++i)
        out[i] = log ? stable_logpdf(x[i], alpha, beta, param) : stable_pdf(x[i], alpha, beta, param);
}
