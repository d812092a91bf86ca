// Estimation building blocks of the stable-law library: a small complex record
// with its arithmetic, the empirical characteristic function, an unweighted
// least-squares line fit, a nearest-value search and a tail-index estimate.
// None allocates, keeps state or calls another.
#pragma once

#include <cstdint>

struct Complex {
    double re;
    double im;
};

Complex stable_Complex(double re, double im);
// The modulus, scaled so that large parts are never squared: no overflow at 1e300.
double stable_Cabs(Complex z);
Complex stable_Cadd(Complex a, Complex b);
// Division by a real number, in IEEE arithmetic (d = 0 gives infinities or NaN).
Complex stable_Cquo(Complex z, double d);

// The empirical characteristic function of x[0..n-1] at t: the means of cos(t x)
// and sin(t x), summed in index order. n = 0 gives NaN parts.
Complex stable_phiemp(double t, const double* x, int32_t n);

// Fits y = a + b x to the points (x[i], y[i]), start <= i < n, by unweighted least
// squares; siga and sigb are the standard errors for unit-variance observations
// (not scaled by the scatter). start >= n gives NaN a, b, siga and +inf sigb; all x
// equal gives NaN a and b.
void stable_reg(const double* x, const double* y, int32_t n, int32_t start, double& a, double& b,
                double& siga, double& sigb);

// The index of the element of x[0..n-1] nearest to v (the lowest on ties) and its
// distance |x[index] - v|. For n below 1 there is no element: nothing is read,
// dist is NaN and index -1.
void stable_root(const double* x, int32_t n, double v, double& dist, int32_t& index);

// Tail index ln 2 / (ln y[m-k+1] - ln y[m-2k+1]) for y sorted ascending, m the
// index of its largest element (y holds m + 1 values): the k-th and 2k-th largest
// values. When either index falls outside 0..m (k < 1, 2k - 1 > m, m < 0) nothing
// is read and the result is NaN.
double stable_alpha(const double* y, int32_t k, int32_t m);
