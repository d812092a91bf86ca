// Gateway of the gifread command: the frames of a GIF animation as a viewer shows
// them (see gif/gif_compose.h).
//
//   [X, map, alpha] = gifread(name, 'Frames', k, 'Output', 'rgb')
//
// X is height x width x 1 x numel(k) uint8 indices into map (0-based; map is
// ncolors x 3 doubles from 0 to 255, as imgload gives it) when every frame drawn
// up to the last one asked for uses the global table, else height x width x 3 x
// numel(k) uint8 red, green, blue with map empty; 'Output', 'rgb' always gives
// the latter. alpha is height x width x numel(k) logical: false where nothing is
// painted. The screen's width and height are the logical screen's.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "gif/gif_compose.h"
#include "gif/gif_stream.h"
#include "gif/transpose8x8.h"
#include "interface/gateway_args.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"

namespace {

struct Request {
    bool all = false;
    std::vector<std::size_t> frames{1};  // 1-based
    bool rgb = false;
};

void read_options(Request& req) {
    const int32_t nargs = Interf.nrhs - 1;
    if (nargs % 2 != 0) {
        InterfFail("options", "options must come in name/value pairs\n");
    }
    for (int32_t k = 1; k < Interf.nrhs; k += 2) {
        const mxArray* key = Interf.prhs[k];
        const mxArray* value = Interf.prhs[k + 1];
        if (MatrixIsString(key) == 0) {
            InterfFail("options", "an option name must be a character string\n");
        }
        HostText name(key);
        if (EqualNoCase(name.get(), "Frames")) {
            if (MatrixIsString(value) != 0) {
                HostText text(value);
                if (!EqualNoCase(text.get(), "all")) {
                    InterfFail("frames",
                               "Frames must be 'all' or a vector of frame numbers from 1\n");
                }
                req.all = true;
                continue;
            }
            const bool numeric = MatrixIsReal(value) != 0 && MatrixIsDouble(value) != 0 &&
                                 MatrixIsSparse(value) == 0;
            const std::size_t n = numeric ? MatrixNumberOfElements(value) : 0;
            const bool vector =
                numeric && MatrixNumberOfDimensions(value) == 2 &&
                (MatrixGetDimension(value, 0) == 1 || MatrixGetDimension(value, 1) == 1 || n == 0);
            const double* v = vector && n > 0 ? MatrixGetPr(value) : nullptr;
            bool ok = vector;
            for (std::size_t i = 0; ok && i < n; ++i)
                ok = v[i] >= 1 && v[i] <= 4294967295.0 && v[i] == std::trunc(v[i]);
            if (!ok) {
                InterfFail("frames", "Frames must be 'all' or a vector of frame numbers from 1\n");
            }
            req.all = false;
            req.frames.assign(v, v + n);
        } else if (EqualNoCase(name.get(), "Output")) {
            HostText text;
            if (MatrixIsString(value) != 0) text.read(value);
            if (text.get() != nullptr && EqualNoCase(text.get(), "rgb")) {
                req.rgb = true;
            } else if (text.get() != nullptr && EqualNoCase(text.get(), "auto")) {
                req.rgb = false;
            } else {
                InterfFail("output", "Output must be 'auto' or 'rgb'\n");
            }
        } else {
            const std::string message = std::string("unknown option ") + name.get() + "\n";
            name.clear();
            InterfFail("options", message.c_str());
        }
    }
}

// to[i + j * height + c * height * width] = from[(i * width + j) * C + c]: the
// row-major screen (channels interleaved) into column-major planes. One channel
// goes in strips of 64 columns, 8 x 8 blocks at a time; the rest in tiles.
void copy_to_columns(const uint8_t* from, std::size_t height, std::size_t width, std::size_t C,
                     uint8_t* to) {
    constexpr std::size_t kTile = 64;
    std::size_t whole_rows = 0, whole_cols = 0;  // the part done by blocks
#if defined(__SSE2__)
    if (C == 1) {
        whole_rows = height & ~std::size_t{7};
        whole_cols = width & ~std::size_t{7};
        for (std::size_t j0 = 0; j0 < whole_cols; j0 += kTile) {
            const std::size_t j1 = std::min(whole_cols, j0 + kTile);
            for (std::size_t i = 0; i < whole_rows; i += 8) {
                for (std::size_t j = j0; j < j1; j += 8)
                    transpose8x8(from + i * width + j, width, to + j * height + i, height);
            }
        }
    }
#endif
    if (whole_rows > 0) {
        // The blocks' leftovers: the last columns of the block rows, then the last rows.
        for (std::size_t j = whole_cols; j < width; ++j) {
            for (std::size_t i = 0; i < whole_rows; ++i) to[j * height + i] = from[i * width + j];
        }
        for (std::size_t i = whole_rows; i < height; ++i) {
            for (std::size_t j = 0; j < width; ++j) to[j * height + i] = from[i * width + j];
        }
        return;
    }
    const std::size_t plane = height * width;
    for (std::size_t i0 = 0; i0 < height; i0 += kTile) {
        const std::size_t i1 = std::min(height, i0 + kTile);
        for (std::size_t j0 = 0; j0 < width; j0 += kTile) {
            const std::size_t j1 = std::min(width, j0 + kTile);
            for (std::size_t c = 0; c < C; ++c) {
                uint8_t* out = to + c * plane;
                for (std::size_t j = j0; j < j1; ++j) {
                    const uint8_t* in = from + j * C + c;
                    uint8_t* col = out + j * height;
                    for (std::size_t i = i0; i < i1; ++i) col[i] = in[i * width * C];
                }
            }
        }
    }
}

[[noreturn]] void too_large() {
    InterfFail("nomemory", "the frames asked for do not fit in memory\n");
}

}  // namespace

