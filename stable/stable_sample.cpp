#include "stable/stable_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

int32_t stable_round(double v) {
    const double f = std::floor(v);
    return static_cast<int32_t>(v - f < 0.5 ? f : std::ceil(v));
}

std::array<int32_t, 5> stable_quantile_positions(int32_t Q, int32_t L) {
    constexpr double kLevels[5] = {0.95, 0.75, 0.5, 0.25, 0.05};
    std::array<int32_t, 5> pos{};
    for (std::size_t k = 0; k < pos.size(); ++k) {
        pos[k] = std::min(stable_round(static_cast<double>(Q) * kLevels[k]), L - 1);
    }
    return pos;
}

double stable_aggre(const double* values, int32_t m, int32_t i) {
    // 64-bit index products: within the caller's bounds they equal the 32-bit ones.
    const int64_t first = (static_cast<int64_t>(i) - 1) * m;
    const int64_t end = static_cast<int64_t>(i) * m;
    double sum = 0;  // from +0, so that a block of -0 values averages to +0
    for (int64_t k = first; k < end; ++k) sum += values[k];
    return sum / static_cast<double>(m);
}

void stable_block_means(const double* values, int32_t n, int32_t m, int32_t count, double* means) {
    const int32_t complete = std::min(count, n / m);
    int32_t i = 0;  // blocks done
    if (m == 1) {
        // stable_aggre's arithmetic for one value: (0 + x) / 1, which turns -0 into +0.
        for (; i < complete; ++i) means[i] = (0.0 + values[i]) / 1.0;
    }
    // Four blocks at a time: each block's sum still runs in index order, but four
    // independent sums keep the adder busy instead of waiting on one chain.
    const auto dm = static_cast<double>(m);
    for (; i + 4 <= complete; i += 4) {
        const double* b0 = values + static_cast<int64_t>(i) * m;
        const double* b1 = b0 + m;
        const double* b2 = b1 + m;
        const double* b3 = b2 + m;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int32_t k = 0; k < m; ++k) {
            s0 += b0[k];
            s1 += b1[k];
            s2 += b2[k];
            s3 += b3[k];
        }
        means[i] = s0 / dm;
        means[i + 1] = s1 / dm;
        means[i + 2] = s2 / dm;
        means[i + 3] = s3 / dm;
    }
    for (; i < complete; ++i) means[i] = stable_aggre(values, m, i + 1);
    for (; i < count; ++i) {
        // Past the complete blocks: a block cut short by the end, or none at all.
        const int64_t first = static_cast<int64_t>(i) * m;
        if (first < n) {
            double sum = 0;
            for (int64_t k = first; k < n; ++k) sum += values[k];
            means[i] = sum / static_cast<double>(n - first);
        } else {
            means[i] = std::numeric_limits<double>::quiet_NaN();
        }
    }
}

