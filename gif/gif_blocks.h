// The GIF format's fixed bytes: the introducers and labels that start its
// blocks, and the flag bits of its packed fields, as the reader (gif_open.cpp)
// and the writer (gif_create.cpp) both name them.
#pragma once

#include <cstdint>

// Bytes that start or end a block.
enum : uint8_t {
    kExtensionIntroducer = 0x21,
    kImageSeparator = 0x2C,
    kTrailer = 0x3B,
    kGraphicControlLabel = 0xF9,  // extension labels: the byte after the introducer
    kCommentLabel = 0xFE,
    kApplicationLabel = 0xFF,
    kBlockTerminator = 0x00,  // the zero-length sub-block that ends a block's data
};

// The most data bytes a sub-block holds (its count is one byte).
inline constexpr int kSubBlockMax = 255;

// A graphic control extension: the data size of its one sub-block, and the bit
// of its packed field saying that a transparent colour index follows.
inline constexpr uint8_t kGraphicControlSize = 0x04;
inline constexpr uint8_t kTransparentFlag = 0x01;

// The packed fields of the logical screen descriptor (global table, colour
// resolution in bits 4-6 as depth - 1, here its largest) and of the image
// descriptor (local table, interlaced rows); in both the table's size, depth -
// 1, is the low 3 bits.
inline constexpr uint8_t kGlobalTableFlag = 0x80, kFullColorResolution = 0x70;
inline constexpr uint8_t kLocalTableFlag = 0x80, kInterlaceFlag = 0x40;
inline constexpr uint8_t kTableSizeMask = 0x07;

// Size exponent of a colour table for m colours (2 to 256): the smallest d with
// 2^d >= m. 0 when m is below 2, which no table can be.
inline int32_t gif_table_depth(int32_t m) {
    for (int32_t e = 7; e >= 0; --e) {
        if (m > (1 << e)) return e + 1;
    }
    return 0;
}

// The format's 16-bit fields: little-endian.
inline void gif_put_le16(uint8_t* p, int32_t v) {
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
