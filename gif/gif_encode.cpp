// The checked byte writer and the LZW encoder of the GIF write path.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gif/gif_write.h"

int32_t gif_write(GifDesc** desc_ref, const void* bytes, int32_t length) {
    if (length <= 0) return 0;
    const std::size_t written = std::fwrite(bytes, 1, static_cast<std::size_t>(length), (*desc_ref)->fp);
    if (written < static_cast<std::size_t>(length)) {
        gif_err(desc_ref, GIF_ERR_DATA, "GIF Truncated write (%d -> %d)\n", length,
                static_cast<int32_t>(written));
    }
    return length;
}

namespace {

constexpr int32_t kLargestCode = 4095;
constexpr int32_t kCodeLimit = kLargestCode + 1;   // codes 0..4095
constexpr int kWidestCode = 12;
constexpr int kBlockData = 254;                    // data bytes of a full sub-block
constexpr int kBlockBytes = kBlockData + 1;        // with its count byte
constexpr std::size_t kOutBlocks = 64;             // full sub-blocks staged per write
constexpr std::size_t kOutBytes = kOutBlocks * kBlockBytes;

static_assert(kCodeLimit == 1 << kWidestCode);
static_assert(kLargestCode <= INT16_MAX, "codes are stored in 16 bits");

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};
template <typename T>
using Buffer = std::unique_ptr<T[], FreeDeleter>;

// Working storage of one encoding.
//
// The dictionary is a direct child table: entry (P << s) | K holds the code of
// the string P followed by pixel K, or 0 when that string is absent (every
// assigned code is at least the first free code, 6 or more, so 0 is free to mean
// empty). It holds exactly the strings that an open-addressed hash would hold, so
// the code stream is the same, with one load per pixel and no probing. The table
// is cleared by undoing only the entries set since the last clear, which costs
// one store per assigned code instead of a sweep of the whole table.
struct EncoderStorage {
    Buffer<uint16_t> child;    // 4096 << s entries, zero-filled
    Buffer<uint32_t> slot_of;  // the child entry of each assigned code
    Buffer<uint8_t> out;       // staged sub-blocks, count bytes included

    bool get(int code_size) {
        const std::size_t entries = static_cast<std::size_t>(kCodeLimit) << code_size;
        child.reset(static_cast<uint16_t*>(std::calloc(entries, sizeof(uint16_t))));
        slot_of.reset(static_cast<uint32_t*>(std::malloc(kCodeLimit * sizeof(uint32_t))));
        out.reset(static_cast<uint8_t*>(std::malloc(kOutBytes)));
        return child && slot_of && out;
    }
    void release() {
        child.reset();
        slot_of.reset();
        out.reset();
    }
};

// Packs codes least significant bit first into data sub-blocks of 254 bytes,
// staged in out and written with one fwrite per batch of blocks.
class BlockWriter {
public:
    BlockWriter(std::FILE* fp, uint8_t* out) : fp_(fp), out_(out) {}

