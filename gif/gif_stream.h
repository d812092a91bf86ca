// Walking a whole GIF file: every image's descriptor with the graphic control,
// comment and looping extensions that go with it, and where each raster starts.
// Rasters are skipped sub-block by sub-block, never decoded; gifinfo returns the
// walk and gifread decodes the rasters it points to.
//
// The walk forgives what a viewer forgives: an image cut off inside its raster is
// kept (its decode gives zeros where the data ends), anything cut off before its
// raster, or bytes that start no block, end the walk with a warning on standard
// error. Only a file that cannot be opened, has no valid header or holds no image
// at all ends the command.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/gif_desc.h"

// Disposal methods of the graphic control extension (3 bits; 4 to 7 are reserved
// and treated as none).
enum : int32_t {
    GIF_DISPOSE_UNSPECIFIED = 0,
    GIF_DISPOSE_NONE = 1,
    GIF_DISPOSE_BACKGROUND = 2,
    GIF_DISPOSE_PREVIOUS = 3,
};

struct GifFrame {
    int32_t left = 0;  // the image's rectangle on the logical screen
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool interlaced = false;
    int32_t local_colors = 0;        // entries of its local table; 0: the global one is used
    std::vector<uint8_t> local_map;  // local table, red green blue per entry
    // From the graphic control extension before it (the defaults when none).
    int32_t delay = 0;                           // hundredths of a second
    int32_t disposal = GIF_DISPOSE_UNSPECIFIED;  // 0 to 7, as in the file
    int32_t transparent = -1;                    // index, or -1 for none
    bool user_input = false;
    int64_t raster_offset = 0;          // file offset of its LZW minimum code size byte
    std::vector<std::string> comments;  // comment extensions before it (after the
                                        // previous image); the last image also takes
                                        // those after it
};

struct GifStream {
    bool gif89 = false;
    int32_t screen_width = 0;
    int32_t screen_height = 0;
    int32_t background = 0;                     // background colour index
    int32_t aspect = 0;                         // pixel aspect ratio byte
    int32_t depth = 1;                          // colour resolution, 1 to 8 bits
    int32_t global_colors = 0;                  // 0: no global table
    std::array<uint8_t, 3 * 256> global_map{};  // red green blue per entry
    // The first looping (NETSCAPE2.0 or ANIMEXTS1.0) application extension's count;
    // -1 when the file has none. 0 means for ever.
    int32_t loop_count = -1;
    int64_t file_size = 0;        // bytes in the file; -1 when it cannot be told (a pipe)
    int64_t trailer_offset = -1;  // where the trailer byte stands; -1: the walk met none
    std::vector<GifFrame> frames;
};

// Opens name (null or "<": standard input) and walks it to its trailer, filling
// stream. Returns the descriptor, with its stream open and the global table in its
// map, for decoding; every failure ends the command through gif_err (header
// failures with opengif's messages; a file without any image with "Terminator
// char found!!\n" or "bad info in GIF file\n", as imgload says). A frame record
// that cannot be stored ends it with "not enough memory to read GIF file %s\n".
GifDesc* gif_walk(const char* name, GifStream& stream);
