// Writing an animation frame by frame: the header with the global table and the
// looping extension (gif_anim_create), each frame with its graphic control
// extension, descriptor, optional local table and raster (gif_anim_frame), and
// the trailer, after which the file takes its name (gif_anim_finish). A named
// file is saved whole or not at all, as by writegif (safe_file.h).
//
// gif_anim_delta gives, for a frame after the first, the smallest rectangle that
// changed since the frame shown before it, with the unchanged pixels inside it
// made transparent when that encodes shorter: drawn in place over the previous
// frame, it shows exactly the same picture.
//
// Every failure ends the command through gif_err, the descriptor released.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "gif/gif_desc.h"

struct GifAnimScreen {
    int32_t width = 0;  // 1 to 65535
    int32_t height = 0;
    const uint8_t* global_rgb = nullptr;  // red, green, blue per entry
    int32_t global_colors = 0;            // 0 (no global table) or 2 to 256
    int32_t loop_count = -1;              // -1: no looping extension; 0: for ever; up to 65535
    const char* comment = nullptr;        // written when not empty
};

struct GifAnimFrame {
    const uint8_t* indices = nullptr;  // width x height, row by row
    int32_t left = 0, top = 0, width = 0, height = 0;
    int32_t delay = 0;                   // hundredths of a second, 0 to 65535
    int32_t disposal = 0;                // 0 to 3
    int32_t transparent = -1;            // index, or -1 for none
    const uint8_t* local_rgb = nullptr;  // a local table, or null for the global one
    int32_t local_colors = 0;            // its entries, 2 to 256
};

// Creates name (null or ">": standard output) and writes the header, the screen
// descriptor, the global table (padded to a power of two with black), the looping
// extension and the comment. The depth of the rasters that follow is the global
// table's (8 without one).
GifDesc* gif_anim_create(const char* name, const GifAnimScreen& screen);

// Writes one frame. Indices must lie below the table the frame uses (rounded up
// to a power of two); the frame must lie on the screen.
void gif_anim_frame(GifDesc** desc_ref, const GifAnimFrame& frame);

// Writes the trailer, flushes, and for a named file puts it in the target's place.
void gif_anim_finish(GifDesc** desc_ref);

struct GifDelta {
    int32_t left = 0, top = 0, width = 1, height = 1;
    std::vector<uint8_t> pixels;  // width x height
    int32_t transparent = -1;     // the index standing for "unchanged", or -1
};

// The part of next (width x height indices, all below 2^depth) that differs from
// shown; unchanged pixels become an index no changed pixel uses (below 2^depth)
// when the raster is then shorter. Frames that do not differ give one pixel.
GifDelta gif_anim_delta(std::span<const uint8_t> shown, std::span<const uint8_t> next,
                        int32_t width, int32_t height, int32_t depth);
