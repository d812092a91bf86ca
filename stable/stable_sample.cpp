#include "stable/stable_sample.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>

#include "interface/threads.h"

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

// Straight insertion sort with the strict greater-than test; used for short runs
// and short buckets, where it beats the radix sort's fixed cost.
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

// Unsigned key in the order of the (non-NaN) doubles. Both zeros get +0's key, so
// that they land in one block; elements move as their own bits, and the signs of
// that block are put back in their original order afterwards (see sort_run).
inline uint64_t sort_key(double d) {
    const uint64_t bits = std::bit_cast<uint64_t>(d);
    if ((bits << 1) == 0) return kSignBit;
    return (bits & kSignBit) != 0 ? ~bits : (bits | kSignBit);
}

constexpr std::size_t kInsertionMax = 64;       // up to this length: insertion sort
constexpr std::size_t kWideDigitMin = 1 << 16;  // from this length: 11-bit digits

// In-place MSD radix sort (American flag) of count elements whose keys agree above
// bit `bits` (the keys' low `bits` bits remain to be sorted). Unstable: elements
// with equal keys may change order, which only matters for the zeros (the one pair
// of equal doubles with different bits), and sort_run mends those. Recursion depth
// is at most 64 / 8; each level holds two small tables on the stack (16 KiB at
// most), far below the working-memory budget.
void radix_sort_msd(double* v, std::size_t count, int bits) {
    const int width = std::min(count >= kWideDigitMin ? 11 : 8, bits);
    const int shift = bits - width;
    const std::size_t radix = std::size_t{1} << width;
    const uint64_t mask = radix - 1;
    // Counts fit in 32 bits: a run is at most 2^31 - 1 long.
    std::array<uint32_t, 2048> next;  // next free slot of each bucket
    std::array<uint32_t, 2048> end;   // end of each bucket
    std::fill_n(end.begin(), radix, 0u);
    for (std::size_t k = 0; k < count; ++k) ++end[(sort_key(v[k]) >> shift) & mask];
    // A digit shared by every element sorts nothing: go on to the next one.
    if (end[(sort_key(v[0]) >> shift) & mask] == count) {
        if (shift > 0) radix_sort_msd(v, count, shift);
        return;
    }
    uint32_t offset = 0;
    for (std::size_t b = 0; b < radix; ++b) {
        next[b] = offset;
        offset += end[b];
        end[b] = offset;
    }
    // Permutation in rounds: each round walks the unplaced part of every bucket
    // not yet done and swaps each element into the next free slot of its own
    // bucket; what comes back stays for the next round. Every swap places one
    // element for good. A bucket's next free slot never passes the walking
    // position, so the four digits read ahead of their swaps stay valid, and the
    // four swaps are independent loads the memory system can overlap.
    std::array<uint16_t, 2048> open;  // buckets with unplaced elements
    std::size_t open_count = 0;
    for (std::size_t b = 0; b < radix; ++b) {
        if (next[b] < end[b]) open[open_count++] = static_cast<uint16_t>(b);
    }
    const auto digit = [&](double d) { return (sort_key(d) >> shift) & mask; };
    while (open_count != 0) {
        for (std::size_t o = 0; o < open_count; ++o) {
            const std::size_t b = open[o];
            std::size_t i = next[b];
            const std::size_t e = end[b];
            for (; i + 4 <= e; i += 4) {
                const std::size_t d0 = digit(v[i]), d1 = digit(v[i + 1]), d2 = digit(v[i + 2]),
                                  d3 = digit(v[i + 3]);
                std::swap(v[i], v[next[d0]++]);
                std::swap(v[i + 1], v[next[d1]++]);
                std::swap(v[i + 2], v[next[d2]++]);
                std::swap(v[i + 3], v[next[d3]++]);
            }
            for (; i < e; ++i) std::swap(v[i], v[next[digit(v[i])]++]);
        }
        std::size_t kept = 0;
        for (std::size_t o = 0; o < open_count; ++o) {
            if (next[open[o]] < end[open[o]]) open[kept++] = open[o];
        }
        open_count = kept;
    }
    if (shift == 0) return;  // the keys within a bucket are equal
    uint32_t first = 0;
    for (std::size_t b = 0; b < radix; ++b) {
        const std::size_t size = end[b] - first;
        if (size > kInsertionMax) {
            radix_sort_msd(v + first, size, shift);
        } else if (size > 1) {
            insertion_sort(v + first, size);
        }
        first = end[b];
    }
}

