// Bilinear interpolation in the estimator's tables: nodes, corners, cell centres,
// the standard-error tables, and every way a point can miss the table.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "stable/stable_tables.h"

namespace {

// Checks stable_bilint at listed points, at the nodes of one table, and at points it must refuse.
// A Table bundles two grids, the row pointers and their sizes. at() hands these to the lookup with
// a slot preset to kUntouched, so its one return value shows both the interpolated number and
// whether anything was written. The single-node checks call stable_bilint directly, as they need
// counts that differ from a Table's.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kUntouched = -777.0;  // what the slot holds before the call

// Borrows its pointers. rows[i][j] belongs to xgrid[i] and ygrid[j], so nx counts the rows and ny
// the columns.
struct Table {
    const double* xgrid;
    const double* ygrid;
    const double* const* rows;
    int32_t nx, ny;
};

// The sizes are typed by hand: a change to a grid must be repeated here and in the loops of
// NodesAreExact.
const Table kAlpha{nu_alpha_grid.data(), nu_beta_grid.data(), alpha_table.data(), 15, 7};
const Table kBeta{nu_alpha_grid.data(), nu_beta_grid.data(), beta_table.data(), 15, 7};
const Table kScale{alpha_grid.data(), beta_grid.data(), scale_table.data(), 16, 5};
const Table kLocation{alpha_grid.data(), beta_grid.data(), location_table.data(), 16, 5};
const Table kAlphaSe{se_alpha_grid.data(), beta_grid.data(), alpha_se_table.data(), 7, 5};
const Table kBetaSe{se_alpha_grid.data(), beta_grid.data(), beta_se_table.data(), 7, 5};
const Table kScaleSe{se_alpha_grid.data(), beta_grid.data(), scale_se_table.data(), 7, 5};
const Table kLocationSe{se_alpha_grid.data(), beta_grid.data(), location_se_table.data(), 7, 5};

double at(const Table& t, double x, double y) {
    double out = kUntouched;
    stable_bilint(t.xgrid, t.ygrid, t.rows, t.nx, t.ny, x, y, out);
    return out;
}

struct Case {
    const char* what;
    const Table* table;
    double x, y, expected;
};

TEST(StableBilint, WorkedPoints) {
    const Case cases[] = {
        {"alpha lowest corner", &kAlpha, 2.439, 0, 2},
        {"alpha highest corner", &kAlpha, 25, 1, 0.513},
        {"alpha inner node", &kAlpha, 5, 0.3, 1.101},
        {"alpha 2.439 row, y = 0.05", &kAlpha, 2.439, 0.05, 2},
        {"alpha 2.439 row, y = 0.37", &kAlpha, 2.439, 0.37, 2},
        {"alpha 2.439 row, y = 1", &kAlpha, 2.439, 1, 2},
        {"alpha cell centre", &kAlpha, 3.1, 0.4, 1.50075},
        {"beta cell centre, above 1", &kBeta, 3.1, 0.4, 1.0685},
        {"beta node above 1", &kBeta, 4, 1, 2.195},
        {"scale cell centre", &kScale, 1.55, 0.125, 1.941},
        {"location cell centre", &kLocation, 1.55, 0.125, -0.0305},
        {"location highest row", &kLocation, 2, 0.6, 0},
        {"alpha se lowest corner", &kAlphaSe, 0.5, 0, 1.32},
        {"beta se 999999 row", &kBetaSe, 2, 0.3, 999999},
        {"beta se towards the 999999 row", &kBetaSe, 1.875, 0, (6.22 + 999999) / 2},
        {"scale se inner node", &kScaleSe, 1, 0.75, 3.18},
        {"location se highest column", &kLocationSe, 0.75, 1, 29.33},
    };
    for (const Case& c : cases) {
        const double got = at(*c.table, c.x, c.y);
        // Absolute up to magnitude 1, relative above it: a purely relative bound would be 0 where
        // 0 is expected, while the 500002.61 case is allowed about 5e-7.
        EXPECT_NEAR(got, c.expected, 1e-12 * std::max(1.0, std::fabs(c.expected))) << c.what;
    }
}

TEST(StableBilint, NodesAreExact) {
    // On a node every containing cell has weights 0 and 1 only.
    for (int32_t i = 0; i < 15; ++i) {
        // Covers the last row and column too, so the upper grid ends must count as on the table.
        for (int32_t j = 0; j < 7; ++j) {
            EXPECT_EQ(at(kBeta, nu_alpha_grid[i], nu_beta_grid[j]), beta_table[i][j])
                << i << " " << j;
        }
    }
}

TEST(StableBilint, PointsOffTheTableLeaveTheSlot) {
    const Case cases[] = {
        {"below the row grid", &kAlpha, 2.4, 0.5, kUntouched},
        {"above the row grid", &kAlpha, 25.0001, 0.5, kUntouched},
        {"below the column grid", &kAlpha, 3, -1e-9, kUntouched},
        {"above the column grid", &kScale, 1.5, 1.01, kUntouched},
        {"NaN row coordinate", &kAlpha, kNaN, 0.5, kUntouched},
        {"NaN column coordinate", &kScale, 1.5, kNaN, kUntouched},
        {"infinite row coordinate", &kAlpha, HUGE_VAL, 0.5, kUntouched},
    };
    // Exact comparison, so a NaN written to the slot fails as well.
    for (const Case& c : cases) EXPECT_EQ(at(*c.table, c.x, c.y), c.expected) << c.what;

    // One node on either grid: there are no cells at all.
    double out = kUntouched;
    // (2.439, 0) is the corner that gives 2 with the full counts, so only the count of 1 can cause
    // the refusal.
    stable_bilint(nu_alpha_grid.data(), nu_beta_grid.data(), alpha_table.data(), 1, 7, 2.439, 0,
                  out);
    EXPECT_EQ(out, kUntouched);
    // The slot is not reset, so it still carries the first call's result.
    stable_bilint(nu_alpha_grid.data(), nu_beta_grid.data(), alpha_table.data(), 15, 1, 2.439, 0,
                  out);
    EXPECT_EQ(out, kUntouched);
}

}  // namespace
