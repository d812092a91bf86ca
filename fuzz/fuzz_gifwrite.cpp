// The GIF write path on arbitrary images: creategif, writegif and fermgif into a
// file, which is then read back with opengif and imgload.
//
// Checks: a valid image is written, byte for byte where the layout is fixed
// (signature, screen descriptor, colour table, comment and transparency
// extensions, image descriptor), and decodes to the indices written with the
// colour map given (or the one the quantizer makes); an invalid one ends in the
// codec's error exit with the file holding nothing new (refused before creation)
// or the signature alone (a bad colour count); nothing is left open or allocated.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "gif/gif_read.h"
#include "gif/gif_write.h"
#include "host/host.h"
#include "quantize/quantize.h"

namespace {

constexpr int64_t kMaxIndexPixels = 65535;
constexpr int64_t kMaxColourPixels = 4096;

int32_t table_depth(int32_t m) {
    int32_t d = 1;
    while ((1 << d) < m) ++d;
    return d;
}

// Sizes: mostly small, sometimes one of the edges of the range.
int32_t pick_side(fuzz::Reader& in) {
    const uint8_t b = in.byte();
    switch (b) {
        case 255:
            return 0;
        case 254:
            return 65535;
        case 253:
            return 65536;
        case 252:
            return -1;
        case 251:
            return INT32_MAX;
        case 250:
            return 300 + in.byte();
        default:
            return 1 + b % 64;
    }
}

void put16(std::vector<uint8_t>& v, int32_t x) {
    v.push_back(static_cast<uint8_t>(x & 0xFF));
    v.push_back(static_cast<uint8_t>((x >> 8) & 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    fuzz::Reader in(data, size);
    static fuzz::MemFile file;
    const std::size_t blocks = host::live_blocks();

    const uint8_t how = in.byte();
    const int32_t mode = (how & 3) == 1   ? GIF_MODE_QUANTIZE
                         : (how & 3) == 2 ? GIF_MODE_MEDIAN_CUT
                                          : GIF_MODE_INDEX;
    const int32_t no_dither = (how >> 2) & 1;
    const bool raw_indices = (how & 3) == 3;  // index image as given, valid or not
    const int32_t width = pick_side(in);
    const int32_t height = pick_side(in);
    const int32_t count = static_cast<int16_t>(in.u16());
    const int32_t transparent = (how & 16) ? in.byte() : -1 - in.byte() % 2;
    std::string comment;
    if (how & 8) {
        const std::size_t length = in.u16() % 700;
        for (std::size_t k = 0; k < length; ++k) comment.push_back(static_cast<char>(in.byte()));
    }
    // The colour map's entries that are read: count of them in mode 0, none when
    // quantizing (the rest stay 0).
    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
    const int32_t given = (how & 3) == 1 || (how & 3) == 2 ? 0 : std::clamp(count, 0, 256);
    for (int32_t k = 0; k < given; ++k) {
        red[k] = in.byte();
        green[k] = in.byte();
        blue[k] = in.byte();
    }
    const bool no_map = (how & 32) != 0 && mode == GIF_MODE_INDEX;

    const bool size_ok = width >= 1 && width <= 65535 && height >= 1 && height <= 65535 &&
                         int64_t{width} * height <= INT32_MAX;
    const int64_t npixels = size_ok ? int64_t{width} * height : 0;
    const int channels = mode == GIF_MODE_INDEX ? 1 : 3;
    // Quantizing costs far more per pixel than writing indices.
    if (npixels > (channels == 1 ? kMaxIndexPixels : kMaxColourPixels)) return 0;

    // The image, from the rest of the input, repeated.
    const std::size_t bytes = size_ok ? static_cast<std::size_t>(npixels) * channels : 1;
    std::vector<uint8_t> image(bytes, 0);
    if (in.left() > 0) {
        const uint8_t* rest = in.rest();
        for (std::size_t k = 0; k < bytes; ++k) image[k] = rest[k % in.left()];
    }
    const int32_t m = std::min(count, 256);
    const int32_t depth = count == 0 ? 8 : count >= 2 ? table_depth(m) : 0;
    if (mode == GIF_MODE_INDEX && !raw_indices && depth > 0) {
        for (uint8_t& p : image) p = static_cast<uint8_t>(p % (1 << depth));
    }

    // What the file must be, or how the call must fail.
    enum class Want { Written, RefusedBeforeFile, BadCount } want = Want::Written;
    std::vector<uint8_t> index(image);  // mode 0: the indices as given
    int32_t ncolors = count;
    uint8_t map[3][256] = {};
    if (!size_ok || (mode == GIF_MODE_INDEX && count > 0 && no_map)) {
        want = Want::RefusedBeforeFile;
    } else if (mode == GIF_MODE_INDEX) {
        if (count < 0 || count == 1) {
            want = Want::BadCount;
        } else if (depth < 8 && std::any_of(image.begin(), image.end(),
                                            [&](uint8_t p) { return (p >> depth) != 0; })) {
            want = Want::RefusedBeforeFile;
        }
        for (int32_t k = 0; k < std::max(m, 0); ++k) {
            map[0][k] = red[k], map[1][k] = green[k], map[2][k] = blue[k];
        }
    } else if (count < 2) {
        want = Want::BadCount;
    } else {
        // The quantizer as creategif calls it, for the indices and colours to expect.
        int32_t flags = no_dither ? QUANTIZE_NO_DITHER : 0;
        if (mode < 0) flags |= QUANTIZE_ALWAYS_CUT;
        index.assign(static_cast<std::size_t>(npixels), 0);
        FUZZ_CHECK(quantize(image.data(), index.data(), width, height, count, &ncolors, flags,
                            map[0], map[1], map[2]) == 0);
        if (ncolors < 2) want = Want::BadCount;
    }

    // creategif takes a malloc'd buffer in every case.
    auto* owned = static_cast<uint8_t*>(std::malloc(bytes));
    FUZZ_CHECK(owned != nullptr);
    std::memcpy(owned, image.data(), bytes);
    static const uint8_t marker = 'X';
    file.assign(&marker, 1);
    GifDesc* desc = nullptr;
    std::string error;
    try {
        desc = creategif(file.path(), owned, width, height, mode, no_dither, count, transparent,
                         comment.c_str(), no_map ? nullptr : red, no_map ? nullptr : green,
                         no_map ? nullptr : blue);
        writegif(&desc);
        fermgif(&desc);
    } catch (const host::mex_error& e) {
        error = e.what();
    }
    FUZZ_CHECK(desc == nullptr);
    FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
    FUZZ_CHECK(host::live_blocks() == blocks);
    const std::vector<uint8_t> written = file.contents();

    if (want == Want::RefusedBeforeFile) {
        FUZZ_CHECK(!error.empty() && error.rfind("creategif: ", 0) == 0);
        FUZZ_CHECK(written.size() == 1 && written[0] == marker);
        return 0;
    }
    const bool gif89 = !comment.empty() && comment[0] != '\0';
    if (want == Want::BadCount) {
        FUZZ_CHECK(error == "creategif: bad number of colors\n");
        FUZZ_CHECK(written.size() == 6 &&
                   std::memcmp(written.data(), gif89 ? "GIF89a" : "GIF87a", 6) == 0);
        return 0;
    }
    FUZZ_CHECK(error.empty());

    // The fixed layout up to the raster.
    const int32_t table = ncolors == 0 ? 0 : 1 << table_depth(std::min(ncolors, 256));
    std::vector<uint8_t> head(gif89 ? (const uint8_t*)"GIF89a" : (const uint8_t*)"GIF87a",
                              (gif89 ? (const uint8_t*)"GIF89a" : (const uint8_t*)"GIF87a") + 6);
    put16(head, width);
    put16(head, height);
    head.push_back(table == 0 ? 0x00 : static_cast<uint8_t>(0xF0 + table_depth(table) - 1));
    head.push_back(0);
    head.push_back(0);
    for (int32_t k = 0; k < table; ++k) {
        const bool used = k < std::min(ncolors, 256);
        for (int c = 0; c < 3; ++c) head.push_back(used ? map[c][k] : 0);
    }
    if (gif89) {
        const std::size_t length = std::strlen(comment.c_str());
        head.push_back(0x21);
        head.push_back(0xFE);
        for (std::size_t done = 0; done < length;) {
            const std::size_t c = std::min<std::size_t>(255, length - done);
            head.push_back(static_cast<uint8_t>(c));
            head.insert(head.end(), comment.begin() + static_cast<std::ptrdiff_t>(done),
                        comment.begin() + static_cast<std::ptrdiff_t>(done + c));
            done += c;
        }
        head.push_back(0);
    }
    if (transparent >= 0) {
        const uint8_t gce[8] = {0x21, 0xF9, 0x04, 0x01, 0, 0, static_cast<uint8_t>(transparent), 0};
        head.insert(head.end(), gce, gce + 8);
    }
    head.push_back(0x2C);
    put16(head, 0);
    put16(head, 0);
    put16(head, width);
    put16(head, height);
    head.push_back(0);
    FUZZ_CHECK(written.size() > head.size() + 3);
    FUZZ_CHECK(std::equal(head.begin(), head.end(), written.begin()));
    FUZZ_CHECK(written[written.size() - 2] == 0x00 && written.back() == 0x3B);

    // Read back.
    GifDesc* back = nullptr;
    try {
        back = opengif(file.path());
        imgload(&back);
    } catch (const host::mex_error& e) {
        fuzz::fail(e.what());
    }
    FUZZ_CHECK(back->width == width && back->height == height && back->ncolors == table);
    FUZZ_CHECK(back->gif89 == (gif89 ? 1 : 0) && back->interlaced == 0);
    FUZZ_CHECK(std::equal(index.begin(), index.end(), back->pixels));
    for (int32_t k = 0; k < std::min(ncolors, 256); ++k) {
        FUZZ_CHECK(back->red[k] == map[0][k] && back->green[k] == map[1][k] &&
                   back->blue[k] == map[2][k]);
    }
    fermgif(&back);
    FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
    return 0;
}
