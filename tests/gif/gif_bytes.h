// Small GIF fixtures built from bytes: LZW codes packed least significant bit
// first, data sub-blocks, headers, image descriptors, and temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <stdio_ext.h>
#include <unistd.h>

namespace gifbytes {

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs codes of given widths, least significant bit first.
class CodePacker {
public:
    void put(uint32_t code, int width) {
        acc_ |= uint64_t{code} << n_;
        n_ += width;
        while (n_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(acc_));
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    Bytes finish() {
        if (n_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        n_ = 0;
        return std::move(bytes_);
    }

private:
    Bytes bytes_;
    uint64_t acc_ = 0;
    int n_ = 0;
};

// The width a decoder reads each code at: it starts at code_size + 1 and grows
// when the next free code reaches a power of two (not beyond 12 bits); every code
// after the first since a start or clear adds an entry while fewer than 4096 exist.
class WidthTracker {
public:
    explicit WidthTracker(int code_size) : code_size_(code_size) { reset(); }
    int width() const { return width_; }
    uint32_t next() const { return next_; }
    uint32_t clear() const { return 1u << code_size_; }
    uint32_t end() const { return clear() + 1; }
    // Accounts for code having been read at width().
    void step(uint32_t code) {
        if (code == clear()) {
            reset();
            return;
        }
        if (!first_ && next_ < 4096) {
            ++next_;
            if ((next_ & ((1u << width_) - 1)) == 0 && next_ < 4096) ++width_;
        }
        first_ = false;
    }

private:
    void reset() {
        width_ = code_size_ + 1;
        next_ = clear() + 2;
        first_ = true;
    }
    int code_size_;
    int width_ = 0;
    uint32_t next_ = 0;
    bool first_ = true;
};

// The packed bytes of codes, each at the width the decoder expects.
inline Bytes lzw_codes(int code_size, const std::vector<uint32_t>& codes) {
    CodePacker packer;
    WidthTracker widths(code_size);
    for (uint32_t c : codes) {
        packer.put(c, widths.width());
        widths.step(c);
    }
    return packer.finish();
}

// Codes that encode pixels one root code each: clear, the pixels, end.
inline std::vector<uint32_t> root_codes(int code_size, const Bytes& pixels) {
    std::vector<uint32_t> codes{1u << code_size};
    codes.insert(codes.end(), pixels.begin(), pixels.end());
    codes.push_back((1u << code_size) + 1);
    return codes;
}

// data cut into sub-blocks of at most block bytes, with the zero-length block
// after them when terminate.
inline Bytes sub_blocks(const Bytes& data, std::size_t block = 255, bool terminate = true) {
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += block) {
        const std::size_t n = std::min(block, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                   data.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    if (terminate) out.push_back(0);
    return out;
}

// The raster of an image: minimum code size byte, then the codes in sub-blocks.
inline Bytes raster(int code_size, const std::vector<uint32_t>& codes, std::size_t block = 255) {
    return Bytes{static_cast<uint8_t>(code_size)} + sub_blocks(lzw_codes(code_size, codes), block);
}

// ncolors RGB entries; entry k is (k, 2k, 255 - k) (low 8 bits).
inline Bytes color_table(int ncolors) {
    Bytes t;
    for (int k = 0; k < ncolors; ++k) {
        t.push_back(static_cast<uint8_t>(k));
        t.push_back(static_cast<uint8_t>(2 * k));
        t.push_back(static_cast<uint8_t>(255 - k));
    }
    return t;
}

inline uint8_t table_bits(int ncolors) {
    uint8_t bits = 0;
    while ((2 << bits) < ncolors) ++bits;
    return bits;
}

// Signature and logical screen descriptor (screen 1 x 1 unless given), followed
// by a global table of global_colors entries (0: none; the depth field is then
// depth_field).
inline Bytes head(const char* signature = "GIF89a", int global_colors = 4, int depth_field = 1,
                  uint16_t screen_width = 1, uint16_t screen_height = 1) {
    Bytes b(signature, signature + 6);
    const uint8_t packed = global_colors > 0
                               ? static_cast<uint8_t>(0x80 | 0x70 | table_bits(global_colors))
                               : static_cast<uint8_t>(depth_field & 7);
    b = b + Bytes{static_cast<uint8_t>(screen_width),
                  static_cast<uint8_t>(screen_width >> 8),
                  static_cast<uint8_t>(screen_height),
                  static_cast<uint8_t>(screen_height >> 8),
                  packed,
                  0,
                  0};
    return b + color_table(global_colors);
}

// Image separator and image descriptor, with a local table when local_colors > 0.
inline Bytes image(uint16_t width, uint16_t height, bool interlaced = false, int local_colors = 0,
                   uint16_t left = 0, uint16_t top = 0) {
    uint8_t packed = interlaced ? 0x40 : 0;
    if (local_colors > 0) packed |= static_cast<uint8_t>(0x80 | table_bits(local_colors));
    Bytes b{0x2C,
            static_cast<uint8_t>(left),
            static_cast<uint8_t>(left >> 8),
            static_cast<uint8_t>(top),
            static_cast<uint8_t>(top >> 8),
            static_cast<uint8_t>(width),
            static_cast<uint8_t>(width >> 8),
            static_cast<uint8_t>(height),
            static_cast<uint8_t>(height >> 8),
            packed};
    if (local_colors > 0) {
        Bytes t = color_table(local_colors);
        for (auto& v : t) v = static_cast<uint8_t>(v ^ 0x5A);  // unlike the global table
        b = b + t;
    }
    return b;
}

inline Bytes trailer() { return Bytes{0x3B}; }

// A complete file: one image of width x height pixels (code size 8, roots only).
inline Bytes simple_gif(uint16_t width, uint16_t height, const Bytes& pixels,
                        bool interlaced = false, int global_colors = 256) {
    return head("GIF89a", global_colors) + image(width, height, interlaced) +
           raster(8, root_codes(8, pixels)) + trailer();
}

// Rows of an image given in display order, put into the stored order of the four
// interlace passes.
inline Bytes interlace_rows(const Bytes& pixels, int width, int height) {
    Bytes out;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        for (int r = start[pass]; r < height; r += step[pass]) {
            out.insert(out.end(), pixels.begin() + r * width, pixels.begin() + (r + 1) * width);
        }
    }
    return out;
}

// A file written under the test's temporary folder, removed at the end of scope.
class TempFile {
public:
    explicit TempFile(const Bytes& bytes, const std::string& name = "") {
        static int serial = 0;
        path_ = testing::TempDir() + (name.empty() ? "gifread_" + std::to_string(::getpid()) + "_" +
                                                         std::to_string(serial++) + ".gif"
                                                   : name);
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        EXPECT_NE(f, nullptr) << path_;
        if (f != nullptr) {
            if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Standard input taken from descriptor fd (a file, a pipe) for the scope's time;
// the process's own comes back at the end. Nothing read before is left in the
// stream's buffer.
class StdinFrom {
public:
    explicit StdinFrom(int fd) : saved_(::dup(STDIN_FILENO)) {
        EXPECT_GE(saved_, 0);
        ::dup2(fd, STDIN_FILENO);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;
    ~StdinFrom() {
        __fpurge(stdin);
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
        std::clearerr(stdin);
    }

private:
    int saved_;
};

// Standard input from a pipe that holds bytes and has no writer left, for the
// scope's time.
class StdinPipe {
public:
    explicit StdinPipe(const Bytes& bytes) : read_end_(filled_pipe(bytes)), stdin_(read_end_) {
        ::close(read_end_);  // standard input holds it now
    }

private:
    // The read end of a new pipe holding bytes, its write end closed.
    static int filled_pipe(const Bytes& bytes) {
        int ends[2] = {-1, -1};
        EXPECT_EQ(::pipe(ends), 0);
        EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(ends[1]);
        return ends[0];
    }
    int read_end_;
    StdinFrom stdin_;
};

// A stream holding bytes, positioned at their start (for the decoder alone).
inline std::FILE* stream_of(const Bytes& bytes) {
    std::FILE* f = std::tmpfile();
    if (f != nullptr) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
    }
    return f;
}

}  // namespace gifbytes
