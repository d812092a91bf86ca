// Empirical spectral measure of a bivariate sample from its extreme points, and
// the covariation of the first coordinate on the second derived from it.
//
// The sample is x[0..n-1], y[0..n-1]. r holds moduli in ascending order, one per
// point at indices 1..n (so r holds n + 1 values; index 0 is never read). With k
// the number of extreme points, the routines read only the threshold
// t = r[n - k + 1] (the k-th largest modulus) and the radius R = r[n - k]. For k
// outside 1..n those would lie outside r: the routines then read nothing and
// return NaN (n of 0 or less therefore always gives NaN).
#pragma once

#include <cstdint>

// Distance of point i from the origin: sqrt(x^2 + y^2).
double stable_modu(const double* x, const double* y, int32_t i);
// Angle of point i in [0, 2pi], from the positive first axis towards the positive
// second one; y = -0 counts as 0; the origin has no angle (NaN).
double stable_arg(const double* x, const double* y, int32_t i);

// N(theta) / k, where N(theta) counts the points with angle <= theta and modulus
// >= t (a point without angle is never counted).
double stable_mspect(const double* x, const double* y, int32_t n, double theta, const double* r,
                     int32_t k);
// pow(R, p) * N(theta) / n.
double stable_dspect(const double* x, const double* y, int32_t n, double theta, const double* r,
                     int32_t k, double p);
// Left-point Riemann-Stieltjes sum over 101 equal arcs of cos(theta) times the
// signed power sin(theta)^<p-1> against stable_dspect: the covariation estimate,
// meant for 1 < p <= 2. Each term recounts the sample (202 passes).
double stable_cov(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                  double p);
