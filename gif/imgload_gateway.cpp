// Gateway of the imgload command: [X, map] = imgload(name) returns the first image
// of a GIF file as 0-based colour-map indices (height x width doubles, top row
// first) and its colour map (ncolors x 3 doubles, 0 to 255).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/gif_read.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"

namespace {

struct StringDeleter {
    void operator()(char* text) const noexcept { MatrixFreeString(text); }
};

// image[i + j * height] = pixels[i * width + j], one column after the other.
void copy_columns(const uint8_t* pixels, std::size_t height, std::size_t width, std::size_t j0,
                  std::size_t j1, double* image) {
    for (std::size_t j = j0; j < j1; ++j) {
        double* const to = image + j * height;
        const uint8_t* from = pixels + j;
        for (std::size_t i = 0; i < height; ++i, from += width) to[i] = *from;
    }
}

#if defined(__SSE2__)
// Transposes 8 x 8 bytes: the rows at from + k * stride become the columns at
// to + c * to_stride.
inline void transpose8x8(const uint8_t* from, std::size_t stride, uint8_t* to, std::size_t to_stride) {
    __m128i r[8];
    for (int k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k * stride));
    const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]);
    const __m128i t1 = _mm_unpacklo_epi8(r[2], r[3]);
    const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]);
    const __m128i t3 = _mm_unpacklo_epi8(r[6], r[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
    const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3);
    const __m128i u3 = _mm_unpackhi_epi16(t2, t3);
    // Each holds two columns of 8 bytes.
    const __m128i c[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                          _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
    for (int m = 0; m < 4; ++m) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + (2 * m) * to_stride), c[m]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + (2 * m + 1) * to_stride), _mm_srli_si128(c[m], 8));
    }
}

inline void bytes_to_doubles(const uint8_t* from, std::size_t n, double* to) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m128i words =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k)), zero);
        const __m128i lo = _mm_unpacklo_epi16(words, zero);
        const __m128i hi = _mm_unpackhi_epi16(words, zero);
        _mm_storeu_pd(to + k, _mm_cvtepi32_pd(lo));
        _mm_storeu_pd(to + k + 2, _mm_cvtepi32_pd(_mm_srli_si128(lo, 8)));
        _mm_storeu_pd(to + k + 4, _mm_cvtepi32_pd(hi));
        _mm_storeu_pd(to + k + 6, _mm_cvtepi32_pd(_mm_srli_si128(hi, 8)));
    }
    for (; k < n; ++k) to[k] = from[k];
}
#endif

// Columns in a strip, transposed first as bytes: each row gives the strip one
// whole cache line, and the strip's columns, consecutive in the matrix, are then
// written as one sequential run of doubles.
constexpr std::size_t kStrip = 64;

// image[i + j * height] = pixels[i * width + j]: the row-major buffer into the
// column-major matrix, converted to doubles.
void copy_transposed(const uint8_t* pixels, std::size_t height, std::size_t width, double* image) {
#if defined(__SSE2__)
    // A column of the strip buffer takes an odd number of cache lines, so that the
    // 64 columns being filled do not compete for the same cache sets.
    const std::size_t stride = (((height + 63) / 64) | 1) * 64;
    std::unique_ptr<uint8_t[]> strip(height >= 8 && width >= 8 ? new (std::nothrow) uint8_t[kStrip * stride]
                                                               : nullptr);
    if (strip) {
        const std::size_t whole_rows = height & ~std::size_t{7};
        for (std::size_t j0 = 0; j0 < width; j0 += kStrip) {
            const std::size_t n = std::min(kStrip, width - j0);
            const std::size_t whole_cols = n & ~std::size_t{7};
            for (std::size_t i = 0; i < whole_rows; i += 8) {
                for (std::size_t c = 0; c < whole_cols; c += 8) {
                    transpose8x8(pixels + i * width + j0 + c, width, &strip[c * stride + i], stride);
                }
            }
            for (std::size_t i = 0; i < height; ++i) {
                for (std::size_t c = i < whole_rows ? whole_cols : 0; c < n; ++c) {
                    strip[c * stride + i] = pixels[i * width + j0 + c];
                }
            }
            for (std::size_t c = 0; c < n; ++c) {
                bytes_to_doubles(&strip[c * stride], height, image + (j0 + c) * height);
            }
        }
        return;
    }
#endif
    copy_columns(pixels, height, width, 0, width, image);
}

}  // namespace

void LAB_imgload() {
    // A call without inputs must not look at a missing one.
    if (Interf.nrhs < 1 || MatrixIsString(Interf.prhs[0]) == 0) {
        InterfFail("name", "imgload : the image name must be a string\n");
    }
    // The text would end at the NUL and name another file.
    if (MatrixHasNul(Interf.prhs[0]) != 0) {
        InterfFail("name", "imgload : the image name must not hold a NUL character (char(0))\n");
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
