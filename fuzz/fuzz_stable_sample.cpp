// The sample helpers under tailprobe on arbitrary sequences: stable_sort, in
// place and with scratch, against the straight insertion sort it stands for, and
// stable_block_means against block-by-block sums. Sequences are expanded from a
// short input (a palette of values, a generator seed, a length up to 70 000), so
// that the radix paths for long runs are reached as often as the short ones.
//
// Checks: bit-for-bit equal results (the order of -0 and +0 and of NaN payloads
// included): the sort keeps equal values in order and leaves each NaN where it
// is, sorting the runs between them; a complete block's mean is its sum in index
// order from +0 divided by m, a block cut short by the end the mean of what it
// holds, a block past the end NaN.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "stable/stable_sample.h"

namespace {

// What a straight insertion sort with a strict greater-than test gives: no value
// passes a NaN, and equal values keep their order.
void reference_sort(std::vector<double>& v) {
    auto run = v.begin();
    for (auto it = v.begin();; ++it) {
        if (it == v.end() || std::isnan(*it)) {
            std::stable_sort(run, it, [](double a, double b) { return a < b; });
            if (it == v.end()) break;
            run = it + 1;
        }
    }
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

double palette_value(fuzz::Reader& in) {
    static const double edge[] = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  0.5,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  std::numeric_limits<double>::min()};
    constexpr unsigned kEdge = sizeof edge / sizeof edge[0];
    const uint8_t b = in.byte();
    if (b < 2 * kEdge) return edge[b % kEdge];
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k) bits |= uint64_t{in.byte()} << (8 * k);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t how = in.byte();
    // Lengths: mostly around the insertion-sort limit and the digit-width limits.
    static const uint32_t kLengths[] = {0,   1,    2,    63,   64,    65,    66,
                                        200, 4095, 4096, 4097, 65535, 65536, 65537};
    const uint32_t n = (how & 1)   ? kLengths[in.byte() % (sizeof kLengths / sizeof kLengths[0])]
                       : (how & 2) ? in.u32() % 70001
                                   : in.byte() + in.byte();
    std::vector<double> palette(1 + in.byte() % 16);
    for (double& p : palette) p = palette_value(in);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ in.u32();
    const uint8_t random_share = in.byte();  // of 256: raw random bits instead of the palette
    std::vector<double> x(n);
    for (double& v : x) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        if ((state & 0xFF) < random_share) {
            uint64_t bits = state * 0x2545F4914F6CDD1Dull;
            if (how & 4) bits &= ~(uint64_t{0x400} << 52);  // magnitudes below 2: many near-ties
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = palette[(state >> 8) % palette.size()];
        }
    }

    std::vector<double> want(x);
    reference_sort(want);
    const auto count = static_cast<int32_t>(n);
    {
        std::vector<double> got(x);
        if (stable_sort(count, got.data())) FUZZ_CHECK(same_bits(got, want));
    }
    {
        std::vector<double> got(x), scratch(n + (how >> 6));
        FUZZ_CHECK(stable_sort(count, got.data(), scratch));
        FUZZ_CHECK(same_bits(got, want));
    }

    // Block means at a few block sizes, as tailprobe's levels ask for them.
    if (n > 0 && (how & 8)) {
        for (int t = 0; t < 3; ++t) {
            const int32_t m = 1 + static_cast<int32_t>(in.u16() % (t == 0 ? 8 : n + 2));
            const int32_t blocks = stable_round(static_cast<double>(count) / m) + in.byte() % 3;
            std::vector<double> got(static_cast<std::size_t>(blocks)), ref(got.size());
            stable_block_means(x.data(), count, m, blocks, got.data());
            for (int32_t i = 0; i < blocks; ++i) {
                const int64_t first = int64_t{i} * m;
                if (first >= count) {
                    ref[i] = std::numeric_limits<double>::quiet_NaN();
                    continue;
                }
                const int64_t end = std::min<int64_t>(first + m, count);
                double sum = 0;
                for (int64_t k = first; k < end; ++k) sum += x[static_cast<std::size_t>(k)];
                ref[i] = sum / static_cast<double>(end - first);
            }
            for (int32_t i = 0; i < blocks; ++i) {
                FUZZ_CHECK(std::memcmp(&ref[i], &got[i], sizeof(double)) == 0 ||
                           (std::isnan(ref[i]) && std::isnan(got[i])));
            }
        }
    }
    return 0;
}
