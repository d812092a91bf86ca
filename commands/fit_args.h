// Argument reading shared by the gateways of stablefit, stablelike, stablecov
// and stablespectral (beyond interface/gateway_args.h): real scalars, the
// frequencies (counts) of the fits' samples, and the n-by-2 sample of the
// bivariate commands. Errors end
// the command with InterfFail (gifstable:<command>:<reason>); messages end with
// a newline. Header only: gateways alone include it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "interface/error.h"
#include "interface/gateway_args.h"
#include "interface/host_services.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"
#include "interface/stop.h"

namespace fit_args {

// A real (non-complex, non-sparse) numeric scalar, or the command ends with
// reason and text.
inline double real_scalar(const mxArray* m, const char* reason, const char* text) {
    if (!IsRealScalar(m)) InterfFail(reason, text);
    return MatrixGetScalar(m);
}

// The counts of a sample of k columns of n values ('Frequency'): one per value
// of a column, the same for every column, or one per element.
struct Frequency {
    const double* w = nullptr;  // none: every value once
    bool per_element = false;   // n k counts, column by column
};

// Reads and checks f against k columns of n values: nonnegative whole counts,
// adding up to at least min_values and at most 2^31 - 1 in each column. Ends
// the command otherwise (reasons frequency and x).
inline Frequency frequency_of(const mxArray* f, std::size_t n, std::size_t k, double min_values) {
    const std::size_t count = MatrixNumberOfElements(f);
    if (!IsRealFullDouble(f) || MatrixNumberOfDimensions(f) != 2 ||
        !(count == n || count == n * k) ||
        (count == n && MatrixGetHeight(f) != 1 && MatrixGetWidth(f) != 1)) {
        InterfFail("frequency",
                   "Frequency must be a full real double vector with one count per value of x "
                   "(or a matrix the size of X)\n");
    }
    Frequency freq;
    freq.w = MatrixGetPr(f);
    freq.per_element = count != n;
    for (std::size_t c = 0; c < (freq.per_element ? k : 1); ++c) {
        double sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double v = freq.w[c * n + i];
            if (!(v >= 0 && v == std::floor(v) && v <= 2147483647.0)) {
                InterfFail("frequency", "Frequency must hold whole counts of 0 or more\n");
            }
            sum += v;
        }
        if (sum > 2147483647.0) {
            InterfFail("frequency",
                       "the frequencies of a column must add up to at most 2^31 - 1\n");
        }
        if (sum < min_values) {
            char message[96];
            std::snprintf(message, sizeof message,
                          "x must hold at least %.0f values (counted with their frequencies)\n",
                          min_values);
            InterfFail("x", message);
        }
    }
    return freq;
}

// Column c (n values at x) with each value repeated by its count, into out. No
// host calls (any thread). False when the memory cannot be had.
inline bool repeat_by_frequency(const double* x, std::size_t n, const Frequency& freq,
                                std::size_t c, std::vector<double>& out) {
    const double* w = freq.w + (freq.per_element ? c * n : 0);
    try {
        std::size_t total = 0;
        for (std::size_t i = 0; i < n; ++i) total += static_cast<std::size_t>(w[i]);
        out.clear();
        out.reserve(total);
        for (std::size_t i = 0; i < n; ++i)
            out.insert(out.end(), static_cast<std::size_t>(w[i]), x[i]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The count values at v must be finite, or the command ends with reason name
// and "NAME must hold finite values only". Checked in pieces with Ctrl-C looked
// for between them (stop, may be null).
inline void require_finite(const double* v, std::size_t count, const char* name,
                           StopCheck* stop = nullptr) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    for (std::size_t i0 = 0; i0 < count; i0 += kPiece) {
        if (stop != nullptr && stop->poll()) InterfFailInterrupted();
        const std::size_t i1 = std::min(count, i0 + kPiece);
        for (std::size_t i = i0; i < i1; ++i) {
            if (!std::isfinite(v[i])) {
                char message[64];
                std::snprintf(message, sizeof message,
                              "%s must hold finite values only (no NaN or Inf)\n", name);
                InterfFail(name, message);
            }
        }
    }
}

// An n-by-2 sample: point i is (x[i], y[i]), the columns of the matrix.
struct Bivariate {
    const double* x = nullptr;
    const double* y = nullptr;
    int32_t n = 0;
};

// X must be a full real double matrix of two columns holding finite values
// (NaN has no angle, an infinite point no modulus to rank). The values are
// checked in pieces with Ctrl-C looked for between them (stop, may be null).
inline Bivariate bivariate_sample(const mxArray* m, StopCheck* stop) {
    if (!IsRealFullDouble(m) || MatrixNumberOfDimensions(m) != 2) {
        InterfFail("X", "X must be a full real double matrix of n rows and 2 columns\n");
    }
    if (MatrixGetWidth(m) != 2) InterfFail("X", "X must have 2 columns (one point per row)\n");
    Bivariate s;
    s.n = MatrixGetHeight(m);
    const double* v = MatrixGetPr(m);
    s.x = v;
    s.y = v + s.n;
    require_finite(v, 2 * static_cast<std::size_t>(s.n), "X", stop);
    return s;
}

// An integer from lo to hi, or the command ends with reason and text.
inline int32_t count_in(const mxArray* m, int32_t lo, int32_t hi, const char* reason,
                        const char* text) {
    const double k = real_scalar(m, reason, text);
    if (!(k == std::floor(k) && k >= lo && k <= hi)) InterfFail(reason, text);
    return static_cast<int32_t>(k);
}

}  // namespace fit_args
