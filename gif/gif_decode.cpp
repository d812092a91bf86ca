// LZW decoding of a GIF raster into the descriptor's pixel buffer.
//
// Instead of walking prefix chains onto a stack, each code's string is copied from
// the output already decoded: the string of the entry added after code c is the
// string of the previous code, written just before c's, followed by the first byte
// of c's string, so it lies contiguous in the output. The table keeps for each
// code where its string starts and how long it is; root codes point into a
// constant table of the 256 byte values. Pixels, warnings and the points at which
// sub-blocks are read are those of the classic stack decoder.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "gif/gif_read.h"

namespace {

constexpr uint32_t kMaxCodes = 4096;  // 12-bit codes
constexpr uint32_t kMaxWidth = 12;
static_assert((1u << kMaxWidth) == kMaxCodes);
constexpr int kMinCodeSize = 2;
constexpr int kMaxCodeSize = 11;      // larger would not leave room for its own codes
// Strings are copied in chunks of this size; a copy may write up to kChunk - 1
// bytes past its string and read as far past its source.
constexpr std::ptrdiff_t kChunk = 16;

// The 256 byte values, padded so that a chunked copy of a root's one byte stays
// inside the table.
struct RootBytes {
    uint8_t b[256 + kChunk];
    constexpr RootBytes() : b{} {
        for (int k = 0; k < 256; ++k) b[k] = static_cast<uint8_t>(k);
    }
};
constexpr RootBytes kRoots{};

struct Work {
    const uint8_t* str[kMaxCodes];  // first byte of each code's string
    uint16_t len[kMaxCodes];        // its length; 0 for the clear and end codes
    uint8_t block[GIF_BLOCK_MAX + 1];
};
// The longest string: one byte more than the previous string, which is at most an
// entry's string, and there are 4096 entries.
static_assert(kMaxCodes + 1 <= UINT16_MAX);

inline uint64_t load64le(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Copies len bytes from src to dst in whole chunks. src + len <= dst or src lies in
// another array: bytes are loaded before the chunk that could overlap them is
// stored, so the len bytes come out right and only bytes past them are garbage.
inline void copy_chunks(uint8_t* dst, const uint8_t* src, uint32_t len) {
    uint8_t* const stop = dst + len;
    do {
        uint8_t chunk[kChunk];
        std::memcpy(chunk, src, kChunk);
        std::memcpy(dst, chunk, kChunk);
        dst += kChunk;
        src += kChunk;
    } while (dst < stop);
}

}  // namespace

int32_t gif_rdblock(GifDesc** desc_ref, uint8_t* buffer) {
    std::FILE* const fp = (*desc_ref)->fp;
    const int count = std::getc(fp);
    if (count == EOF) {
        std::fprintf(stderr, "GIF block count read err %d\n", errno);
        return -1;
    }
    std::size_t n = 0;
    if (count > 0) n = std::fread(buffer, 1, static_cast<std::size_t>(count), fp);
    if (n != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "GIF block read (%d) errno %d\n", static_cast<int>(n), errno);
    }
    return static_cast<int32_t>(n);
}

int32_t LZWDecode(GifDesc** desc_ref) {
    std::unique_ptr<Work> work(new (std::nothrow) Work());  // zero-filled
    if (!work) return 0;
    Work& w = *work;

    GifDesc* const desc = *desc_ref;
    uint8_t* out = desc->pixels;
    uint8_t* const end = out + std::max<int32_t>(desc->npixels, 0);

    const int code_size = std::getc(desc->fp);
    if (code_size < kMinCodeSize || code_size > kMaxCodeSize) {
        // Sizes 0 and 1 (and end of file here) have no codes to work with, larger
        // ones would overrun the tables: the raster counts as damaged.
        if (end > out) std::memset(out, 0, static_cast<std::size_t>(end - out));
        return 1;
    }

    const uint32_t clear = 1u << code_size;
    const uint32_t eoi = clear + 1;
    const uint32_t first_free = clear + 2;
    const uint32_t start_width = static_cast<uint32_t>(code_size) + 1;
    uint32_t width = start_width;
    uint32_t mask = (1u << width) - 1;
    uint32_t next = first_free;
    // Root codes of code sizes above 8 stand for their low 8 bits.
    for (uint32_t k = 0; k < clear; ++k) {
        w.str[k] = &kRoots.b[k & 0xFF];
        w.len[k] = 1;
    }

    // Bits are taken least significant first. acc may hold bits above nbits: they
    // are the stream's own next bits, loaded again (same values) later.
    uint64_t acc = 0;
    uint32_t nbits = 0;
    const uint8_t* p = w.block;
    const uint8_t* pend = w.block;

    // The string written last (none after a start or a clear), for the entry that
    // the next code adds.
    uint8_t* prev = nullptr;
    uint32_t prev_len = 0;

    while (out < end) {
        // A new sub-block is read only when the bits of the current one do not make
        // up a code, as a byte-at-a-time decoder would.
        while (nbits < width) {
            if (pend - p >= 8) {
                acc |= load64le(p) << nbits;
                p += (63 - nbits) >> 3;
                nbits |= 56;
            } else if (p < pend) {
                acc |= uint64_t{*p++} << nbits;
                nbits += 8;
            } else {
                const int32_t n = gif_rdblock(desc_ref, w.block);
                if (n <= 0) goto finish;
                p = w.block;
                pend = w.block + n;
            }
        }
        const uint32_t code = static_cast<uint32_t>(acc) & mask;
        acc >>= width;
        nbits -= width;

        const uint8_t* src;
        uint32_t len;
        if (code < next) {
            len = w.len[code];
            if (len == 0) {
                if (code == eoi) break;
                next = first_free;  // clear
                width = start_width;
                mask = (1u << width) - 1;
                prev = nullptr;
                continue;
            }
            src = w.str[code];
            if (len + kChunk <= end - out) {
                copy_chunks(out, src, len);
            } else {
                // Near the end: exact copy, cut at the last pixel.
                const auto n = std::min<std::ptrdiff_t>(len, end - out);
                std::memmove(out, src, static_cast<std::size_t>(n));
                if (n < len) {
                    out = end;
                    break;
                }
            }
        } else if (code == next) {
            if (prev == nullptr) {
                // The first code after a start or a clear has no string yet: one 0.
                *out = 0;
                prev = out;
                prev_len = 1;
                ++out;
                continue;
            }
            // The entry being defined: the previous string and its own first byte.
            src = prev;
            len = prev_len + 1;
            if (len + kChunk <= end - out) {
                copy_chunks(out, prev, prev_len);
                out[prev_len] = prev[0];
            } else {
                const auto n = std::min<std::ptrdiff_t>(len, end - out);
                for (std::ptrdiff_t i = 0; i < n; ++i) out[i] = i < prev_len ? prev[i] : prev[0];
                if (n < len) {
                    out = end;
                    break;
                }
            }
        } else {
            break;  // a code not defined yet: damaged
        }

        if (prev != nullptr && next < kMaxCodes) {
            w.str[next] = prev;
            w.len[next] = static_cast<uint16_t>(prev_len + 1);
            ++next;
            // Once 4096 entries are there the width stays 12 until a clear.
            if ((next & mask) == 0 && next < kMaxCodes) {
                ++width;
                mask = 2 * mask + 1;
            }
        }
        prev = out;
        prev_len = len;
        out += len;
    }

finish:
    if (end > out) std::memset(out, 0, static_cast<std::size_t>(end - out));
    return 1;
}
