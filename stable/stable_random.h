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
// from the usual S1 form's beta = +1. For 0 < alpha <= 2, -1 <= beta <= 1 the
// result is never NaN: a finite value, or +-inf / +-0 where the variate lies
// beyond the doubles; for alpha < 1 and beta = +1 (-1) its sign bit is clear
// (set). Outside that range arguments are not checked and the result is whatever
// the formulas give.
double stable_s(double alpha, double beta);

// The variate stable_s returns for the draws U (from stable_uniform) and W (from
// stable_expo): stable_s(alpha, beta) is stable_s_at(alpha, beta, U, W) for the
// next two draws, bit for bit.
double stable_s_at(double alpha, double beta, double U, double W);

// Below this alpha, K = 1 - |1 - alpha| keeps fewer than half of alpha's bits
// (1 - alpha rounds); the generator then uses K / alpha = 1 exactly.
inline constexpr double stable_small_alpha = 0x1p-26;