    void emit(uint32_t code, int width) {
        acc_ |= static_cast<uint64_t>(code) << nbits_;
        nbits_ += width;
        while (nbits_ >= 8) {
            put_byte(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            nbits_ -= 8;
        }
    }

    // Writes the pending bits as one last byte, the partial sub-block (never an
    // empty one) and everything staged. Returns false after any short write.
    bool finish() {
        if (nbits_ > 0) {
            put_byte(static_cast<uint8_t>(acc_));
            acc_ = 0;
            nbits_ = 0;
        }
        if (block_len_ > 0) {
            out_[block_start_] = static_cast<uint8_t>(block_len_);
            block_start_ += static_cast<std::size_t>(block_len_) + 1;
            block_len_ = 0;
        }
        write_staged();
        return !failed_;
    }

    std::size_t asked() const { return asked_; }
    std::size_t written() const { return written_; }

private:
    void put_byte(uint8_t b) {
        out_[block_start_ + 1 + static_cast<std::size_t>(block_len_)] = b;
        if (++block_len_ == kBlockData) {
            out_[block_start_] = static_cast<uint8_t>(kBlockData);
            block_start_ += kBlockBytes;
            block_len_ = 0;
            if (block_start_ == kOutBytes) write_staged();
        }
    }

    void write_staged() {
        if (block_start_ == 0) return;
        // After a failure nothing more is written; the first short write is reported.
        if (!failed_) {
            const std::size_t n = std::fwrite(out_, 1, block_start_, fp_);
            if (n < block_start_) {
                failed_ = true;
                asked_ = block_start_;
                written_ = n;
            }
        }
        block_start_ = 0;
    }

    std::FILE* fp_;
    uint8_t* out_;
    std::size_t block_start_ = 0;  // offset of the count byte of the block being filled
    int block_len_ = 0;            // data bytes in that block
    uint64_t acc_ = 0;             // pending bits, lowest first
    int nbits_ = 0;
    bool failed_ = false;
    std::size_t asked_ = 0;
    std::size_t written_ = 0;
};

// OR of every byte: below 2^s exactly when every byte is.
uint8_t or_of(const uint8_t* p, std::size_t n) {
    uint8_t acc = 0;
    for (std::size_t i = 0; i < n; ++i) acc |= p[i];
    return acc;
}

int32_t clamp32(std::size_t n) {
    return n > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace

int32_t LZWEncode(GifDesc** desc_ref) {
    GifDesc* desc = *desc_ref;
    const int code_size = desc->depth <= 1 ? 2 : desc->depth;
    if (code_size > 8) gif_err(desc_ref, GIF_ERR_DATA, "LZWEncode: bad pixel depth\n");
    const std::size_t npixels = desc->npixels > 0 ? static_cast<std::size_t>(desc->npixels) : 0;
    const uint8_t* pixels = desc->pixels;
    if (npixels > 0 && pixels == nullptr) gif_err(desc_ref, GIF_ERR_DATA, "LZWEncode: no pixels\n");
    // A pixel at or above the clear code would be emitted as a control code (or
    // index past the dictionary row): the stream would be corrupt.
    if (code_size < 8 && (or_of(pixels, npixels) >> code_size) != 0) {
        gif_err(desc_ref, GIF_ERR_DATA, "LZWEncode: pixel value beyond the code size\n");
    }

    EncoderStorage storage;
    if (!storage.get(code_size)) {
        storage.release();
        gif_err(desc_ref, GIF_ERR_DATA, "LZWEncode: not enough memory for the code tables\n");
    }
    uint16_t* const child = storage.child.get();
    uint32_t* const slot_of = storage.slot_of.get();

    const uint32_t clear_code = 1u << code_size;
    const uint32_t end_code = clear_code + 1;
    const uint32_t first_free = clear_code + 2;
    const int initial_width = code_size + 1;
    const uint32_t initial_largest = (1u << initial_width) - 1;

    BlockWriter writer(desc->fp, storage.out.get());
    writer.emit(clear_code, initial_width);
    int width = initial_width;
    uint32_t largest = initial_largest;
    uint32_t next_code = first_free;

    if (npixels > 0) {
        uint32_t prefix = pixels[0];
        for (std::size_t i = 1; i < npixels; ++i) {
            const uint32_t pixel = pixels[i];
            const uint32_t slot = (prefix << code_size) | pixel;
            const uint32_t found = child[slot];
            if (found != 0) {
                prefix = found;
                continue;
            }
            writer.emit(prefix, width);
            if (next_code > largest) {
                ++width;
                largest = width == kWidestCode ? static_cast<uint32_t>(kCodeLimit) : (1u << width) - 1;
            }
            if (next_code <= static_cast<uint32_t>(kLargestCode)) {
                child[slot] = static_cast<uint16_t>(next_code);
                slot_of[next_code] = slot;
                ++next_code;
            } else {
                for (uint32_t c = first_free; c < next_code; ++c) child[slot_of[c]] = 0;
                writer.emit(clear_code, width);
                width = initial_width;
                largest = initial_largest;
                next_code = first_free;
            }
            prefix = pixel;
        }
        writer.emit(prefix, width);
        if (next_code > largest) ++width;
    }
    writer.emit(end_code, width);

    const bool ok = writer.finish();
    storage.release();
    if (!ok) {
        gif_err(desc_ref, GIF_ERR_DATA, "GIF Truncated write (%d -> %d)\n", clamp32(writer.asked()),
                clamp32(writer.written()));
    }
    return 0;
}
