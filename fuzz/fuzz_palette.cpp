// The palette quantizer (quantize/palette.h) on arbitrary true-colour images and
// animations: colours wanted 1 to 300, dithered or not, one table or a table
// per frame.
//
// Checks: each table has 1 to min(wanted, 256) colours, every index below its
// table's colours; without dither every pixel's entry is the nearest in the
// table's metric (the lower index on ties); on a table of its own, a frame of
// no more colours than wanted keeps them exactly; in both, a still pixel on a
// table of its own may keep the colour it showed in the frame before instead;
// on one table, a pixel the same as in the frame before keeps its index; the
// same results again (nothing carries over); a failing allocation gives -1 and
// no crash.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "quantize/palette.h"
#include "quantize/quantize_internal.h"

namespace {

constexpr int32_t kMaxPixels = 1 << 11;

int32_t nearest(const palette::Palette& t, const uint8_t* p) {
    int32_t best = 0, bestd = std::numeric_limits<int32_t>::max();
    for (int32_t j = 0; j < t.colors; ++j) {
        const uint8_t* c = &t.rgb[3 * static_cast<std::size_t>(j)];
        const int32_t d = palette::distance(t.metric, c[0], c[1], c[2], p[0], p[1], p[2]);
        if (d < bestd) bestd = d, best = j;
    }
    return best;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    const uint8_t how = in.byte();
    const int32_t width = 1 + in.byte() % 64;
    const int32_t frames = 1 + (how >> 5) % 4;
    const int32_t height = 1 + in.byte() % std::max(1, kMaxPixels / (width * frames));
    const int32_t wanted = 1 + in.u16() % 300;
    const bool dither = (how & 1) != 0;
    const bool local = (how & 2) != 0;
    const std::size_t npixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

    std::vector<uint8_t> rgb(3 * npixels * static_cast<std::size_t>(frames), 0);
    if (how & 4) {  // from a small palette: the image's own colours are reached often
        const int colors = 1 + in.byte() % 40;
        std::vector<uint8_t> pal(3 * static_cast<std::size_t>(colors));
        for (uint8_t& c : pal) c = in.byte();
        for (std::size_t k = 0; k < rgb.size() / 3; ++k)
            std::memcpy(&rgb[3 * k], &pal[3 * static_cast<std::size_t>(in.byte() % colors)], 3);
    } else if (in.left() > 0) {
        const uint8_t* rest = in.rest();
        for (std::size_t k = 0; k < rgb.size(); ++k) rgb[k] = rest[k % in.left()];
    }
    // Frames after the first mostly repeat the one before.
    for (int32_t f = 1; f < frames; ++f) {
        uint8_t* now = &rgb[3 * npixels * static_cast<std::size_t>(f)];
        for (std::size_t k = 0; k < npixels; ++k)
            if ((k * 7 + static_cast<std::size_t>(f)) % 5 != 0)
                std::memcpy(now + 3 * k, now + 3 * k - 3 * npixels, 3);
    }

    std::vector<palette::Palette> tables(static_cast<std::size_t>(frames));
    std::vector<uint8_t> index(npixels * static_cast<std::size_t>(frames), 0);
    if (how & 8) {
        quantize_internal::fail_allocation(how >> 6);
        const int32_t rc = palette::quantize_frames(rgb.data(), width, height, frames, wanted,
                                                    dither, local, tables.data(), index.data());
        quantize_internal::fail_allocation(-1);
        FUZZ_CHECK(rc == 0 || rc == -1);
    }
    FUZZ_CHECK(palette::quantize_frames(rgb.data(), width, height, frames, wanted, dither, local,
                                        tables.data(), index.data()) == 0);
    const int32_t most = std::min(wanted, 256);
    for (int32_t f = 0; f < frames; ++f) {
        const palette::Palette& t = tables[static_cast<std::size_t>(local ? f : 0)];
        FUZZ_CHECK(t.colors >= 1 && t.colors <= most);
        const std::size_t first = npixels * static_cast<std::size_t>(f);
        const auto shown = [&](std::size_t frame, std::size_t k) {
            return &tables[local ? frame : 0].rgb[3 * std::size_t{index[npixels * frame + k]}];
        };
        std::set<uint32_t> distinct;
        std::vector<bool> kept_colour(npixels, false);
        for (std::size_t k = 0; k < npixels; ++k) {
            const uint8_t* p = &rgb[3 * (first + k)];
            distinct.insert(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
            FUZZ_CHECK(index[first + k] < t.colors);
            const bool still = f > 0 && std::memcmp(p, p - 3 * npixels, 3) == 0;
            if (still && !local) FUZZ_CHECK(index[first + k] == index[first + k - npixels]);
            // On a table of its own, a still pixel may keep the colour it showed
            // in the frame before (where the table holds it) in place of its
            // nearest or its own.
            kept_colour[k] = local && still &&
                             std::memcmp(shown(static_cast<std::size_t>(f), k),
                                         shown(static_cast<std::size_t>(f - 1), k), 3) == 0;
            if (!dither) FUZZ_CHECK(kept_colour[k] || index[first + k] == nearest(t, p));
        }
        if (local && distinct.size() <= static_cast<std::size_t>(most)) {
            for (std::size_t k = 0; k < npixels; ++k)
                FUZZ_CHECK(kept_colour[k] || std::memcmp(shown(static_cast<std::size_t>(f), k),
                                                         &rgb[3 * (first + k)], 3) == 0);
        }
    }
    if ((how & 0x10) != 0) {
        std::vector<palette::Palette> again(tables.size());
        std::vector<uint8_t> index2(index.size(), 0);
        FUZZ_CHECK(palette::quantize_frames(rgb.data(), width, height, frames, wanted, dither,
                                            local, again.data(), index2.data()) == 0);
        FUZZ_CHECK(index2 == index);
        for (std::size_t f = 0; f < tables.size(); ++f)
            FUZZ_CHECK(again[f].rgb == tables[f].rgb && again[f].colors == tables[f].colors);
    }
    return 0;
}
