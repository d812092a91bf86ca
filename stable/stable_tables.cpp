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

// alpha for (nu_alpha, |nu_beta|); every column of the 2.439 row is 2, which
// is how light tails come out as alpha = 2 exactly.
constexpr double alpha_rows[15][7] = {
    {2, 2, 2, 2, 2, 2, 2},                              // nu_alpha = 2.439
    {1.916, 1.924, 1.924, 1.924, 1.924, 1.924, 1.924},  // nu_alpha = 2.5
    {1.808, 1.813, 1.829, 1.829, 1.829, 1.829, 1.829},  // nu_alpha = 2.6
    {1.729, 1.73, 1.737, 1.745, 1.745, 1.745, 1.745},   // nu_alpha = 2.7
    {1.664, 1.663, 1.663, 1.668, 1.676, 1.676, 1.676},  // nu_alpha = 2.8
    {1.563, 1.56, 1.553, 1.548, 1.547, 1.547, 1.547},   // nu_alpha = 3
    {1.484, 1.48, 1.471, 1.46, 1.448, 1.438, 1.438},    // nu_alpha = 3.2
    {1.391, 1.386, 1.378, 1.364, 1.337, 1.318, 1.318},  // nu_alpha = 3.5
    {1.279, 1.273, 1.266, 1.25, 1.21, 1.184, 1.15},     // nu_alpha = 4
    {1.128, 1.121, 1.114, 1.101, 1.067, 1.027, 0.973},  // nu_alpha = 5
    {1.029, 1.021, 1.014, 1.004, 0.974, 0.935, 0.874},  // nu_alpha = 6
    {0.896, 0.892, 0.887, 0.883, 0.855, 0.823, 0.769},  // nu_alpha = 8
    {0.818, 0.812, 0.806, 0.801, 0.78, 0.756, 0.691},   // nu_alpha = 10
    {0.698, 0.695, 0.692, 0.689, 0.676, 0.656, 0.595},  // nu_alpha = 15
    {0.593, 0.59, 0.588, 0.586, 0.579, 0.563, 0.513},   // nu_alpha = 25
};

// |beta| for (nu_alpha, |nu_beta|), before the caller limits it to 1. Cells above 1
// (3.39, 2.229, ...) and the 1s of the upper right corner stay as tabulated.
constexpr double beta_rows[15][7] = {
    {0, 2.16, 1, 1, 1, 1, 1},                       // nu_alpha = 2.439
    {0, 1.592, 3.39, 1, 1, 1, 1},                   // nu_alpha = 2.5
    {0, 0.759, 1.8, 1, 1, 1, 1},                    // nu_alpha = 2.6
    {0, 0.482, 1.048, 1.694, 1, 1, 1},              // nu_alpha = 2.7
    {0, 0.36, 0.76, 1.232, 2.229, 1, 1},            // nu_alpha = 2.8
    {0, 0.253, 0.518, 0.823, 1.575, 1, 1},          // nu_alpha = 3
    {0, 0.203, 0.41, 0.632, 1.244, 1.906, 1},       // nu_alpha = 3.2
    {0, 0.165, 0.332, 0.499, 0.943, 1.56, 1},       // nu_alpha = 3.5
    {0, 0.136, 0.271, 0.404, 0.689, 1.23, 2.195},   // nu_alpha = 4
    {0, 0.109, 0.216, 0.323, 0.539, 0.827, 1.917},  // nu_alpha = 5
    {0, 0.096, 0.19, 0.284, 0.472, 0.693, 1.759},   // nu_alpha = 6
    {0, 0.082, 0.163, 0.243, 0.412, 0.601, 1.596},  // nu_alpha = 8
    {0, 0.074, 0.147, 0.22, 0.377, 0.546, 1.482},   // nu_alpha = 10
    {0, 0.064, 0.128, 0.191, 0.33, 0.478, 1.362},   // nu_alpha = 15
    {0, 0.056, 0.112, 0.167, 0.285, 0.428, 1.274},  // nu_alpha = 25
};

