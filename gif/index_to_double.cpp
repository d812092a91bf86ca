#include "gif/index_to_double.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "gif/transpose8x8.h"
#include "interface/threads.h"

namespace {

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

// Columns in a strip, transposed first as bytes, a block of rows at a time: each
// row gives the strip one whole cache line, and each of the strip's columns is
// then written as one sequential run of doubles. The strip buffer is small (36
// KiB), so that one per thread stays far below a megabyte.
constexpr std::size_t kStrip = 64;
constexpr std::size_t kRowBlock = 512;

// image[i + j * height] = pixels[i * width + j] for the columns j0 .. j1 - 1: the
// row-major buffer into the column-major matrix, converted to doubles.
void copy_transposed(const uint8_t* pixels, std::size_t height, std::size_t width, std::size_t j0,
                     std::size_t j1, double* image) {
#if defined(__SSE2__)
    // A column of the strip buffer takes an odd number of cache lines, so that the
    // 64 columns being filled do not compete for the same cache sets.
    constexpr std::size_t stride = (((kRowBlock + 63) / 64) | 1) * 64;
    std::unique_ptr<uint8_t[]> strip(
        height >= 8 && width >= 8 ? new (std::nothrow) uint8_t[kStrip * stride] : nullptr);
    if (strip) {
        for (std::size_t s0 = j0; s0 < j1; s0 += kStrip) {
            const std::size_t n = std::min(kStrip, j1 - s0);
            const std::size_t whole_cols = n & ~std::size_t{7};
            for (std::size_t i0 = 0; i0 < height; i0 += kRowBlock) {
                const std::size_t rows = std::min(kRowBlock, height - i0);
                const std::size_t whole_rows = rows & ~std::size_t{7};
                const uint8_t* const block = pixels + i0 * width + s0;
                for (std::size_t i = 0; i < whole_rows; i += 8) {
                    for (std::size_t c = 0; c < whole_cols; c += 8) {
                        transpose8x8(block + i * width + c, width, &strip[c * stride + i], stride);
                    }
                }
                for (std::size_t i = 0; i < rows; ++i) {
                    for (std::size_t c = i < whole_rows ? whole_cols : 0; c < n; ++c) {
                        strip[c * stride + i] = block[i * width + c];
                    }
                }
                for (std::size_t c = 0; c < n; ++c) {
                    bytes_to_doubles(&strip[c * stride], rows, image + (s0 + c) * height + i0);
                }
            }
        }
        return;
    }
#endif
    copy_columns(pixels, height, width, j0, j1, image);
}

// Images of at least this many pixels are converted on several threads, in
// groups of whole strips (the first write of fresh output pages, which the kernel
// zeroes, is then spread over the cores too).
constexpr std::size_t kThreadedPixels = std::size_t{1} << 20;

}  // namespace

void IndexToDouble(const uint8_t* pixels, std::size_t height, std::size_t width, double* image) {
    const int threads = height * width >= kThreadedPixels ? WorkerCount() : 1;
    if (threads <= 1) {
        copy_transposed(pixels, height, width, 0, width, image);
        return;
    }
    const std::size_t strips = (width + kStrip - 1) / kStrip;
    const std::size_t parts = std::min<std::size_t>(strips, 4 * static_cast<std::size_t>(threads));
    RunParts(parts, threads, [&](std::size_t k) {
        const std::size_t j0 = std::min(width, strips * k / parts * kStrip);
        const std::size_t j1 = std::min(width, strips * (k + 1) / parts * kStrip);
        copy_transposed(pixels, height, width, j0, j1, image);
    });
}