// Sorts one NaN-free run. Returns false when the zeros' signs could not be
// recorded (no memory); the run is then left in an unspecified order.
bool sort_run(double* v, std::size_t count) {
    if (count <= kInsertionMax) {
        insertion_sort(v, count);  // stable: the zeros keep their order by themselves
        return true;
    }
    // The insertion sort keeps the zeros in their original order. The radix sort
    // does not, but sends them all to one block, just after the negative values:
    // when both signs occur, their order is recorded beforehand, one bit per zero
    // (the only working storage that grows with the sample: a run of mixed zeros
    // costs count / 8 bytes), and written back over that block afterwards.
    std::size_t negative = 0, plus_zeros = 0, minus_zeros = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const uint64_t bits = std::bit_cast<uint64_t>(v[k]);
        if ((bits << 1) == 0) {
            ++(bits != 0 ? minus_zeros : plus_zeros);
        } else {
            negative += bits >> 63;
        }
    }
    const std::size_t zeros = plus_zeros + minus_zeros;
    std::unique_ptr<uint64_t[]> signs;
    if (plus_zeros != 0 && minus_zeros != 0) {
        const std::size_t words = (zeros + 63) / 64;
        signs.reset(new (std::nothrow) uint64_t[words]());
        if (!signs) return false;
        std::size_t z = 0;
        for (std::size_t k = 0; k < count; ++k) {
            const uint64_t bits = std::bit_cast<uint64_t>(v[k]);
            if ((bits << 1) == 0) {
                signs[z / 64] |= (bits >> 63) << (z % 64);
                ++z;
            }
        }
    }
    radix_sort_msd(v, count, 64);
    if (signs) {
        double* block = v + negative;
        for (std::size_t z = 0; z < zeros; ++z) {
            block[z] = ((signs[z / 64] >> (z % 64)) & 1) != 0 ? -0.0 : 0.0;
        }
    }
    return true;
}