// (q75 - q25) / scale for (alpha, |beta|).
constexpr double scale_rows[16][5] = {
    {2.588, 3.073, 4.534, 6.636, 9.144},  // alpha = 0.5
    {2.337, 2.635, 3.542, 4.808, 6.247},  // alpha = 0.6
    {2.189, 2.392, 3.004, 3.844, 4.775},  // alpha = 0.7
    {2.098, 2.244, 2.676, 3.265, 3.912},  // alpha = 0.8
    {2.04, 2.149, 2.461, 2.886, 3.356},   // alpha = 0.9
    {2, 2.085, 2.311, 2.624, 2.973},      // alpha = 1
    {1.98, 2.04, 2.205, 2.435, 2.696},    // alpha = 1.1
    {1.965, 2.007, 2.125, 2.294, 2.491},  // alpha = 1.2
    {1.955, 1.984, 2.067, 2.188, 2.333},  // alpha = 1.3
    {1.946, 1.967, 2.022, 2.106, 2.211},  // alpha = 1.4
    {1.939, 1.952, 1.988, 2.045, 2.116},  // alpha = 1.5
    {1.933, 1.94, 1.962, 1.997, 2.043},   // alpha = 1.6
    {1.927, 1.93, 1.943, 1.961, 1.987},   // alpha = 1.7
    {1.921, 1.922, 1.927, 1.936, 1.947},  // alpha = 1.8
    {1.914, 1.915, 1.916, 1.918, 1.921},  // alpha = 1.9
    {1.908, 1.908, 1.908, 1.908, 1.908},  // alpha = 2
};

// (zeta - q50) / scale for (alpha, |beta|), beta >= 0; zeta = location +
// beta * scale * tan(pi * alpha / 2).
constexpr double location_rows[16][5] = {
    {0, -0.061, -0.279, -0.659, -1.198},  // alpha = 0.5
    {0, -0.078, -0.272, -0.581, -0.997},  // alpha = 0.6
    {0, -0.089, -0.262, -0.52, -0.853},   // alpha = 0.7
    {0, -0.096, -0.25, -0.469, -0.742},   // alpha = 0.8
    {0, -0.099, -0.237, -0.424, -0.652},  // alpha = 0.9
    {0, -0.098, -0.223, -0.383, -0.576},  // alpha = 1
    {0, -0.095, -0.208, -0.346, -0.508},  // alpha = 1.1
    {0, -0.09, -0.192, -0.31, -0.447},    // alpha = 1.2
    {0, -0.084, -0.173, -0.276, -0.39},   // alpha = 1.3
    {0, -0.075, -0.154, -0.241, -0.335},  // alpha = 1.4
    {0, -0.066, -0.134, -0.206, -0.283},  // alpha = 1.5
    {0, -0.056, -0.111, -0.17, -0.232},   // alpha = 1.6
    {0, -0.043, -0.088, -0.132, -0.179},  // alpha = 1.7
    {0, -0.03, -0.061, -0.092, -0.123},   // alpha = 1.8
    {0, -0.017, -0.032, -0.049, -0.064},  // alpha = 1.9
    {0, 0, 0, 0, 0},                      // alpha = 2
};

// Standard error of alpha times sqrt(L).
constexpr double alpha_se_rows[7][5] = {
    {1.32, 1.54, 1.73, 1.7, 1.75},   // alpha = 0.5
    {1.13, 1.41, 1.53, 1.77, 1.65},  // alpha = 0.75
    {1.42, 1.56, 1.87, 2.16, 2.16},  // alpha = 1
    {1.65, 1.79, 2.03, 2.42, 2.55},  // alpha = 1.25
    {1.97, 2.07, 2.33, 2.64, 2.85},  // alpha = 1.5
    {2.81, 2.85, 2.93, 3.05, 3.17},  // alpha = 1.75
    {4.02, 4.02, 4.02, 4.02, 4.02},  // alpha = 2
};

// Standard error of beta times sqrt(L). The alpha = 2 row is 999999, not infinity:
// interpolation towards it mixes 999999 in linearly.
constexpr double beta_se_rows[7][5] = {
    {3.38, 3.21, 2.57, 3.55, 1.94},            // alpha = 0.5
    {3.02, 2.65, 1.91, 2.28, 2.16},            // alpha = 0.75
    {2.93, 2.62, 2.09, 2.12, 2.7},             // alpha = 1
    {3.05, 2.77, 2.37, 3.3, 3.91},             // alpha = 1.25
    {3.46, 3.15, 3.23, 4.95, 6.31},            // alpha = 1.5
    {6.22, 6.92, 8.75, 11.59, 14.42},          // alpha = 1.75
    {999999, 999999, 999999, 999999, 999999},  // alpha = 2
};

