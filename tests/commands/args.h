// Argument lists for calls of one command through our host.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

extern "C" void mexFunction(int, mxArray**, int, const mxArray**);

namespace fitargs {

// One argument: a number, text, or any array.
struct Arg {
    Arg(double v) : Arg(host::make_scalar(v)) {}
    Arg(int v) : Arg(host::make_scalar(v)) {}
    Arg(const char* text) : Arg(host::make_string(text)) {}
    Arg(host::ArrayPtr a) : array(a.release(), host::ArrayDeleter{}) {}
    std::shared_ptr<mxArray> array;
};

inline host::CallResult run(const std::vector<Arg>& args, int nlhs = 1) {
    std::vector<const mxArray*> in;
    for (const auto& a : args) in.push_back(a.array.get());
    return host::call(mexFunction, nlhs, in);
}

// A heavy-tailed, skewed series without a generator: n values of the fixed
// recurrence u <- frac(u * a + b) from u0, each tan(v) + skew |tan(v)| with
// v = (u - 1/2) spread.
inline std::vector<double> heavy_series(int n, double u0, double a, double b, double spread,
                                        double skew) {
    std::vector<double> x;
    double u = u0;
    for (int i = 0; i < n; ++i) {
        u = std::fmod(u * a + b, 1.0);
        const double v = (u - 0.5) * spread;
        x.push_back(std::tan(v) + skew * std::fabs(std::tan(v)));
    }
    return x;
}

// An n-by-2 matrix from two columns.
inline host::ArrayPtr two_columns(const std::vector<double>& x, const std::vector<double>& y) {
    std::vector<double> v = x;
    v.insert(v.end(), y.begin(), y.end());
    return host::make_double(x.size(), 2, v);
}

}  // namespace fitargs