namespace {

// Straight insertion sort with the strict greater-than test; used for short runs,
// where it beats the radix sort's fixed cost.
void insertion_sort(double* v, std::size_t count) {
    for (std::size_t k = 1; k < count; ++k) {
        const double key = v[k];
        std::size_t j = k;
        while (j > 0 && v[j - 1] > key) {
            v[j] = v[j - 1];
            --j;
        }
        v[j] = key;
    }
}

constexpr uint64_t kSignBit = uint64_t{1} << 63;

// Unsigned key in the order of the (non-NaN) doubles. Both zeros get +0's key:
// they compare equal, so they must keep their order, as equal keys do in a stable
// sort. Elements move as their own bits, so a -0 stays a -0.
inline uint64_t sort_key(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    if ((bits << 1) == 0) return kSignBit;
    return (bits & kSignBit) != 0 ? ~bits : (bits | kSignBit);
}

// Stable LSD radix sort of count elements by the bits base .. base + passes * Bits
// - 1 of their keys, Bits bits per pass. All digit histograms come from one
// reading pass; a pass whose digit is the same for every element is skipped.
template <int Bits>
void radix_passes(double* v, double* tmp, std::size_t count, int base, int passes) {
    constexpr int kMaxPasses = (64 + Bits - 1) / Bits;
    constexpr std::size_t kRadix = std::size_t{1} << Bits;
    constexpr uint64_t kMask = kRadix - 1;
    // Counts fit in 32 bits: a run is at most 2^31 - 1 long.
    std::array<std::array<uint32_t, kRadix>, kMaxPasses> counts;
    for (int p = 0; p < passes; ++p) counts[p].fill(0);
    for (std::size_t k = 0; k < count; ++k) {
        const uint64_t key = sort_key(v[k]);
        for (int p = 0; p < passes; ++p) ++counts[p][(key >> (base + p * Bits)) & kMask];
    }
    double* src = v;
    double* dst = tmp;
    const uint64_t first_key = sort_key(v[0]);
    for (int p = 0; p < passes; ++p) {
        auto& c = counts[p];
        const int shift = base + p * Bits;
        if (c[(first_key >> shift) & kMask] == count) continue;
        uint32_t offset = 0;
        for (auto& slot : c) {
            const uint32_t here = slot;
            slot = offset;
            offset += here;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const double d = src[k];
            dst[c[(sort_key(d) >> shift) & kMask]++] = d;
        }
        std::swap(src, dst);
    }
    if (src != v) std::memcpy(v, src, count * sizeof(double));
}

constexpr std::size_t kInsertionMax = 64;      // up to this length: insertion sort
constexpr std::size_t kNarrowDigitMax = 4096;  // up to this length: 8-bit digits
// Long runs are sorted by the top 33 key bits (three 11-bit passes), then each
// group of equal top bits by its low bits. Memory traffic, not arithmetic, bounds
// a long sort, and for samples of continuous values almost every group has one or
// two elements: this does half the passes over the run of a full 64-bit sort.
constexpr int kTopShift = 31;
constexpr uint64_t kLowMask = (uint64_t{1} << kTopShift) - 1;

// Sorts count elements whose keys agree from bit kTopShift up.
void sort_low_bits(double* v, double* tmp, std::size_t count) {
    if (count <= kInsertionMax) {
        insertion_sort(v, count);
    } else if (count <= kNarrowDigitMax) {
        radix_passes<8>(v, tmp, count, 0, 4);
    } else {
        radix_passes<11>(v, tmp, count, 0, 3);
    }
}

// Sorts one NaN-free run (the stable order of the keys is the insertion sort's).
void sort_run(double* v, double* tmp, std::size_t count) {
    if (count <= kInsertionMax) {
        insertion_sort(v, count);
        return;
    }
    if (count <= kNarrowDigitMax) {
        radix_passes<8>(v, tmp, count, 0, 8);
        return;
    }
    radix_passes<11>(v, tmp, count, kTopShift, 3);
    std::size_t start = 0;
    uint64_t first = sort_key(v[0]);
    uint64_t low_diff = 0;  // which low bits differ within the group
    for (std::size_t k = 1; k <= count; ++k) {
        const uint64_t key = k < count ? sort_key(v[k]) : 0;
        if (k < count && (key >> kTopShift) == (first >> kTopShift)) {
            low_diff |= (key ^ first) & kLowMask;
            continue;
        }
        // Equal keys are in order already: only groups of different keys move.
        if (low_diff != 0) sort_low_bits(v + start, tmp, k - start);
        start = k;
        first = key;
        low_diff = 0;
    }
}

}  // namespace

void stable_sort(int32_t count, double* values, double* scratch) {
    if (count <= 1) return;
    const auto n = static_cast<std::size_t>(count);
    // In the insertion sort a NaN key is never moved (no comparison with it is
    // true), and no later key moves past a NaN: each NaN-free run between NaNs is
    // sorted on its own.
    std::size_t start = 0;
    for (std::size_t k = 0; k <= n; ++k) {
        if (k == n || std::isnan(values[k])) {
            if (k - start > 1) sort_run(values + start, scratch, k - start);
            start = k + 1;
        }
    }
}

double stable_E(const double* values, int32_t count) {
    double sum = 0;
    for (int32_t k = 0; k < count; ++k) sum += values[k];
    return sum / static_cast<double>(count);
}
