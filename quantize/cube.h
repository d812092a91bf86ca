// The colour box of the median cut: an axis-aligned block of histogram cells,
// described in levels (the top 5 bits of a channel value).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

struct Cube {
    uint8_t rmin;     // lowest red level, 0..31
    uint8_t gmin;     // lowest green level
    uint8_t bmin;     // lowest blue level
    uint8_t rsize;    // number of red levels spanned, 1..32
    uint8_t gsize;    // number of green levels
    uint8_t bsize;    // number of blue levels
    int32_t nbpix;    // pixels whose colour lies in the box
    int16_t nosplit;  // 1 when the box is one cell and must not be split
    uint8_t rcol;     // colour-map entry of the box
    uint8_t gcol;
    uint8_t bcol;
};

// Boxes are copied field by field when split and handed to tests by value.
static_assert(std::is_trivially_copyable_v<Cube> && std::is_standard_layout_v<Cube>);
// A full axis of 32 levels must fit a size field.
static_assert(32 <= UINT8_MAX);
static_assert(offsetof(Cube, bsize) < offsetof(Cube, nbpix) &&
              offsetof(Cube, nbpix) < offsetof(Cube, nosplit) &&
              offsetof(Cube, nosplit) < offsetof(Cube, rcol));
