// A plain decoder written the classic way, one byte at a time with prefix and
// suffix tables and an output stack, reading a raster held in memory. The decoder
// under test copies strings from its output instead; the two must agree on every
// pixel and every warning. The unit tests and the read-path fuzz target both
// check against it. Warnings come with "%d" where a system error number
// stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Result {
    std::vector<uint8_t> pixels;
    std::vector<std::string> warnings;
    // A first code after a start or a clear equal to the first free code was met:
    // its string, and all that depends on it, is undefined.
    bool undefined = false;
    // How many leading pixels are defined: all of them, or those before the first
    // undefined string.
    std::size_t defined = 0;
    // Bytes of data read: the decoder stops reading as soon as it has all pixels.
    std::size_t consumed = 0;
};

inline Result decode_raster(const std::vector<uint8_t>& data, std::size_t npixels, std::size_t& at);

inline Result decode(const std::vector<uint8_t>& data, std::size_t npixels) {
    std::size_t at = 0;
    Result r = decode_raster(data, npixels, at);
    r.consumed = at;
    return r;
}

inline Result decode_raster(const std::vector<uint8_t>& data, std::size_t npixels,
                            std::size_t& at) {
    Result r;
    r.pixels.assign(npixels, 0);
    r.defined = npixels;
    auto read_byte = [&](int& v) {
        if (at >= data.size()) return false;
        v = data[at++];
        return true;
    };
    int code_size;
    // No usable code size: all 0, said once when there are pixels to lose.
    if (!read_byte(code_size)) {
        if (npixels > 0) r.warnings.push_back("GIF code size read err %d\n");
        return r;
    }
    if (code_size < 2 || code_size > 11) {
        if (npixels > 0)
            r.warnings.push_back("GIF bad code size " + std::to_string(code_size) + " (2 to 11)\n");
        return r;
    }

    uint16_t prefix[4096] = {};
    uint8_t suffix[4096] = {};
    uint8_t stack[4097];
    int sp = 0;
    uint8_t block[256];
    int block_len = 0, block_at = 0;

    const int clear = 1 << code_size, eoi = clear + 1, first_free = clear + 2;
    int width = code_size + 1, mask = (1 << width) - 1, next = first_free;
    int prev = -1, first = 0;
    for (int k = 0; k < clear; ++k) suffix[k] = static_cast<uint8_t>(k);
    uint32_t acc = 0;
    int nbits = 0;
    std::size_t written = 0;

    while (written < npixels) {
        if (sp > 0) {
            r.pixels[written++] = stack[--sp];
            continue;
        }
        if (nbits < width) {
            if (block_at == block_len) {
                int count;
                if (!read_byte(count)) {
                    r.warnings.push_back("GIF block count read err %d\n");
                    break;
                }
                int n = 0;
                while (n < count && at < data.size()) block[n++] = data[at++];
                if (n != count)
                    r.warnings.push_back("GIF block read (" + std::to_string(n) + ") errno %d\n");
                if (n <= 0) break;
                block_len = n;
                block_at = 0;
            }
            acc |= uint32_t{block[block_at++]} << nbits;
            nbits += 8;
            continue;
        }
        const int code = static_cast<int>(acc & static_cast<uint32_t>(mask));
        acc >>= width;
        nbits -= width;
        if (code > next || code == eoi) break;
        if (code == clear) {
            next = first_free;
            width = code_size + 1;
            mask = (1 << width) - 1;
            prev = -1;
            continue;
        }
        if (prev < 0) {
            if (code == next) {
                if (!r.undefined) r.defined = written;
                r.undefined = true;
                stack[sp++] = 0;
            } else {
                stack[sp++] = suffix[code];
            }
            first = code & 0xFF;
            prev = code;
            continue;
        }
        int c = code;
        if (code == next) {
            stack[sp++] = static_cast<uint8_t>(first);
            c = prev;
        }
        while (c > clear) {
            if (sp >= 4096) {  // only an undefined string can loop
                r.undefined = true;
                return r;
            }
            stack[sp++] = suffix[c];
            c = prefix[c];
        }
        first = suffix[c];
        stack[sp++] = static_cast<uint8_t>(first);
        if (next <= 4095) {
            prefix[next] = static_cast<uint16_t>(prev);
            suffix[next] = static_cast<uint8_t>(first);
            ++next;
            if ((next & mask) == 0 && next <= 4095) {
                ++width;
                mask = 2 * mask + 1;
            }
        }
        prev = code;
    }
    return r;
}

}  // namespace reference
