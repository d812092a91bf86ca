// Sample routines of the quantile estimator: block means of the sample, the
// ascending sort of a level's means, and the mean of a sequence.
#pragma once

#include <array>
#include <cstdint>
#include <span>

class WorkerPool;

// Rounding rule of the block counts and quantile positions: floor(v) when the
// fraction of v is below one half, otherwise ceil(v) (a half rounds up).
int32_t stable_round(double v);

// Positions, from 0, of the 0.95, 0.75, 0.5, 0.25 and 0.05 quantiles among a
// level's L >= 1 sorted block means, Q being its number of complete blocks:
// stable_round(Q * p), except that a position past the last mean (it can reach L
// when L = Q) takes the last, largest mean.
std::array<int32_t, 5> stable_quantile_positions(int32_t Q, int32_t L);

// Mean of block i (from 1) of m values: values[(i-1)*m] .. values[i*m - 1], summed
// in index order from +0 and divided by m. The caller keeps the block inside the
// sequence.
double stable_aggre(const double* values, int32_t m, int32_t i);

// Means of blocks 1 .. count of m values (m >= 1) of the n values into means[0 ..
// count-1]. A complete block's mean is stable_aggre's; a block cut short by the end
// of the sample is the mean of the values it holds (their sum in index order
// divided by their count); a block starting at or past n is NaN.
void stable_block_means(const double* values, int32_t n, int32_t m, int32_t count, double* means);

// Ascending sort, giving exactly what a straight insertion sort with a strict
// greater-than test gives: equal values (-0 and +0 included) keep their order, and
// a NaN stays where it is and splits the sequence into runs that are sorted each
// on its own. Long runs are radix-sorted by their bit patterns, in one of two ways:
// - scratch empty (or shorter than count): in place; the working storage is a few
//   tables on the stack, plus one bit per zero for a run holding zeros of both
//   signs. Returns false, with the values in an unspecified order, when that
//   storage cannot be had.
// - scratch of count doubles or more, not overlapping the values: a faster stable
//   sort that passes the values back and forth between them and the scratch (whose
//   contents it overwrites), with only stack tables besides. Always returns true.
//   With a pool of workers, long runs are sorted on its threads (no host call on
//   them), with the same result; tables of 16 KiB per thread besides.
[[nodiscard]] bool stable_sort(int32_t count, double* values, std::span<double> scratch = {},
                               WorkerPool* workers = nullptr);

// Mean of values[0] .. values[count-1], summed in index order; NaN for count 0.
double stable_E(const double* values, int32_t count);
