// Standard alpha-stable random numbers (Chambers-Mallows-Stuck) and their two
// building blocks, a uniform angle and a unit exponential. All randomness comes
// from the process-wide drand48 state, which this unit never seeds.
#pragma once

// U = (r - 0.5) * pi for one drand48 value r: U in [-pi/2, pi/2).
double stable_uniform();

// W = -ln(1 - r) for one drand48 value r: W in [0, +inf), always finite.
double stable_expo();

// One standard (scale 1, location 0) stable variate; draws U, then W. Its law:
//   alpha = 2:     E exp(itX) = exp(-t^2) (normal, variance 2), whatever beta;
//   alpha = 1:     exp(-|t| (1 + i beta (2/pi) sign(t) ln|t|));
//   otherwise:     exp(-|t|^alpha exp(-i (pi/2) beta K sign(t))), K = 1 - |1 - alpha|.
// Note the skewness of the last form: for alpha > 1 beta = +1 leans the other way
// from the usual S1 form's beta = +1. Arguments are not checked; outside
// 0 < alpha <= 2, -1 <= beta <= 1 the result is whatever the formulas give.
double stable_s(double alpha, double beta);