// Stable LSD radix sort of count elements by the bits base .. base + passes * Bits
// - 1 of their keys, Bits bits per pass. All digit histograms come from one
// reading pass; a pass whose digit is the same for every element is skipped.
template <int Bits>
void radix_passes(double* v, double* tmp, std::size_t count, int base, int passes) {
    constexpr auto kMaxPasses = static_cast<std::size_t>((64 + Bits - 1) / Bits);
    constexpr std::size_t kRadix = std::size_t{1} << Bits;
    constexpr uint64_t kMask = kRadix - 1;
    // Counts fit in 32 bits: a run is at most 2^31 - 1 long.
    std::array<std::array<uint32_t, kRadix>, kMaxPasses> counts;
    const auto npasses = static_cast<std::size_t>(passes);
    for (std::size_t p = 0; p < npasses; ++p) counts[p].fill(0);
    for (std::size_t k = 0; k < count; ++k) {
        const uint64_t key = sort_key(v[k]);
        for (std::size_t p = 0; p < npasses; ++p)
            ++counts[p][(key >> (base + static_cast<int>(p) * Bits)) & kMask];
    }
    double* src = v;
    double* dst = tmp;
    const uint64_t first_key = sort_key(v[0]);
    for (std::size_t p = 0; p < npasses; ++p) {
        auto& c = counts[p];
        const int shift = base + static_cast<int>(p) * Bits;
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

// Sorts one NaN-free run with tmp (count doubles) as the passes' second buffer.
// Stable, so the zeros keep their order with no help.
void sort_run_scratch(double* v, double* tmp, std::size_t count) {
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

// Runs at least this long are sorted on several threads when threads are given.
constexpr std::size_t kParallelMin = std::size_t{1} << 18;

// sort_run_scratch on the pool's threads, with the same result: the three top-bit
// passes are split into contiguous chunks, each chunk's elements of a digit going
// after those of the chunks before it (the stable order of the one-thread pass),
// and the groups of equal top bits are shared out whole. False, with nothing
// moved, when the chunk tables cannot be had.
bool sort_run_parallel(double* v, double* tmp, std::size_t count, WorkerPool& pool) {
    constexpr int kBits = 11;
    constexpr std::size_t kRadix = std::size_t{1} << kBits;
    constexpr uint64_t kMask = kRadix - 1;
    // Two chunks per thread, so that a thread the machine runs late holds up less.
    const auto parts = 2 * static_cast<std::size_t>(pool.threads());
    std::unique_ptr<std::array<uint32_t, kRadix>[]> hist(new (std::nothrow)
                                                             std::array<uint32_t, kRadix>[parts]);
    if (!hist) return false;
    auto bound = [&](std::size_t t) { return count / parts * t + std::min(t, count % parts); };

    double* src = v;
    double* dst = tmp;
    for (int p = 0; p < 3; ++p) {
        const int shift = kTopShift + p * kBits;
        pool.run(parts, [&](std::size_t t) {
            auto& h = hist[t];
            h.fill(0);
            for (std::size_t k = bound(t); k < bound(t + 1); ++k)
                ++h[(sort_key(src[k]) >> shift) & kMask];
        });
        // A digit shared by every element leaves the order as it is.
        const std::size_t first = (sort_key(src[0]) >> shift) & kMask;
        std::size_t shared = 0;
        for (std::size_t t = 0; t < parts; ++t) shared += hist[t][first];
        if (shared == count) continue;
        uint32_t offset = 0;
        for (std::size_t d = 0; d < kRadix; ++d) {
            for (std::size_t t = 0; t < parts; ++t) {
                const uint32_t here = hist[t][d];
                hist[t][d] = offset;
                offset += here;
            }
        }
        pool.run(parts, [&](std::size_t t) {
            auto& h = hist[t];
            for (std::size_t k = bound(t); k < bound(t + 1); ++k) {
                const double d = src[k];
                dst[h[(sort_key(d) >> shift) & kMask]++] = d;
            }
        });
        std::swap(src, dst);
    }
    // Each part takes the groups that start in its share of the run, and sorts
    // them with the scratch at their own place.
    const bool moved = src != v;
    pool.run(parts, [&](std::size_t t) {
        if (moved)
            std::memcpy(v + bound(t), src + bound(t), (bound(t + 1) - bound(t)) * sizeof(double));
    });
    auto group_start = [&](std::size_t k) {
        while (k > 0 && k < count &&
               (sort_key(v[k]) >> kTopShift) == (sort_key(v[k - 1]) >> kTopShift))
            ++k;
        return k;
    };
    pool.run(parts, [&](std::size_t t) {
        const std::size_t end = t + 1 == parts ? count : group_start(bound(t + 1));
        std::size_t start = t == 0 ? 0 : group_start(bound(t));
        if (start >= end) return;
        uint64_t first = sort_key(v[start]);
        uint64_t low_diff = 0;
        for (std::size_t k = start + 1; k <= end; ++k) {
            const uint64_t key = k < end ? sort_key(v[k]) : 0;
            if (k < end && (key >> kTopShift) == (first >> kTopShift)) {
                low_diff |= (key ^ first) & kLowMask;
                continue;
            }
            if (low_diff != 0) sort_low_bits(v + start, tmp + start, k - start);
            start = k;
            first = key;
            low_diff = 0;
        }
    });
    return true;
}

}  // namespace

bool stable_sort(int32_t count, double* values, std::span<double> scratch, WorkerPool* workers) {
    if (count <= 1) return true;
    const auto n = static_cast<std::size_t>(count);
    // A scratch too short for the whole sequence (it may be one run) is not used.
    double* const tmp = scratch.size() >= n ? scratch.data() : nullptr;
    // In the insertion sort a NaN key is never moved (no comparison with it is
    // true), and no later key moves past a NaN: each NaN-free run between NaNs is
    // sorted on its own.
    std::size_t start = 0;
    for (std::size_t k = 0; k <= n; ++k) {
        if (k == n || std::isnan(values[k])) {
            const std::size_t length = k - start;
            if (length > 1) {
                if (tmp != nullptr) {
                    const bool parallel = workers != nullptr && workers->threads() > 1 &&
                                          length >= kParallelMin &&
                                          sort_run_parallel(values + start, tmp, length, *workers);
                    if (!parallel) sort_run_scratch(values + start, tmp, length);
                } else if (!sort_run(values + start, length)) {
                    return false;
                }
            }
            start = k + 1;
        }
    }
    return true;
}

double stable_E(const double* values, int32_t count) {
    double sum = 0;
    for (int32_t k = 0; k < count; ++k) sum += values[k];
    return sum / static_cast<double>(count);
}