// Standard error of the scale times sqrt(L) / scale.
constexpr double scale_se_rows[7][5] = {
    {3.36, 6.3, 6.46, 4.95, 4.89},   // alpha = 0.5
    {2.15, 3.29, 3.36, 2.63, 2.95},  // alpha = 0.75
    {1.65, 1.86, 2.37, 3.18, 2.08},  // alpha = 1
    {1.38, 1.48, 1.55, 1.44, 1.56},  // alpha = 1.25
    {1.28, 1.31, 1.38, 1.27, 1.36},  // alpha = 1.5
    {1.25, 1.24, 1.23, 1.22, 1.3},   // alpha = 1.75
    {1.26, 1.26, 1.26, 1.26, 1.26},  // alpha = 2
};

// Standard error of the location times sqrt(L) / scale.
constexpr double location_se_rows[7][5] = {
    {4.03, 3.85, 6.41, 12.6, 17.32},    // alpha = 0.5
    {8.28, 6.39, 11.77, 23.09, 29.33},  // alpha = 0.75
    {1.7, 1.74, 1.87, 2.35, 2.87},      // alpha = 1
    {6.71, 8.09, 11.01, 14.75, 18.71},  // alpha = 1.25
    {3.06, 3.03, 3.81, 3.84, 4.36},     // alpha = 1.5
    {2.09, 2.09, 2.13, 2.2, 2.28},      // alpha = 1.75
    {1.77, 1.77, 1.77, 1.77, 1.77},     // alpha = 2
};
}  // namespace

// The lowest nu_alpha node is 2.439 (not 2.4 or 2.5): the caller limits nu_alpha
// to [2.439, 25] before looking it up.
constexpr std::array<double, 15> nu_alpha_grid = {2.439, 2.5, 2.6, 2.7, 2.8, 3,  3.2, 3.5,
                                                  4,     5,   6,   8,   10,  15, 25};
constexpr std::array<double, 7> nu_beta_grid = {0, 0.1, 0.2, 0.3, 0.5, 0.7, 1};
constexpr std::array<double, 16> alpha_grid = {0.5, 0.6, 0.7, 0.8, 0.9, 1,   1.1, 1.2,
                                               1.3, 1.4, 1.5, 1.6, 1.7, 1.8, 1.9, 2};
constexpr std::array<double, 5> beta_grid = {0, 0.25, 0.5, 0.75, 1};
constexpr std::array<double, 7> se_alpha_grid = {0.5, 0.75, 1, 1.25, 1.5, 1.75, 2};

static_assert(strictly_ascending(nu_alpha_grid) && strictly_ascending(nu_beta_grid) &&
              strictly_ascending(alpha_grid) && strictly_ascending(beta_grid) &&
              strictly_ascending(se_alpha_grid));
// Each table has one row per node of its row grid and one column per node of its
// column grid.
static_assert(std::size(alpha_rows[0]) == nu_beta_grid.size() &&
              std::size(beta_rows[0]) == nu_beta_grid.size() &&
              std::size(scale_rows) == alpha_grid.size() &&
              std::size(location_rows) == alpha_grid.size() &&
              std::size(scale_rows[0]) == beta_grid.size() &&
              std::size(location_rows[0]) == beta_grid.size() &&
              std::size(alpha_se_rows[0]) == beta_grid.size() &&
              std::size(beta_se_rows[0]) == beta_grid.size() &&
              std::size(scale_se_rows[0]) == beta_grid.size() &&
              std::size(location_se_rows[0]) == beta_grid.size());

constexpr std::array<const double*, 15> alpha_table = rows_of(alpha_rows);
constexpr std::array<const double*, 15> beta_table = rows_of(beta_rows);
constexpr std::array<const double*, 16> scale_table = rows_of(scale_rows);
constexpr std::array<const double*, 16> location_table = rows_of(location_rows);
constexpr std::array<const double*, 7> alpha_se_table = rows_of(alpha_se_rows);
constexpr std::array<const double*, 7> beta_se_table = rows_of(beta_se_rows);
constexpr std::array<const double*, 7> scale_se_table = rows_of(scale_se_rows);
constexpr std::array<const double*, 7> location_se_table = rows_of(location_se_rows);

void stable_bilint(const double* xgrid, const double* ygrid, const double* const* table,
                   int32_t nx, int32_t ny, double x, double y, double& out) {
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
