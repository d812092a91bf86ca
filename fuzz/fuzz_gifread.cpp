// The GIF read path on arbitrary bytes: opengif, imgload and fermgif on a file
// holding the input, then the imgload command through our host on the same file.
//
// Input: the file; its last byte, XOR 0x3B, also steers the run:
//   bit 0: force the interlace flag to bit 1 (the deinterlacer runs on any image);
//   bit 2: decode in stored order and check un_interlace against the pass rule.
// Checks: the command ends in its result or one of the codec's messages, leaves no
// descriptor open and no host memory behind; the decode equals that of a plain
// reference decoder (the classic stack decoder of the unit tests), damaged rasters included; the
// command's outputs match the direct decode.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_util.h"
#include "gif/gif_read.h"
#include "host/host.h"
#include "tests/gif/reference_lzw.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

// Larger images are opened but not decoded: the decoder's cost is in the pixel
// count, which a few header bytes set, not in the input.
constexpr int64_t kMaxDecoded = int64_t{1} << 16;
constexpr int64_t kMaxThroughHost = int64_t{1} << 14;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The control byte is the file's last byte, which a decoder never reaches in a
    // well-formed file; taken relative to the trailer (0x3B), so that a plain GIF
    // file as input runs the plain path.
    const uint8_t control = data[size - 1] ^ 0x3B;

    static fuzz::MemFile file;
    const std::size_t arrays = host::live_arrays();
    const std::size_t blocks = host::live_blocks();
    file.assign(data, size);

    // The codec directly.
    GifDesc* desc = nullptr;
    try {
        desc = opengif(file.path());
    } catch (const host::mex_error& e) {
        FUZZ_CHECK(
            fuzz::read_refusal(e.what(), {"could not read GIF image format\n",
                                          "GIF image too large: ", "not enough memory for a "}));
        FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
        return 0;
    }
    FUZZ_CHECK(desc != nullptr && desc->fp != nullptr && desc->pixels != nullptr);
    FUZZ_CHECK(desc->width >= 0 && desc->width <= 65535 && desc->height >= 0 &&
               desc->height <= 65535);
    FUZZ_CHECK(int64_t{desc->npixels} == int64_t{desc->width} * desc->height);
    FUZZ_CHECK(desc->ncolors >= 0 && desc->ncolors <= 256 && desc->depth >= 1 && desc->depth <= 8);
    const int64_t npixels = desc->npixels;
    if (npixels > kMaxDecoded) {
        fermgif(&desc);
        FUZZ_CHECK(desc == nullptr);
        FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
        return 0;
    }
    const int32_t width = desc->width, height = desc->height;
    const bool file_interlaced = desc->interlaced != 0;
    const long raster_at = std::ftell(desc->fp);
    const int ncolors = desc->ncolors;

    std::vector<uint8_t> pixels;
    std::vector<uint8_t> stored;  // stored row order, when decoded so
    bool as_in_file = true;       // pixels are what imgload gives for the file itself
    if (control & 4) {
        // Stored order first, then the deinterlacer on it.
        desc->interlaced = 0;
        imgload(&desc);
        stored.assign(desc->pixels, desc->pixels + npixels);
        un_interlace(desc);
        pixels.assign(desc->pixels, desc->pixels + npixels);
        FUZZ_CHECK(pixels == fuzz::display_order(stored, width, height));
        if (!file_interlaced) pixels = stored;
    } else {
        if (control & 1) {
            desc->interlaced = static_cast<int16_t>((control & 2) ? 0x40 : 0);
            as_in_file = (desc->interlaced != 0) == file_interlaced;
        }
        imgload(&desc);
        pixels.assign(desc->pixels, desc->pixels + npixels);
    }
    fermgif(&desc);
    FUZZ_CHECK(desc == nullptr);
    FUZZ_CHECK(fuzz::descriptors_on(file) == 1);

    // The decode must be the reference decoder's, damaged rasters included.
    {
        const uint8_t* raster =
            raster_at >= 0 ? data + std::min<std::size_t>(raster_at, size) : data + size;
        const reference::Result decoded = reference::decode(
            std::vector<uint8_t>(raster, data + size), static_cast<std::size_t>(npixels));
        const std::vector<uint8_t>& ref = decoded.pixels;
        const std::size_t defined = decoded.defined;
        if (!stored.empty() || (!file_interlaced && as_in_file)) {
            const std::vector<uint8_t>& ours = stored.empty() ? pixels : stored;
            FUZZ_CHECK(std::equal(ref.begin(), ref.begin() + static_cast<std::ptrdiff_t>(defined),
                                  ours.begin()));
        } else if (as_in_file && defined == ref.size()) {
            FUZZ_CHECK(fuzz::display_order(ref, width, height) == pixels);
        }
    }

    // The command on the same file.
    if (as_in_file && npixels <= kMaxThroughHost) {
        host::ArrayPtr name = host::make_string(file.path());
        host::CallResult r = host::call(mexFunction, 2, {name.get()});
        FUZZ_CHECK(r.ok);
        FUZZ_CHECK(r.outputs.size() == 2 && r.outputs[0] && r.outputs[1]);
        const std::vector<double> image = host::real_of(r.outputs[0].get());
        FUZZ_CHECK(mxGetM(r.outputs[0].get()) == static_cast<std::size_t>(height));
        FUZZ_CHECK(mxGetN(r.outputs[0].get()) == static_cast<std::size_t>(width));
        for (int32_t i = 0; i < height; ++i) {
            for (int32_t j = 0; j < width; ++j) {
                FUZZ_CHECK(
                    image[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * height] ==
                    pixels[static_cast<std::size_t>(i) * width + j]);
            }
        }
        FUZZ_CHECK(mxGetM(r.outputs[1].get()) == static_cast<std::size_t>(ncolors));
        FUZZ_CHECK(mxGetN(r.outputs[1].get()) == 3);
    }
    FUZZ_CHECK(fuzz::descriptors_on(file) == 1);
    FUZZ_CHECK(host::live_arrays() == arrays && host::live_blocks() == blocks);
    return 0;
}
