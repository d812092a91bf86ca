// quantize(): the exact shortcut, the colour map of the median cut, mapping with
// and without error diffusion, and failures of working storage.
#include "quantize/quantize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "quantize/cube.h"
#include "quantize/quantize_internal.h"

namespace {

using Rgb = std::array<int, 3>;
constexpr uint8_t kUnset = 0xEE;  // what the caller's buffers hold before the call

std::vector<uint8_t> pixels_of(const std::vector<Rgb>& colors) {
    std::vector<uint8_t> px;
    for (const Rgb& c : colors)
        for (int v : c) px.push_back(static_cast<uint8_t>(v));
    return px;
}

struct Outcome {
    int32_t rc = 0;
    int32_t n = -7;
    std::vector<uint8_t> index, red, green, blue;  // planes: exactly 256 entries
    int32_t searches = 0;
    Rgb entry(int k) const { return {red[k], green[k], blue[k]}; }
};

Outcome run(const std::vector<uint8_t>& px, int32_t w, int32_t h, int32_t wanted, int32_t flags) {
    Outcome r;
    r.index.assign(static_cast<size_t>(w) * h, kUnset);
    r.red.assign(256, kUnset);
    r.green.assign(256, kUnset);
    r.blue.assign(256, kUnset);
    r.rc = quantize(px.data(), r.index.data(), w, h, wanted, &r.n, flags, r.red.data(),
                    r.green.data(), r.blue.data());
    r.searches = quantize_internal::nearest_searches();
    return r;
}

constexpr Rgb kBlack{0, 0, 0}, kWhite{255, 255, 255}, kGrey{128, 128, 128};
constexpr Rgb kGrey100{100, 100, 100};

TEST(Quantize, WorkedExamples) {
    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<Rgb> pixels;
        int32_t wanted, flags;
        std::vector<Rgb> map;  // entries 0..n-1
        int zeroed_to;         // entries n..zeroed_to-1 are (0,0,0), the rest unset
        std::vector<uint8_t> indices;
        int searches;  // nearest-colour searches, -1: not checked
    };
    const std::vector<Rgb> two_by_two = {kBlack, kWhite, kGrey, kGrey};
    const std::vector<Rgb> grey6(6, kGrey100);
    const Case cases[] = {
        {"2x2 shortcut", 2, 2, two_by_two, 8, 0, {kBlack, kGrey, kWhite}, 8, {0, 2, 1, 1}, 0},
        {"2x2 cut, dithered", 2, 2, two_by_two, 2, 2, {{65, 65, 65}, kWhite}, 2, {0, 1, 0, 0}, 1},
        {"2x2 cut, not dithered",
         2,
         2,
         two_by_two,
         2,
         3,
         {{65, 65, 65}, kWhite},
         2,
         {0, 1, 0, 0},
         0},
        {"1x3 row",
         3,
         1,
         {{200, 10, 10}, {10, 200, 10}, {10, 10, 200}},
         2,
         0,
         {{8, 106, 106}, {205, 8, 8}},
         2,
         {1, 0, 0},
         -1},
        {"3x2 grey shortcut", 3, 2, grey6, 4, 0, {kGrey100}, 4, {0, 0, 0, 0, 0, 0}, 0},
        // The positive error accumulates until one pixel lands in level 13,
        // outside the box: searched once, and it still maps to the one colour.
        {"3x2 grey cut", 3, 2, grey6, 4, 2, {{98, 98, 98}}, 1, {0, 0, 0, 0, 0, 0}, 1},
        {"3x2 grey cut, not dithered", 3, 2, grey6, 4, 3, {{98, 98, 98}}, 1, {0, 0, 0, 0, 0, 0}, 0},
        {"one pixel shortcut", 1, 1, {{1, 2, 3}}, 2, 0, {{1, 2, 3}}, 2, {0}, 0},
        {"one pixel cut", 1, 1, {{1, 2, 3}}, 2, 2, {kBlack}, 1, {0}, 0},
        // Four distinct colours in one cell, four wanted: the shortcut applies.
        {"exactly as many",
         4,
         1,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
         4,
         1,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
         4,
         {0, 1, 2, 3},
         0},
        // One more: the failed shortcut wrote nothing, so entries 1..3 keep the
        // caller's bytes; the median cut makes one box.
        {"one more",
         5,
         1,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
         4,
         1,
         {kBlack},
         1,
         {0, 0, 0, 0, 0},
         0},
        // Red levels 0 (x2), 15, 16 (x3): box 0 spans levels 0..15 (colour 65),
        // box 1 is level 16 (colour 131). The level-15 pixel (120) is nearer to
        // box 1 but maps to its own box.
        {"own box, not nearest",
         6,
         1,
         {{0, 0, 0}, {0, 0, 0}, {120, 0, 0}, {128, 0, 0}, {128, 0, 0}, {128, 0, 0}},
         2,
         1,
         {{65, 0, 0}, {131, 0, 0}},
         2,
         {0, 0, 0, 1, 1, 1},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(pixels_of(c.pixels), c.w, c.h, c.wanted, c.flags);
        ASSERT_EQ(r.rc, 0);
        const int n = static_cast<int>(c.map.size());
        EXPECT_EQ(r.n, n);
        for (int k = 0; k < n; ++k) EXPECT_EQ(r.entry(k), c.map[k]) << "entry " << k;
        for (int k = n; k < 256; ++k) {
            const int v = k < c.zeroed_to ? 0 : kUnset;
            ASSERT_EQ(r.entry(k), (Rgb{v, v, v})) << "entry " << k;
        }
        EXPECT_EQ(r.index, c.indices);
        if (c.searches >= 0) {
            EXPECT_EQ(r.searches, c.searches);
        }
    }
}

TEST(Quantize, WantedAbove256IsTaken256) {
    // 256 distinct colours fit exactly (shortcut); 257 go through the median
    // cut. Either way nothing is written past entry 255 (ASan watches the planes).
    for (int distinct : {256, 257}) {
        SCOPED_TRACE(distinct);
        std::vector<Rgb> colors;
        for (int k = 0; k < distinct; ++k) colors.push_back({k % 256, k / 256 * 40, 7});
        for (int32_t flags : {0, 1}) {
            const Outcome r = run(pixels_of(colors), distinct, 1, 300, flags);
            ASSERT_EQ(r.rc, 0);
            EXPECT_LE(r.n, 256);
            if (distinct == 256) {
                EXPECT_EQ(r.n, 256);
            }
            for (uint8_t i : r.index) ASSERT_LT(i, r.n);
        }
    }
}

TEST(Quantize, NearestPrefersTheLowerIndexOnTies) {
    auto box = [](int r, int g, int b) {
        Cube c{};
        c.rcol = static_cast<uint8_t>(r), c.gcol = static_cast<uint8_t>(g);
        c.bcol = static_cast<uint8_t>(b);
        return c;
    };
    struct Case {
        const char* name;
        std::vector<Cube> boxes;
        Rgb query;
        int32_t want;
    };
    const Case cases[] = {
        {"tie", {box(0, 0, 0), box(20, 0, 0)}, {10, 0, 0}, 0},
        {"tie, order swapped", {box(20, 0, 0), box(0, 0, 0)}, {10, 0, 0}, 0},
        {"later is nearer", {box(0, 0, 0), box(20, 0, 0)}, {11, 0, 0}, 1},
        // Weights 20, 39, 8: a green step of 10 costs more than a red one.
        {"green weighs most", {box(0, 10, 0), box(10, 0, 0)}, {0, 0, 0}, 1},
        {"blue weighs least", {box(10, 0, 0), box(0, 0, 15)}, {0, 0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(quantize_internal::nearest_of(c.boxes, c.query[0], c.query[1], c.query[2]),
                  c.want);
    }
}

TEST(Quantize, FailedWorkingStorageWritesNothing) {
    const auto px = pixels_of({kBlack, kWhite, kGrey, kGrey});
    // Allocations in order: boxes, histogram, error rows (dithering only).
    struct Case {
        int32_t fail_at, flags, rc;
    };
    const Case cases[] = {{0, 2, -1}, {1, 2, -1}, {2, 2, -1}, {0, 3, -1}, {1, 3, -1}, {2, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fail_at " << c.fail_at << " flags " << c.flags);
        quantize_internal::fail_allocation(c.fail_at);
        const Outcome r = run(px, 2, 2, 2, c.flags);
        quantize_internal::fail_allocation(-1);
        EXPECT_EQ(r.rc, c.rc);
        if (c.rc != -1) continue;
        EXPECT_EQ(r.n, -7);
        EXPECT_EQ(r.index, std::vector<uint8_t>(4, kUnset));
        EXPECT_EQ(r.red, std::vector<uint8_t>(256, kUnset));
        EXPECT_EQ(r.green, std::vector<uint8_t>(256, kUnset));
        EXPECT_EQ(r.blue, std::vector<uint8_t>(256, kUnset));
    }
    // The shortcut needs no working storage.
    quantize_internal::fail_allocation(0);
    EXPECT_EQ(run(px, 2, 2, 8, 0).rc, 0);
    quantize_internal::fail_allocation(-1);
}

TEST(Quantize, RefusesArgumentsOutsideItsContract) {
    const auto px = pixels_of({kBlack, kWhite});
    struct Case {
        int32_t w, h, wanted;
    };
    for (const Case& c : {Case{0, 1, 2}, Case{2, 0, 2}, Case{2, 1, 0}, Case{2, 1, -3}}) {
        int32_t n = -7;
        uint8_t index[2] = {kUnset, kUnset}, r[256], g[256], b[256];
        EXPECT_EQ(quantize(px.data(), index, c.w, c.h, c.wanted, &n, 0, r, g, b), -1);
        EXPECT_EQ(n, -7);
        EXPECT_EQ(index[0], kUnset);
    }
}

// Box holding each histogram cell among the boxes of the median cut, -1 for
// cells outside every box.
std::vector<int> cell_boxes(const std::vector<Cube>& boxes) {
    std::vector<int> map(32768, -1);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Cube& c = boxes[i];
        for (int r = c.rmin; r < c.rmin + c.rsize; ++r)
            for (int g = c.gmin; g < c.gmin + c.gsize; ++g)
                for (int b = c.bmin; b < c.bmin + c.bsize; ++b) map[r << 10 | g << 5 | b] = int(i);
    }
    return map;
}

int cell_of(const uint8_t* p) { return (p[0] >> 3) << 10 | (p[1] >> 3) << 5 | p[2] >> 3; }

// Serpentine Floyd-Steinberg over a whole error image, shares k/16 rounded half
// away from zero, the last row passing only the 7/16 share along; the index of
// a colour is the box holding its cell, else the nearest box colour, searched
// once per cell.
std::vector<uint8_t> reference_dither(const std::vector<uint8_t>& px, int w, int h,
                                      std::vector<Cube> boxes, const Outcome& r) {
    auto share = [](int k, int e) { return e < 0 ? -((k * -e + 8) / 16) : (k * e + 8) / 16; };
    for (size_t k = 0; k < boxes.size(); ++k) {
        boxes[k].rcol = r.red[k], boxes[k].gcol = r.green[k], boxes[k].bcol = r.blue[k];
    }
    std::vector<int> cache = cell_boxes(boxes);
    std::vector<std::array<int, 3>> err(static_cast<size_t>(w) * h, {0, 0, 0});
    std::vector<uint8_t> out(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const int dir = y % 2 == 0 ? 1 : -1;
        for (int k = 0; k < w; ++k) {
            const int x = dir > 0 ? k : w - 1 - k;
            const size_t at = static_cast<size_t>(y) * w + x;
            int v[3];
            for (int c = 0; c < 3; ++c) v[c] = std::clamp(px[3 * at + c] + err[at][c], 0, 255);
            int& idx = cache[(v[0] >> 3) << 10 | (v[1] >> 3) << 5 | v[2] >> 3];
            if (idx < 0) idx = quantize_internal::nearest_of(boxes, v[0], v[1], v[2]);
            out[at] = static_cast<uint8_t>(idx);
            const Rgb m = r.entry(idx);
            for (int c = 0; c < 3; ++c) {
                const int e = v[c] - m[c];
                auto add = [&](int yy, int xx, int k16) {
                    if (yy < h && xx >= 0 && xx < w)
                        err[static_cast<size_t>(yy) * w + xx][c] += share(k16, e);
                };
                add(y, x + dir, 7);
                add(y + 1, x - dir, 3);
                add(y + 1, x, 5);
                add(y + 1, x + dir, 1);
            }
        }
    }
    return out;
}

TEST(Quantize, RandomImagesKeepTheContract) {
    std::mt19937 rng(12345);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 200; ++trial) {
        const int32_t w = uniform(1, 40), h = uniform(1, 40);
        const int32_t wanted = uniform(2, 256);
        const int32_t flags = trial % 4;
        // Half the images are noise, half use a small random palette.
        std::vector<Rgb> palette(static_cast<size_t>(uniform(1, 24)));
        for (Rgb& c : palette) c = {uniform(0, 255), uniform(0, 255), uniform(0, 255)};
        const bool noise = trial % 8 < 4;
        std::vector<uint8_t> px;
        for (int32_t i = 0; i < w * h; ++i) {
            const Rgb c = noise ? Rgb{uniform(0, 255), uniform(0, 255), uniform(0, 255)}
                                : palette[static_cast<size_t>(uniform(0, int(palette.size()) - 1))];
            for (int v : c) px.push_back(static_cast<uint8_t>(v));
        }
        SCOPED_TRACE(testing::Message() << "trial " << trial << " " << w << "x" << h << " wanted "
                                        << wanted << " flags " << flags);
        const Outcome r = run(px, w, h, wanted, flags);
        ASSERT_EQ(r.rc, 0);
        ASSERT_GE(r.n, 1);
        ASSERT_LE(r.n, wanted);
        for (uint8_t i : r.index) ASSERT_LT(i, r.n);

        std::set<int> distinct;
        for (size_t i = 0; i < px.size(); i += 3)
            distinct.insert(px[i] << 16 | px[i + 1] << 8 | px[i + 2]);
        if (!(flags & QUANTIZE_ALWAYS_CUT) && int(distinct.size()) <= wanted) {
            // Shortcut: the image's own colours in ascending order, mapped exactly.
            ASSERT_EQ(r.n, int(distinct.size()));
            int k = 0;
            for (int c : distinct) {
                EXPECT_EQ(r.entry(k), (Rgb{c >> 16, (c >> 8) & 255, c & 255}));
                ++k;
            }
            for (size_t i = 0; i < r.index.size(); ++i)
                ASSERT_EQ(r.entry(r.index[i]), (Rgb{px[3 * i], px[3 * i + 1], px[3 * i + 2]}));
            continue;
        }
        // Median cut: one entry per box, at the box's middle level.
        const auto boxes = quantize_internal::median_cut(px.data(), w * h, wanted);
        ASSERT_EQ(r.n, int(boxes.size()));
        auto color = [](int lo, int size) { return (lo + size / 2) * 255 / 31; };
        for (int k = 0; k < r.n; ++k) {
            const Cube& c = boxes[k];
            EXPECT_EQ(r.entry(k), (Rgb{color(c.rmin, c.rsize), color(c.gmin, c.gsize),
                                       color(c.bmin, c.bsize)}));
        }
        const std::vector<int> holder = cell_boxes(boxes);
        if (flags & QUANTIZE_NO_DITHER) {
            EXPECT_EQ(r.searches, 0);
            for (size_t i = 0; i < r.index.size(); ++i)
                ASSERT_EQ(r.index[i], holder[cell_of(&px[3 * i])]) << "pixel " << i;
        } else {
            // Only cells outside every box are searched, each at most once.
            EXPECT_LE(r.searches, std::count(holder.begin(), holder.end(), -1));
            EXPECT_EQ(r.index, reference_dither(px, w, h, boxes, r));
        }
        for (int k = r.n; k < 256; ++k) ASSERT_EQ(r.entry(k), (Rgb{kUnset, kUnset, kUnset}));
    }
}

}  // namespace

// quantize_single_color foretells a one-colour map: for each image it answers
// true exactly when quantize itself makes a map of one entry, with that entry.
TEST(Quantize, SingleColorForetellsAOneColorMap) {
    struct Case {
        const char* name;
        std::vector<Rgb> pixels;
        int32_t wanted, flags;
        bool single;
    };
    const std::vector<Rgb> one_cell = {
        {96, 96, 96}, {97, 98, 99}, {103, 100, 96}};  // level 12 each
    const Case cases[] = {
        {"one colour, shortcut", {kGrey100, kGrey100}, 2, 0, true},
        {"one colour, always cut", {kGrey100, kGrey100}, 2, QUANTIZE_ALWAYS_CUT, true},
        {"one cell, shortcut keeps its colours", one_cell, 3, 0, false},
        {"one cell, more colours than wanted", one_cell, 2, 0, true},
        {"one cell, always cut", one_cell, 256, QUANTIZE_ALWAYS_CUT | QUANTIZE_NO_DITHER, true},
        {"two cells", {kGrey100, {100, 100, 108}}, 2, QUANTIZE_ALWAYS_CUT, false},
        {"two cells, far apart", {kBlack, kWhite}, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> px = pixels_of(c.pixels);
        uint8_t color[3] = {1, 2, 3};
        const bool single =
            quantize_single_color(px.data(), c.pixels.size(), c.wanted, c.flags, color);
        EXPECT_EQ(single, c.single);
        const Outcome r = run(px, static_cast<int32_t>(c.pixels.size()), 1, c.wanted, c.flags);
        ASSERT_EQ(r.rc, 0);
        EXPECT_EQ(r.n == 1, c.single);
        if (single && r.n == 1) {
            EXPECT_EQ((Rgb{color[0], color[1], color[2]}), r.entry(0));
        }
    }
}
