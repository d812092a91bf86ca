#include "stable/stable_tables.h"

#include <cstddef>
#include <iterator>

namespace {

// Row views over row-by-row data, built at compile time: the tables are never
// copied, and every call hands out the same pointers.
template <std::size_t R, std::size_t C>
constexpr std::array<const double*, R> rows_of(const double (&rows)[R][C]) {
    std::array<const double*, R> view{};
    for (std::size_t i = 0; i < R; ++i) view[i] = rows[i];
    return view;
}

template <std::size_t N>
constexpr bool strictly_ascending(const std::array<double, N>& grid) {
    for (std::size_t i = 1; i < N; ++i) {
        if (!(grid[i - 1] < grid[i])) return false;
    }
    return true;
}

}  // namespace

// The numbers themselves, one source shared with the tests' oracle: the grids
// (external, declared in the header) and the tables' row-by-row data.
#define TP_GRID(name, n, ...) constexpr std::array<double, n> name = {__VA_ARGS__};
#define TP_TABLE(name, r, c, row_grid, column_grid, ...)                     \
    namespace {                                                              \
    constexpr double name##_rows[r][c] = {__VA_ARGS__};                      \
    static_assert(std::size(name##_rows) == row_grid.size() &&               \
                      std::size(name##_rows[0]) == column_grid.size(),       \
                  #name                                                      \
                  ": one row per node of its row grid, one column per node " \
                  "of its column grid");                                     \
    }
#include "stable/quantile_tables.inc"
#undef TP_GRID
#undef TP_TABLE

static_assert(strictly_ascending(nu_alpha_grid) && strictly_ascending(nu_beta_grid) &&
              strictly_ascending(alpha_grid) && strictly_ascending(beta_grid) &&
              strictly_ascending(se_alpha_grid));

constexpr std::array<const double*, 15> alpha_table = rows_of(alpha_rows);
constexpr std::array<const double*, 15> beta_table = rows_of(beta_rows);
constexpr std::array<const double*, 16> scale_table = rows_of(scale_rows);
constexpr std::array<const double*, 16> location_table = rows_of(location_rows);
constexpr std::array<const double*, 7> alpha_se_table = rows_of(alpha_se_rows);
constexpr std::array<const double*, 7> beta_se_table = rows_of(beta_se_rows);
constexpr std::array<const double*, 7> scale_se_table = rows_of(scale_se_rows);
constexpr std::array<const double*, 7> location_se_table = rows_of(location_se_rows);

void stable_bilint(const double* xgrid, const double* ygrid, const double* const* table, int32_t nx,
                   int32_t ny, double x, double y, double& out) {
    // Every cell that contains the point writes out, so on a shared edge or node
    // the last cell in scan order decides. The closed comparisons are false for
    // NaN, which leaves out untouched.
    for (int32_t i = 0; i + 1 < nx; ++i) {
        if (!(xgrid[i] <= x && x <= xgrid[i + 1])) continue;
        for (int32_t j = 0; j + 1 < ny; ++j) {
            if (!(ygrid[j] <= y && y <= ygrid[j + 1])) continue;
            const double t = (x - xgrid[i]) / (xgrid[i + 1] - xgrid[i]);
            const double u = (y - ygrid[j]) / (ygrid[j + 1] - ygrid[j]);
            out = ((1 - t) * (1 - u)) * table[i][j] + ((1 - u) * t) * table[i + 1][j] +
                  (t * u) * table[i + 1][j + 1] + (u * (1 - t)) * table[i][j + 1];
        }
    }
}
