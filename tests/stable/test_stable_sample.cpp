// The sample helpers: block means (complete and cut short), the rounding rule and
// quantile positions, the mean, and the sort against a literal insertion sort.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "interface/threads.h"
#include "stable/stable_sample.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(StableAggre, BlockMeans) {
    const std::vector<double> v = {1, 2, 3, 4, 5, 9, 7};
    EXPECT_EQ(stable_aggre(v.data(), 3, 2), (4.0 + 5 + 9) / 3);
    for (int32_t i = 1; i <= 7; ++i) EXPECT_EQ(stable_aggre(v.data(), 1, i), v[i - 1]);
    // The sum starts from +0: a block of -0 values averages to +0.
    const std::vector<double> zeros = {-0.0, -0.0};
    EXPECT_FALSE(std::signbit(stable_aggre(zeros.data(), 2, 1)));
    EXPECT_FALSE(std::signbit(stable_aggre(zeros.data(), 1, 2)));
}

TEST(StableBlockMeans, CompleteShortAndMissingBlocks) {
    const std::vector<double> v = {1, 2, 3, 4, 5, 9, 7};
    std::vector<double> means(4, -1);
    stable_block_means(v.data(), 7, 3, 3, means.data());
    EXPECT_EQ(means[0], stable_aggre(v.data(), 3, 1));
    EXPECT_EQ(means[1], stable_aggre(v.data(), 3, 2));
    EXPECT_EQ(means[2], 7.0);  // one value held: its own value, not 7/3
    stable_block_means(v.data(), 7, 2, 4, means.data());
    EXPECT_EQ(means[3], 7.0);
    stable_block_means(v.data(), 7, 7, 2, means.data());  // block 2 starts at n
    EXPECT_EQ(means[0], 31.0 / 7);
    EXPECT_TRUE(std::isnan(means[1]));

    // Every complete block is exactly stable_aggre's mean, whatever the block size.
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0, 1e3);
    std::vector<double> x(103);
    for (double& d : x) d = normal(rng);
    x[5] = -0.0;
    for (int32_t m : {1, 2, 3, 5, 25}) {
        const int32_t count = stable_round(103.0 / m);
        std::vector<double> got(count);
        stable_block_means(x.data(), 103, m, count, got.data());
        for (int32_t i = 1; i <= 103 / m; ++i) {
            EXPECT_EQ(std::bit_cast<uint64_t>(got[i - 1]),
                      std::bit_cast<uint64_t>(stable_aggre(x.data(), m, i)))
                << "m = " << m << ", block " << i;
        }
    }
}

