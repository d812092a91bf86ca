// The constant grids and tables of McCulloch's (1986) quantile estimator, with
// their standard errors, and the bilinear interpolation that reads them.
//
// Tables are handed out as row views: entry i points at the row of node i of the
// table's row grid, that row holding one value per node of its column grid.
#pragma once

#include <array>
#include <cstdint>

// Row grid of alpha_table and beta_table: the ratio nu_alpha.
extern const std::array<double, 15> nu_alpha_grid;
// Column grid of alpha_table and beta_table: |nu_beta|.
extern const std::array<double, 7> nu_beta_grid;
// Row grid of scale_table and location_table: alpha.
extern const std::array<double, 16> alpha_grid;
// Column grid of every table indexed by alpha: |beta|.
extern const std::array<double, 5> beta_grid;
// Row grid of the four standard-error tables: alpha.
extern const std::array<double, 7> se_alpha_grid;

// alpha and |beta| from (nu_alpha, |nu_beta|). beta_table holds values above 1
// on purpose; the caller limits beta.
extern const std::array<const double*, 15> alpha_table;
extern const std::array<const double*, 15> beta_table;
// (q75 - q25) / scale and (zeta - q50) / scale from (alpha, |beta|).
extern const std::array<const double*, 16> scale_table;
extern const std::array<const double*, 16> location_table;
// Standard errors times sqrt(L) (and divided by the scale for scale and location)
// from (alpha, |beta|). beta_se_table's alpha = 2 row is 999999: beta is not
// identified there.
extern const std::array<const double*, 7> alpha_se_table;
extern const std::array<const double*, 7> beta_se_table;
extern const std::array<const double*, 7> scale_se_table;
extern const std::array<const double*, 7> location_se_table;

// Bilinear interpolation of table (nx rows over xgrid, ny columns over ygrid) at
// (x, y). Writes out only when the point lies on the table (closed cells; the
// last containing cell in scan order decides); otherwise, and for NaN
// coordinates or fewer than two nodes, out keeps what it held.
void stable_bilint(const double* xgrid, const double* ygrid, const double* const* table, int32_t nx,
                   int32_t ny, double x, double y, double& out);
