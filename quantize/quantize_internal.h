// Test-only view into the quantizer: the boxes of the median cut, the
// nearest-colour search and its count, and a way to make working storage fail.
// Production code calls quantize() alone.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quantize/cube.h"

namespace quantize_internal {

// Counts the histogram of npixels pixels (red, green, blue bytes, npixels >= 1)
// and splits boxes for `wanted` colours (1..256) as quantize does; returns the
// boxes in use, in index order.
std::vector<Cube> median_cut(const uint8_t* pixels, int32_t npixels, int32_t wanted);

// Makes the first box of the pixels and cuts it once along `axis` ('r', 'g' or
// 'b': rsplit, gsplit or bsplit); returns the boxes in use afterwards, one when
// the split was dropped.
std::vector<Cube> cut_first_box(const uint8_t* pixels, int32_t npixels, char axis);

// The weighted nearest-colour search over the colours (rcol, gcol, bcol) of
// `boxes` (1..256 of them).
int32_t nearest_of(std::span<const Cube> boxes, int32_t r, int32_t g, int32_t b);

// Number of nearest-colour searches the last quantize call made.
int32_t nearest_searches();

// Makes the allocation of working storage n places from now (0: the next one)
// fail, once. Defined by the substitute storage unit that tests link
// (tests/quantize/failing_storage.cpp), not by the quantizer.
void fail_allocation(int32_t n);

}  // namespace quantize_internal
