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
#include <span>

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

// The counts N(theta) of stable_mspect and stable_dspect (threshold t = r[n - k +
// 1]) at every angle of thetas, from one pass over the sample: counts[j] is
// N(thetas[j]) (a NaN angle counts nothing). scratch holds the angles of the
// points at or above the threshold: n doubles are always enough. Returns false,
// writing nothing, for k outside 1..n, counts shorter than thetas or scratch too
// short for the points it must hold.
[[nodiscard]] bool stable_spectral_counts(const double* x, const double* y, int32_t n,
                                          const double* r, int32_t k,
                                          std::span<const double> thetas, std::span<double> scratch,
                                          std::span<int32_t> counts);

// stable_cov's value, bit for bit, from one pass over the sample instead of 202:
// the 102 arc ends' counts come from stable_spectral_counts (scratch as there).
// NaN for k outside 1..n or scratch too short.
double stable_cov_once(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                       double p, std::span<double> scratch);

// The integral that stable_cov approximates, taken exactly against the empirical
// scaled measure: pow(R, p) / n times the sum, over the points counted at 2pi
// (modulus >= t, an angle at all), of each one's own weight cos(phi) times
// sin(phi)^<p-1>, in index order. stable_cov gives every point the weight of the
// left end of its arc instead; next to the first axis, where |sin|^(p-1) is
// steep for p near 1, that is far from the point's own (points just below pi
// weigh -0.5 at p = 1.2 instead of about 0). NaN for k outside 1..n.
double stable_cov_points(const double* x, const double* y, int32_t n, const double* r, int32_t k,
                         double p);
