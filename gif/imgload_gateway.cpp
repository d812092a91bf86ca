// Gateway of the imgload command: [X, map] = imgload(name) returns the first image
// of a GIF file as 0-based colour-map indices (height x width doubles, top row
// first) and its colour map (ncolors x 3 doubles, 0 to 255).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "gif/gif_read.h"
#include "interface/interf.h"
#include "interface/matrix.h"

namespace {

struct StringDeleter {
    void operator()(char* text) const noexcept { MatrixFreeString(text); }
};

// Tile of the transposing copy: kTileRows rows of kTileCols bytes are read (8 KiB)
// while kTileCols column runs of kTileRows doubles (256 bytes each) are written, so
// both sides stay in the first-level cache.
constexpr std::size_t kTileRows = 32;
constexpr std::size_t kTileCols = 256;

// image[i + j * height] = pixels[i * width + j]: the row-major buffer into the
// column-major matrix.
void copy_transposed(const uint8_t* pixels, std::size_t height, std::size_t width, double* image) {
    for (std::size_t i0 = 0; i0 < height; i0 += kTileRows) {
        const std::size_t i1 = std::min(height, i0 + kTileRows);
        for (std::size_t j0 = 0; j0 < width; j0 += kTileCols) {
            const std::size_t j1 = std::min(width, j0 + kTileCols);
            for (std::size_t j = j0; j < j1; ++j) {
                const uint8_t* from = pixels + i0 * width + j;
                double* to = image + j * height;
                for (std::size_t i = i0; i < i1; ++i, from += width) to[i] = *from;
            }
        }
    }
}

}  // namespace

void LAB_imgload() {
    // A call without inputs must not look at a missing one.
    if (Interf.nrhs < 1 || MatrixIsString(Interf.prhs[0]) == 0) {
        InterfError("imgload : the image name must be a string\n");
    }

    // Guards: the host may end the command too (an output it cannot allocate).
    std::unique_ptr<char, StringDeleter> name(MatrixReadString(Interf.prhs[0]));
    GifDescGuard desc(opengif(name.get()));
    name.reset();
    if (desc.get() == nullptr) return;

    const int32_t height = desc.get()->height;
    const int32_t width = desc.get()->width;
    const int32_t ncolors = desc.get()->ncolors;
    imgload(desc.ref());
    const GifDesc& gif = *desc.get();

    mxArray* image = MatrixCreate(height, width, "real");
    copy_transposed(gif.pixels, static_cast<std::size_t>(height), static_cast<std::size_t>(width),
                    MatrixGetPr(image));

    mxArray* map = MatrixCreate(ncolors, 3, "real");
    double* rgb = MatrixGetPr(map);
    for (int32_t k = 0; k < ncolors; ++k) {
        rgb[k] = gif.red[k];
        rgb[ncolors + k] = gif.green[k];
        rgb[2 * ncolors + k] = gif.blue[k];
    }

    ReturnParam(image);
    ReturnParam(map);
    fermgif(desc.ref());
}
