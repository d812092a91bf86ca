// The quantizer on arbitrary true-colour images, colours wanted 1 to 300 (above
// 256 taken as 256), all four flag combinations.
//
// Checks: n from 1 to the colours wanted; every index below n; the exact shortcut
// (an image with no more colours than wanted) gives the image's own colours in
// ascending order, zeros up to the colours wanted, and each pixel its colour;
// the median cut gives one entry per box at the box's centre, leaves the entries
// from n on as they were, and without dithering maps each pixel to the box that
// holds its colour; flag bits above the two defined ones change nothing; an
// allocation that fails returns -1 having written nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "quantize/quantize.h"
#include "quantize/quantize_internal.h"

namespace {

constexpr int32_t kMaxPixels = 1 << 10;
constexpr uint8_t kUntouched = 0xA5;

struct Result {
    int32_t ret = 0;
    int32_t n = -7;
    std::vector<uint8_t> index;
    uint8_t map[3][256];
};

Result run(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t wanted,
           int32_t flags) {
    Result r;
    r.index.assign(static_cast<std::size_t>(width) * height, kUntouched);
    std::memset(r.map, kUntouched, sizeof r.map);
    r.ret = quantize(rgb.data(), r.index.data(), width, height, wanted, &r.n, flags, r.map[0],
                     r.map[1], r.map[2]);
    return r;
}

int level_color(int level) { return level * 255 / 31; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t how = in.byte();
    const int32_t width = 1 + in.byte();
    const int32_t height = 1 + in.byte() % std::max(1, kMaxPixels / width);
    const int32_t wanted = 1 + in.u16() % 300;
    const int32_t flags = how & 3;
    const int32_t npixels = width * height;

    // Pixels from the input, repeated; or drawn from a small palette, so that the
    // exact shortcut and its limit are reached often.
    std::vector<uint8_t> rgb(3 * static_cast<std::size_t>(npixels), 0);
    if (how & 4) {
        const int colors = 1 + in.byte() % 40;
        std::vector<uint8_t> palette(3 * static_cast<std::size_t>(colors));
        for (uint8_t& c : palette) c = in.byte();
        for (int32_t k = 0; k < npixels; ++k) {
            const int c = in.byte() % colors;
            std::memcpy(&rgb[3 * static_cast<std::size_t>(k)],
                        &palette[3 * static_cast<std::size_t>(c)], 3);
        }
    } else if (in.left() > 0) {
        const uint8_t* rest = in.rest();
        for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = rest[k % in.left()];
    }

    // A failed allocation writes nothing. The shortcut and the mapping without
    // dithering allocate less, so the failure may not be reached.
    if (how & 8) {
        quantize_internal::fail_allocation(how >> 6);
        const Result f = run(rgb, width, height, wanted, flags);
        quantize_internal::fail_allocation(-1);
        if (f.ret != 0) {
            FUZZ_CHECK(f.ret == -1 && f.n == -7);
            FUZZ_CHECK(std::all_of(f.index.begin(), f.index.end(),
                                   [](uint8_t b) { return b == kUntouched; }));
            for (const auto& plane : f.map) {
                FUZZ_CHECK(
                    std::all_of(plane, plane + 256, [](uint8_t b) { return b == kUntouched; }));
            }
        }
    }

    const Result r = run(rgb, width, height, wanted, flags);
    const int32_t numcols = std::min(wanted, 256);
    FUZZ_CHECK(r.ret == 0);
    FUZZ_CHECK(r.n >= 1 && r.n <= numcols);
    FUZZ_CHECK(std::all_of(r.index.begin(), r.index.end(), [&](uint8_t i) { return i < r.n; }));

    // Other flag bits are ignored, and nothing carries over from one call to the
    // next (checked on a quarter of the inputs: it doubles the cost).
    if ((how & 0x30) == 0x30) {
        const Result again = run(rgb, width, height, wanted, flags | (how & 0xC0) << 4);
        FUZZ_CHECK(again.ret == 0 && again.n == r.n && again.index == r.index);
        FUZZ_CHECK(std::memcmp(again.map, r.map, sizeof r.map) == 0);
    }

    std::vector<int32_t> distinct;
    for (int32_t k = 0; k < npixels; ++k) {
        const uint8_t* p = &rgb[3 * static_cast<std::size_t>(k)];
        distinct.push_back(p[0] << 16 | p[1] << 8 | p[2]);
    }
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    const bool shortcut =
        !(flags & QUANTIZE_ALWAYS_CUT) && distinct.size() <= static_cast<std::size_t>(numcols);

    if (shortcut) {
        FUZZ_CHECK(r.n == static_cast<int32_t>(distinct.size()));
        for (int32_t k = 0; k < 256; ++k) {
            const uint8_t want[3] = {k < r.n       ? static_cast<uint8_t>(distinct[k] >> 16)
                                     : k < numcols ? uint8_t{0}
                                                   : kUntouched,
                                     k < r.n       ? static_cast<uint8_t>(distinct[k] >> 8)
                                     : k < numcols ? uint8_t{0}
                                                   : kUntouched,
                                     k < r.n       ? static_cast<uint8_t>(distinct[k])
                                     : k < numcols ? uint8_t{0}
                                                   : kUntouched};
            for (int c = 0; c < 3; ++c) FUZZ_CHECK(r.map[c][k] == want[c]);
        }
        for (int32_t k = 0; k < npixels; ++k) {
            const uint8_t i = r.index[static_cast<std::size_t>(k)];
            for (int c = 0; c < 3; ++c)
                FUZZ_CHECK(r.map[c][i] == rgb[3 * static_cast<std::size_t>(k) + c]);
        }
        return 0;
    }

    const std::vector<Cube> boxes = quantize_internal::median_cut(rgb.data(), npixels, numcols);
    FUZZ_CHECK(static_cast<int32_t>(boxes.size()) == r.n);
    for (int32_t k = 0; k < 256; ++k) {
        if (k >= r.n) {
            for (int c = 0; c < 3; ++c) FUZZ_CHECK(r.map[c][k] == kUntouched);
            continue;
        }
        const Cube& b = boxes[static_cast<std::size_t>(k)];
        FUZZ_CHECK(r.map[0][k] == level_color(b.rmin + b.rsize / 2));
        FUZZ_CHECK(r.map[1][k] == level_color(b.gmin + b.gsize / 2));
        FUZZ_CHECK(r.map[2][k] == level_color(b.bmin + b.bsize / 2));
    }
    if (flags & QUANTIZE_NO_DITHER) {
        for (int32_t k = 0; k < npixels; ++k) {
            const uint8_t* p = &rgb[3 * static_cast<std::size_t>(k)];
            const Cube& b = boxes[r.index[static_cast<std::size_t>(k)]];
            FUZZ_CHECK((p[0] >> 3) >= b.rmin && (p[0] >> 3) < b.rmin + b.rsize);
            FUZZ_CHECK((p[1] >> 3) >= b.gmin && (p[1] >> 3) < b.gmin + b.gsize);
            FUZZ_CHECK((p[2] >> 3) >= b.bmin && (p[2] >> 3) < b.bmin + b.bsize);
        }
    }
    return 0;
}
