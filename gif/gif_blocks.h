// The GIF format's fixed bytes: the introducers and labels that start its
// blocks, and the flag bits of its packed fields, as the reader (gif_open.cpp)
// and the writer (gif_create.cpp) both name them.
#pragma once

#include <cstdint>

// Block introducers.
inline constexpr uint8_t kExtensionIntroducer = 0x21;
inline constexpr uint8_t kImageSeparator = 0x2C;
inline constexpr uint8_t kTrailer = 0x3B;

// Extension labels (the byte after kExtensionIntroducer).
inline constexpr uint8_t kGraphicControlLabel = 0xF9;
inline constexpr uint8_t kCommentLabel = 0xFE;

// The data size of a graphic control extension's one sub-block.
inline constexpr uint8_t kGraphicControlSize = 0x04;
// Its packed field: a transparent colour index follows.
inline constexpr uint8_t kTransparentFlag = 0x01;

// The zero-length sub-block that ends a block's data.
inline constexpr uint8_t kBlockTerminator = 0x00;

// Packed field of the logical screen descriptor: a global colour table follows;
// the colour resolution (bits 4-6, depth - 1) at its largest, 8 bits.
inline constexpr uint8_t kGlobalTableFlag = 0x80;
inline constexpr uint8_t kFullColorResolution = 0x70;
// Packed field of the image descriptor: a local colour table follows; rows are
// stored interlaced.
inline constexpr uint8_t kLocalTableFlag = 0x80;
inline constexpr uint8_t kInterlaceFlag = 0x40;
// Both packed fields: the table's size, depth - 1, in the low 3 bits.
inline constexpr uint8_t kTableSizeMask = 0x07;
