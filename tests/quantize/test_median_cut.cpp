// The histogram boxes and their cuts, checked through the quantizer's test view.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "quantize/cube.h"
#include "quantize/quantize_internal.h"

namespace {

using quantize_internal::cut_first_box;
using quantize_internal::median_cut;

struct Cell {
    int r, g, b;  // levels 0..31
    int count;
};

// Pixels whose colours are the given cells' lowest values (level * 8).
std::vector<uint8_t> pixels_of(const std::vector<Cell>& cells) {
    std::vector<uint8_t> px;
    for (const Cell& c : cells)
        for (int k = 0; k < c.count; ++k) {
            px.push_back(static_cast<uint8_t>(c.r * 8));
            px.push_back(static_cast<uint8_t>(c.g * 8));
            px.push_back(static_cast<uint8_t>(c.b * 8));
        }
    return px;
}

int32_t npix(const std::vector<uint8_t>& px) { return static_cast<int32_t>(px.size() / 3); }

// Expected box: levels lo..hi on each axis, pixel count and nosplit.
struct Box {
    int rlo, rhi, glo, ghi, blo, bhi;
    int nbpix;
    int nosplit;
};

void expect_box(const Cube& c, const Box& e, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(c.rmin, e.rlo);
    EXPECT_EQ(c.rmin + c.rsize - 1, e.rhi);
    EXPECT_EQ(c.gmin, e.glo);
    EXPECT_EQ(c.gmin + c.gsize - 1, e.ghi);
    EXPECT_EQ(c.bmin, e.blo);
    EXPECT_EQ(c.bmin + c.bsize - 1, e.bhi);
    EXPECT_EQ(c.nbpix, e.nbpix);
    EXPECT_EQ(c.nosplit, e.nosplit);
}

void expect_boxes(const std::vector<Cube>& got, const std::vector<Box>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        expect_box(got[i], want[i], i == 0 ? "box 0" : "box 1+");
}

// Box red 3..8, green 1..5, blue 2..9 holding 11 pixels in four cells.
const std::vector<Cell> kEleven = {{3, 1, 2, 2}, {4, 5, 2, 2}, {6, 3, 7, 6}, {8, 2, 9, 1}};

TEST(MedianCut, FirstBoxBoundsAllColors) {
    const auto px = pixels_of(kEleven);
    expect_boxes(median_cut(px.data(), npix(px), 1), {{3, 8, 1, 5, 2, 9, 11, 0}});
}

TEST(MedianCut, EachAxisRoutineCutsTheElevenPixelBox) {
    struct Case {
        char axis;
        Box lower, upper;
    };
    const Case cases[] = {
        {'r', {3, 6, 1, 5, 2, 7, 10, 0}, {8, 8, 2, 2, 9, 9, 1, 1}},
        {'g', {3, 8, 1, 3, 2, 9, 9, 0}, {4, 4, 5, 5, 2, 2, 2, 1}},
        {'b', {3, 6, 1, 5, 2, 7, 10, 0}, {8, 8, 2, 2, 9, 9, 1, 1}},
    };
    const auto px = pixels_of(kEleven);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        expect_boxes(cut_first_box(px.data(), npix(px), c.axis), {c.lower, c.upper});
    }
}

TEST(MedianCut, SplitsFollowThePlaneCounts) {
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        int32_t wanted;
        std::vector<Box> boxes;
    };
    const Case cases[] = {
        // Counts 5, 3, 4 on red levels 0..2: the cut reaches half at plane 1.
        {"5,3,4",
         {{0, 0, 0, 5}, {1, 0, 0, 3}, {2, 0, 0, 4}},
         2,
         {{0, 1, 0, 0, 0, 0, 8, 0}, {2, 2, 0, 0, 0, 0, 4, 1}}},
        // Counts 1, 0, 10: the cut falls by default at plane 1, which stays in
        // the lower box although it is empty.
        {"1,0,10",
         {{0, 0, 0, 1}, {2, 0, 0, 10}},
         2,
         {{0, 1, 0, 0, 0, 0, 1, 0}, {2, 2, 0, 0, 0, 0, 10, 1}}},
        // The running count reaching exactly half cuts there.
        {"3,0,3",
         {{0, 0, 0, 3}, {2, 0, 0, 3}},
         2,
         {{0, 0, 0, 0, 0, 0, 3, 1}, {2, 2, 0, 0, 0, 0, 3, 1}}},
        // Splitting that lower box again leaves nothing above the cut: the
        // split is dropped, but the box is narrowed to its one populated cell.
        {"dropped split",
         {{0, 0, 0, 1}, {2, 0, 0, 10}},
         3,
         {{0, 0, 0, 0, 0, 0, 1, 1}, {2, 2, 0, 0, 0, 0, 10, 1}}},
        // Equal counts: box 0 (lower index) is split, box 1 is left whole.
        {"equal nbpix",
         {{0, 0, 0, 1}, {0, 0, 1, 1}, {31, 0, 0, 1}, {31, 0, 1, 1}},
         3,
         {{0, 0, 0, 0, 0, 0, 1, 1}, {31, 31, 0, 0, 0, 1, 2, 0}, {0, 0, 0, 0, 1, 1, 1, 1}}},
        // Every pixel in one cell: no split whatever is wanted.
        {"one cell", {{0, 0, 0, 7}}, 256, {{0, 0, 0, 0, 0, 0, 7, 1}}},
        // One colour wanted: box 0 only.
        {"one wanted", {{0, 0, 0, 1}, {9, 9, 9, 1}}, 1, {{0, 9, 0, 9, 0, 9, 2, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = pixels_of(c.cells);
        expect_boxes(median_cut(px.data(), npix(px), c.wanted), c.boxes);
    }
}

TEST(MedianCut, AxisIsTheLongestWithRedThenGreenOnTies) {
    // Three cells whose first cut isolates a different cell on each axis; the
    // new box tells which axis was cut.
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        Cell upper;  // the one cell of box 1
    };
    const Case cases[] = {
        {"r = g = b", {{0, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}}, {1, 1, 0, 1}},
        {"r = g > b", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {1, 0, 0, 1}},
        {"r = b > g", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}}, {1, 0, 0, 1}},
        {"g = b > r", {{0, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}}, {0, 1, 0, 1}},
        {"b longest", {{0, 0, 0, 1}, {1, 1, 0, 1}, {0, 0, 2, 1}}, {0, 0, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto px = pixels_of(c.cells);
        const auto boxes = median_cut(px.data(), npix(px), 2);
        ASSERT_EQ(boxes.size(), 2u);
        const Cell& u = c.upper;
        expect_box(boxes[1], {u.r, u.r, u.g, u.g, u.b, u.b, 1, 1}, "new box");
    }
}

}  // namespace