TEST(StableRound, HalfRoundsUp) {
    const struct {
        double v;
        int32_t r;
    } cases[] = {
        {0, 0},
        {0.49, 0},
        {0.5, 1},
        {1.5, 2},
        {2.5, 3},
        {28.5, 29},
        {7.5, 8},
        {100.0 / 3, 33},
        {2.0 / 3, 1},
        {1e9 + 0.5, 1000000001},
        {2147483646.7, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(stable_round(c.v), c.r) << c.v;
}

TEST(StableQuantilePositions, FromQAndLimitedToTheLastMean) {
    using P = std::array<int32_t, 5>;
    const struct {
        int32_t Q, L;
        P expected;
    } cases[] = {
        {30, 30, {29, 23, 15, 8, 2}},  // n = 30, level 1
        {33, 33, {31, 25, 17, 8, 2}},  // n = 100, level 3
        {10, 10, {9, 8, 5, 3, 1}},     // 9.5 rounds to 10 = L: the largest mean
        {10, 11, {10, 8, 5, 3, 1}},    // L = Q + 1 (a short last block): no limit needed
        {2, 2, {1, 1, 1, 1, 0}},      {1, 1, {0, 0, 0, 0, 0}}, {0, 1, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stable_quantile_positions(c.Q, c.L), c.expected) << c.Q << " " << c.L;
    }
}

TEST(StableE, MeanInIndexOrder) {
    const std::vector<double> v = {1, 2, 3, 4};
    EXPECT_EQ(stable_E(v.data(), 3), 2.0);
    EXPECT_TRUE(std::isnan(stable_E(v.data(), 0)));
}

// The sort's definition: a straight insertion sort with a strict greater-than test.
void insertion_sort_oracle(std::vector<double>& v) {
    for (std::size_t k = 1; k < v.size(); ++k) {
        const double key = v[k];
        std::ptrdiff_t j = static_cast<std::ptrdiff_t>(k) - 1;
        while (j >= 0 && v[j] > key) {
            v[j + 1] = v[j];
            --j;
        }
        v[j + 1] = key;
    }
}

std::vector<uint64_t> bits_of(const std::vector<double>& v) {
    std::vector<uint64_t> b;
    for (double d : v) b.push_back(std::bit_cast<uint64_t>(d));
    return b;
}

// Both ways of sorting: in place, and through a scratch of exactly count doubles
// that holds stale values beforehand (as the means buffer's upper part does).
void expect_sorted_like_oracle(const std::vector<double>& input, const std::string& what) {
    std::vector<double> expected = input;
    insertion_sort_oracle(expected);
    const auto count = static_cast<int32_t>(input.size());
    std::vector<double> in_place = input;
    ASSERT_TRUE(stable_sort(count, in_place.data()));
    EXPECT_EQ(bits_of(in_place), bits_of(expected)) << what << ", in place, n = " << input.size();
    std::vector<double> with_scratch = input;
    std::vector<double> scratch(input.size(), -0.0);
    ASSERT_TRUE(stable_sort(count, with_scratch.data(), scratch));
    EXPECT_EQ(bits_of(with_scratch), bits_of(expected))
        << what << ", with scratch, n = " << input.size();
}

TEST(StableSort, SmallCases) {
    const double nan_a = std::bit_cast<double>(uint64_t{0x7ff8000000000001});
    const double nan_b = std::bit_cast<double>(uint64_t{0xfff8000000000002});
    const struct {
        const char* what;
        std::vector<double> in, out;
    } cases[] = {
        {"empty", {}, {}},
        {"one", {5}, {5}},
        {"three", {3, 1, 2}, {1, 2, 3}},
        {"ties", {2, 2, 1}, {1, 2, 2}},
        {"zeros keep their order", {0.0, -0.0, -1, 0.0}, {-1, 0.0, -0.0, 0.0}},
        {"NaN stays, runs apart", {3, nan_a, 2, 1}, {3, nan_a, 1, 2}},
        {"NaNs at the ends", {nan_b, 2, -kInf, kInf, 1, nan_a}, {nan_b, -kInf, 1, 2, kInf, nan_a}},
    };
    for (const auto& c : cases) {
        std::vector<double> v = c.in;
        ASSERT_TRUE(stable_sort(static_cast<int32_t>(v.size()), v.data()));
        EXPECT_EQ(bits_of(v), bits_of(c.out)) << c.what;
        expect_sorted_like_oracle(c.in, c.what);
    }
}

// Random samples with ties, both zeros, infinities, subnormals and (some of them)
// NaNs, at lengths on both sides of each change of method inside the sort.
TEST(StableSort, MatchesInsertionSortOnRandomSamples) {
    std::mt19937_64 rng(20240611);
    const double specials[] = {
        0.0, -0.0, kInf, -kInf, 1.0, -1.0, 5e-324, -5e-324, std::numeric_limits<double>::max(),
        -2.5};
    enum Shape { kSpread, kCoarse, kClustered };
    const struct {
        const char* what;
        double nan_rate;
        Shape shape;
    } kinds[] = {
        {"no NaN", 0, kSpread},
        {"rare NaNs", 0.002, kSpread},
        {"frequent NaNs", 0.05, kSpread},
        {"no NaN, values of one magnitude", 0, kCoarse},
        // Long stretches of keys that agree in all but their lowest bits.
        {"no NaN, values a few ulps apart", 0, kClustered},
    };
    const std::size_t lengths[] = {2, 3, 17, 64, 65, 66, 200, 4096, 4097, 6000};
    for (const auto& kind : kinds) {
        for (std::size_t n : lengths) {
            std::uniform_real_distribution<double> unit(0, 1);
            std::normal_distribution<double> normal(0, 1);
            std::uniform_int_distribution<int> small(-3, 3);
            std::vector<double> v(n);
            for (double& d : v) {
                const double u = unit(rng);
                if (u < kind.nan_rate) {
                    d = kNaN;
                } else if (kind.shape == kCoarse) {
                    d = 1 + std::floor(unit(rng) * 64) / 64;  // [1, 2): top digits all equal
                } else if (kind.shape == kClustered && u < 0.85) {
                    const double ulp = std::ldexp(1.0, -52);
                    d = u < 0.75 ? 1 + static_cast<double>(rng() % 1000) * ulp
                                 : 2 + static_cast<double>(rng() % 30) * 2 * ulp;
                } else if (u < 0.3) {
                    d = specials[rng() % std::size(specials)];
                } else if (u < 0.5) {
                    d = small(rng);
                } else {
                    d = normal(rng) * std::pow(10.0, small(rng) * 50);
                }
            }
            expect_sorted_like_oracle(v, kind.what);
        }
    }
}

TEST(StableSort, AllEqual) {
    // Every digit is constant: no pass runs, and the order must not change.
    expect_sorted_like_oracle(std::vector<double>(5000, 4.25), "all equal");
    // Only zeros, of both signs: the sort must give them back in their own order.
    std::mt19937_64 rng(5);
    std::vector<double> zeros(5000);
    for (double& d : zeros) d = (rng() & 1) != 0 ? -0.0 : 0.0;
    expect_sorted_like_oracle(zeros, "mixed zeros");
}

}  // namespace

// Long runs sorted on several threads: the same bits as on one thread (whose
// sort the tests above hold to the insertion sort), for runs just past the
// threaded length and well beyond it, split by NaNs or not, with thread counts
// that do and do not divide the length.
TEST(StableSort, ThreadsGiveTheOneThreadResult) {
    std::mt19937_64 rng(77);
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> normal(0, 1);
    const struct {
        const char* what;
        std::size_t n;
        double nan_at;
        int shape;
    } cases[] = {
        {"just long enough", std::size_t{1} << 18, -1, 0},
        {"odd length", (std::size_t{1} << 18) + 4097, -1, 0},
        {"two long runs around a NaN", 700001, 0.4, 0},
        {"ties, both zeros, infinities", 500000, -1, 1},
        {"keys a few ulps apart", 400000, -1, 2},
    };
    const double specials[] = {0.0, -0.0, kInf, -kInf, 1.0, -1.0, 5e-324};
    for (const auto& c : cases) {
        std::vector<double> v(c.n);
        for (double& d : v) {
            const double u = unit(rng);
            if (c.shape == 1) {
                d = u < 0.5 ? specials[rng() % std::size(specials)]
                            : std::floor(normal(rng) * 8) / 8;
            } else if (c.shape == 2) {
                d = 1 + static_cast<double>(rng() % 5000) * std::ldexp(1.0, -52);
            } else {
                d = normal(rng);
            }
        }
        if (c.nan_at >= 0) v[static_cast<std::size_t>(c.nan_at * static_cast<double>(c.n))] = kNaN;
        const auto count = static_cast<int32_t>(c.n);
        std::vector<double> one = v;
        std::vector<double> scratch(c.n, -0.0);
        ASSERT_TRUE(stable_sort(count, one.data(), scratch));
        for (int threads : {2, 3, 16}) {
            std::vector<double> many = v;
            std::vector<double> stale(c.n, 7.0);
            WorkerPool pool(threads);
            ASSERT_TRUE(stable_sort(count, many.data(), stale, &pool));
            EXPECT_EQ(bits_of(many), bits_of(one)) << c.what << ", " << threads << " threads";
        }
    }
}