void LAB_gifread() {
    if (Interf.nrhs < 1 || MatrixIsString(Interf.prhs[0]) == 0) {
        InterfFail("name", "the file name must be a string\n");
    }
    if (MatrixHasNul(Interf.prhs[0]) != 0) {
        InterfFail("name", "the file name must not hold a NUL character (char(0))\n");
    }
    Request req;
    read_options(req);

    GifStream stream;
    HostText name(Interf.prhs[0]);
    GifDescGuard desc(gif_walk(name.get(), stream));
    name.clear();

    const std::size_t count = stream.frames.size();
    if (req.all) {
        req.frames.resize(count);
        for (std::size_t k = 0; k < count; ++k) req.frames[k] = k + 1;
    }
    std::size_t last = 0;
    for (const std::size_t k : req.frames) {
        if (k > count) {
            const std::string message = "frame " + std::to_string(k) +
                                        " asked for, but the file has " + std::to_string(count) +
                                        " frame(s)\n";
            fermgif(desc.ref());
            InterfFail("frames", message.c_str());
        }
        last = std::max(last, k);
    }
    bool global_only = !req.rgb;
    for (std::size_t k = 0; global_only && k < last; ++k)
        global_only = stream.frames[k].local_colors == 0;
    const std::size_t C = global_only ? 1 : 3;

    const auto H = static_cast<std::size_t>(stream.screen_height);
    const auto W = static_cast<std::size_t>(stream.screen_width);
    const std::size_t F = req.frames.size();
    std::size_t bytes = 0;
    if (__builtin_mul_overflow(H * W * C, F, &bytes) || bytes > PTRDIFF_MAX) too_large();

    // Which output slots each frame fills, frame by frame.
    std::vector<std::size_t> order(F);
    for (std::size_t j = 0; j < F; ++j) order[j] = j;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return req.frames[a] < req.frames[b]; });

    std::unique_ptr<GifCanvas> canvas;
    try {
        canvas = std::make_unique<GifCanvas>(stream, static_cast<int>(C));
    } catch (const std::bad_alloc&) {
        fermgif(desc.ref());
        too_large();
    }

    const std::size_t xdims[] = {H, W, C, F};
    const std::size_t adims[] = {H, W, F};
    mxArray* X = MatrixCreateUint8(xdims);
    // alpha is made only when asked for: it is as large as indexed X.
    const bool want_alpha = Interf.nlhs >= 3;
    mxArray* alpha = want_alpha ? MatrixCreateLogicalArray(adims) : nullptr;
    const int32_t ncolors = C == 1 ? stream.global_colors : 0;
    mxArray* map = MatrixCreate(ncolors, 3, "real");
    double* rgb = ncolors > 0 ? MatrixGetPr(map) : nullptr;
    for (int32_t k = 0; k < ncolors; ++k) {
        for (int c = 0; c < 3; ++c) {
            rgb[k + c * ncolors] =
                stream.global_map[3 * static_cast<std::size_t>(k) + static_cast<std::size_t>(c)];
        }
    }
    uint8_t* const xbytes = F > 0 && H * W > 0 ? MatrixGetBytes(X) : nullptr;
    uint8_t* const abytes = want_alpha && F > 0 && H * W > 0 ? MatrixGetBytes(alpha) : nullptr;

    std::size_t next = 0;  // into order
    for (std::size_t f = 0; f < last; ++f) {
        const GifFrame& frame = stream.frames[f];
        const bool decoded = gif_decode_frame(desc.ref(), frame, f + 1);
        canvas->draw(frame, decoded ? desc.get()->pixels : nullptr);
        for (; next < F && req.frames[order[next]] == f + 1; ++next) {
            if (xbytes == nullptr) continue;
            const std::size_t j = order[next];
            copy_to_columns(canvas->pixels().data(), H, W, C, xbytes + j * H * W * C);
            if (abytes == nullptr) continue;
            if (canvas->all_painted()) {
                std::memset(abytes + j * H * W, 1, H * W);
            } else {
                copy_to_columns(canvas->painted().data(), H, W, 1, abytes + j * H * W);
            }
        }
        canvas->dispose(frame);
    }
    fermgif(desc.ref());

    ReturnParam(X);
    ReturnParam(map);
    if (alpha != nullptr) ReturnParam(alpha);
}
