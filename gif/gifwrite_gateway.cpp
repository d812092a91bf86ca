// Gateway of the gifwrite command: checks and converts every input before the
// file is created, so that a refused call leaves no file behind, then writes it
// with creategif, writegif and fermgif.
//
//   gifwrite(X, map, filename, Name, Value, ...)   index image, 0-based
//   gifwrite(RGB, filename, Name, Value, ...)      true colour, quantized
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/gif_anim_write.h"
#include "gif/gif_write.h"
#include "interface/gateway_args.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"
#include "quantize/quantize.h"

namespace {

constexpr std::size_t kMaxSide = 65535;
constexpr int32_t kMaxColors = 256;
constexpr int32_t kDefaultColors = 256;

// A refusal: the reason of its identifier (gifstable:gifwrite:<reason>) and its
// message. Octave puts the command's name before the message itself.
struct Refusal {
    const char* reason;
    const char* message;
};
constexpr Refusal kPairs{"option", "options must come in name/value pairs\n"};
constexpr Refusal kOptionName{"option", "an option name must be a character string\n"};
constexpr Refusal kComment{"comment", "Comment must be a character string\n"};
constexpr Refusal kTransparent{"transparentcolor",
                               "TransparentColor must be an integer index from 0 to 255\n"};
constexpr Refusal kColors{"colors", "Colors must be an integer from 2 to 256\n"};
constexpr Refusal kDither{"dither", "Dither must be true or false\n"};
constexpr Refusal kMethod{"method", "Method must be 'auto' or 'mediancut'\n"};
constexpr Refusal kUnknownOption{"option",
                                 "unknown option (expected Comment, TransparentColor, Colors, "
                                 "Dither, Method, DelayTime, LoopCount, "
                                 "DisposalMethod or Optimize)\n"};
constexpr Refusal kDelay{
    "delaytime", "DelayTime must be seconds from 0 to 655.35: one value, or one per frame\n"};
constexpr Refusal kLoop{"loopcount", "LoopCount must be Inf or an integer from 0 to 65535\n"};
constexpr Refusal kDisposal{
    "disposalmethod",
    "DisposalMethod must be 'doNotSpecify', 'leaveInPlace', 'restoreBG' or 'restorePrevious', "
    "or a cell of those, one per frame\n"};
constexpr Refusal kOptimize{"optimize", "Optimize must be true or false\n"};
constexpr Refusal kOptimizeWith{
    "optimize",
    "Optimize writes frames drawn in place: it takes neither TransparentColor nor a DisposalMethod "
    "other than 'leaveInPlace' or 'doNotSpecify'\n"};
constexpr Refusal kEmpty{"size", "the image is empty\n"};
constexpr Refusal kTooWide{"size", "the image is larger than 65535 pixels in height or width\n"};
constexpr Refusal kTooMany{"size", "the image has too many pixels (at most 2147483647)\n"};
constexpr Refusal kIndexImage{
    "image", "X must be a height x width index image of real double or uint8 values\n"};
constexpr Refusal kMapShape{
    "map", "map must be an n x 3 matrix of real double or uint8 values, n at most 256\n"};
constexpr Refusal kMapValues{"mapvalues",
                             "map values must be integers from 0 to 255 (an Octave colour map of 0 "
                             "to 1: pass round(255 * map))\n"};
constexpr Refusal kNoMemory{"nomemory", "not enough memory for the image\n"};
constexpr Refusal kIndices{
    "index", "X must hold integer indices from 0 to size(map, 1) - 1 (0 to 255 without a map)\n"};
constexpr Refusal kRgbShape{"image",
                            "an image without a colour map must be height x width x 3 (RGB)\n"};
constexpr Refusal kRgbClass{"image", "the RGB image must hold real double or uint8 values\n"};
constexpr Refusal kRgbValues{
    "rgbvalues",
    "RGB values must be integers from 0 to 255 (an image of 0 to 1: pass uint8(255 * rgb))\n"};
constexpr Refusal kNargout{"nargout", "too many output arguments\n"};
constexpr Refusal kNargin{"nargin", "not enough input arguments\n"};
constexpr Refusal kFileName{"filename", "the file name must be a non-empty character string\n"};
constexpr Refusal kFileNameNul{"filename",
                               "the file name must not hold a NUL character (char(0))\n"};

using OwnedBytes = MallocBuffer<uint8_t>;

// Everything creategif is given, owned until it is handed over.
struct Job {
    HostText name;
    HostText comment;
    OwnedBytes image;  // indices, or red, green, blue triples
    int32_t width = 0;
    int32_t height = 0;
    int32_t mode = GIF_MODE_INDEX;
    int32_t count = 0;
    int32_t no_dither = 0;
    int32_t transparent = -1;
    int32_t frames = 1;  // image holds this many frames, one after the other
    // An animation: per frame delay (hundredths of a second) and disposal.
    bool animation = false;
    std::vector<int32_t> delays;
    std::vector<int32_t> disposals;
    int32_t loop = -1;
    bool optimize = false;
    int32_t colors = kDefaultColors;  // for true-colour frames: wanted, then used
    int32_t quantize_flags = 0;
    uint8_t red[kMaxColors] = {};
    uint8_t green[kMaxColors] = {};
    uint8_t blue[kMaxColors] = {};
};

struct Options {
    int32_t colors = kDefaultColors;
    bool dither = true;
    bool median_cut = false;
    // Animation options: any of them (or a 4-d image) makes the file an animation.
    bool animation = false;
    const mxArray* delay = nullptr;  // checked once the frame count is known
    const mxArray* disposal = nullptr;
    int32_t loop = -1;  // -1: no looping extension
    bool optimize = false;
};

bool is_real_full(const mxArray* m) { return MatrixIsReal(m) && !MatrixIsSparse(m); }

// A real, non-sparse numeric scalar holding an integer from lo to hi.
bool integer_scalar(const mxArray* m, double lo, double hi, int32_t* out) {
    if (!is_real_full(m) || MatrixNumberOfElements(m) != 1) return false;
    const double v = MatrixGetScalar(m);
    if (!(v >= lo && v <= hi) || v != std::trunc(v)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Pixel data of an image input: full real double or uint8.
bool image_class(const mxArray* m) {
    return is_real_full(m) && (MatrixIsDouble(m) || MatrixIsUint8(m));
}

bool is_text(const mxArray* m) {
    return MatrixIsChar(m) && (MatrixIsString(m) || MatrixNumberOfElements(m) == 0);
}

// true or false, as a logical scalar or the number 0 or 1.
bool flag_of(const mxArray* value, bool* out) {
    int32_t flag = 0;
    if (MatrixIsLogical(value) && MatrixNumberOfElements(value) == 1) {
        flag = MatrixGetLogicalScalar(value);
    } else if (!integer_scalar(value, 0, 1, &flag)) {
        return false;
    }
    *out = flag != 0;
    return true;
}

// The options' handlers: each reads its value, or returns its refusal.
const Refusal* take_comment(const mxArray* value, Job& job, Options&) {
    if (!is_text(value)) return &kComment;
    if (MatrixNumberOfElements(value) == 0) {
        job.comment.clear();
    } else {
        job.comment.read_whole(value);  // a comment block holds any byte
    }
    return nullptr;
}

const Refusal* take_transparent(const mxArray* value, Job& job, Options&) {
    if (MatrixIsNumeric(value) && MatrixNumberOfElements(value) == 0) {
        job.transparent = -1;  // [] means none, as by default
        return nullptr;
    }
    return integer_scalar(value, 0, kMaxColors - 1, &job.transparent) ? nullptr : &kTransparent;
}

const Refusal* take_colors(const mxArray* value, Job&, Options& opt) {
    return integer_scalar(value, 2, kMaxColors, &opt.colors) ? nullptr : &kColors;
}

const Refusal* take_dither(const mxArray* value, Job&, Options& opt) {
    return flag_of(value, &opt.dither) ? nullptr : &kDither;
}

const Refusal* take_method(const mxArray* value, Job&, Options& opt) {
    static constexpr const char* kMethods[] = {"auto", "mediancut"};
    const int32_t method = MatrixIsString(value) ? WordIndex(value, kMethods) : -1;
    if (method < 0) return &kMethod;
    opt.median_cut = method == 1;
    return nullptr;
}

const Refusal* take_delay(const mxArray* value, Job&, Options& opt) {
    if (!is_real_full(value) || MatrixIsSparse(value)) return &kDelay;
    opt.delay = value;
    opt.animation = true;
    return nullptr;
}

const Refusal* take_loop(const mxArray* value, Job&, Options& opt) {
    if (is_real_full(value) && MatrixNumberOfElements(value) == 1 &&
        std::isinf(MatrixGetScalar(value)) && MatrixGetScalar(value) > 0) {
        opt.loop = 0;  // stored as 0: for ever
    } else if (!integer_scalar(value, 0, 65535, &opt.loop)) {
        return &kLoop;
    }
    opt.animation = true;
    return nullptr;
}

const Refusal* take_disposal(const mxArray* value, Job&, Options& opt) {
    opt.disposal = value;
    opt.animation = true;
    return nullptr;
}

const Refusal* take_optimize(const mxArray* value, Job&, Options& opt) {
    if (!flag_of(value, &opt.optimize)) return &kOptimize;
    opt.animation = true;
    return nullptr;
}

using Take = const Refusal* (*)(const mxArray* value, Job& job, Options& opt);

constexpr OptionRule<Take> kOptions[] = {
    {"Comment", take_comment},   {"TransparentColor", take_transparent},
    {"Colors", take_colors},     {"Dither", take_dither},
    {"Method", take_method},     {"DelayTime", take_delay},
    {"LoopCount", take_loop},    {"DisposalMethod", take_disposal},
    {"Optimize", take_optimize},
};

const Refusal* read_options(const mxArray* const* args, int32_t nargs, Job& job, Options& opt) {
    if (nargs % 2 != 0) return &kPairs;
    for (int32_t k = 0; k < nargs; k += 2) {
        if (!MatrixIsString(args[k])) return &kOptionName;
        const auto* option = FindOption(kOptions, args[k]);
        if (option == nullptr) return &kUnknownOption;
        if (const Refusal* e = option->take(args[k + 1], job, opt)) return e;
    }
    return nullptr;
}

// Checks the height and width of an image input and stores them.
const Refusal* take_size(std::size_t rows, std::size_t cols, Job& job) {
    if (rows == 0 || cols == 0) return &kEmpty;
    if (rows > kMaxSide || cols > kMaxSide) {
        return &kTooWide;
    }
    if (rows * cols > static_cast<std::size_t>(INT32_MAX)) {
        return &kTooMany;
    }
    job.height = static_cast<int32_t>(rows);
    job.width = static_cast<int32_t>(cols);
    return nullptr;
}

// Copies plane (rows x cols, column-major) into out with a stride of `step`
// bytes per pixel, row-major, as integers from 0 to limit. Returns false on a
// value that is not one. Tiled so that neither side is walked across whole rows.
template <typename T>
bool copy_plane(const T* plane, std::size_t rows, std::size_t cols, double limit, uint8_t* out,
                std::size_t step) {
    constexpr std::size_t kTile = 64;
    bool ok = true;
    for (std::size_t j0 = 0; j0 < cols; j0 += kTile) {
        const std::size_t j1 = j0 + kTile < cols ? j0 + kTile : cols;
        for (std::size_t i0 = 0; i0 < rows; i0 += kTile) {
            const std::size_t i1 = i0 + kTile < rows ? i0 + kTile : rows;
            for (std::size_t j = j0; j < j1; ++j) {
                const T* col = plane + j * rows;
                for (std::size_t i = i0; i < i1; ++i) {
                    const double v = static_cast<double>(col[i]);
                    // Written so that NaN fails too.
                    ok &= v >= 0.0 && v <= limit && v == std::trunc(v);
                    out[(i * cols + j) * step] = static_cast<uint8_t>(ok ? v : 0.0);
                }
            }
        }
    }
    return ok;
}

bool copy_plane_any(const mxArray* m, std::size_t offset, std::size_t rows, std::size_t cols,
                    double limit, uint8_t* out, std::size_t step) {
    if (MatrixIsUint8(m))
        return copy_plane(MatrixGetUint8(m) + offset, rows, cols, limit, out, step);
    return copy_plane(MatrixGetPr(m) + offset, rows, cols, limit, out, step);
}

// Frames of an image input: its fourth dimension, when its third is channels
// (1 for indices, 3 for RGB); 0 for any other shape.
std::size_t frames_of(const mxArray* x, std::size_t channels) {
    const int32_t nd = MatrixNumberOfDimensions(x);
    if (nd == 4 && MatrixGetDimension(x, 2) == channels) return MatrixGetDimension(x, 3);
    if (nd == 3 && channels == 3 && MatrixGetDimension(x, 2) == 3) return 1;
    if (nd == 2 && channels == 1) return 1;
    return 0;
}

const Refusal* prepare_index(const mxArray* x, const mxArray* map, Job& job) {
    const std::size_t frames = image_class(x) ? frames_of(x, 1) : 0;
    if (frames == 0 || frames > static_cast<std::size_t>(INT32_MAX)) {
        return &kIndexImage;
    }
    if (const Refusal* e = take_size(MatrixGetDimension(x, 0), MatrixGetDimension(x, 1), job))
        return e;
    if (!image_class(map) || MatrixNumberOfDimensions(map) != 2 ||
        MatrixGetDimension(map, 1) != 3 ||
        MatrixGetDimension(map, 0) > static_cast<std::size_t>(kMaxColors)) {
        return &kMapShape;
    }
    const auto ncolors = static_cast<int32_t>(MatrixGetDimension(map, 0));
    uint8_t planes[3][kMaxColors];
    for (std::size_t c = 0; c < 3; ++c) {
        if (ncolors > 0 &&
            !copy_plane_any(map, c * static_cast<std::size_t>(ncolors), 1,
                            static_cast<std::size_t>(ncolors), 255.0, planes[c], 1)) {
            return &kMapValues;
        }
    }

    const auto npixels = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height);
    if (npixels > SIZE_MAX / frames) return &kNoMemory;
    job.image = MallocArray<uint8_t>(npixels * frames, false);
    if (!job.image) return &kNoMemory;
    job.frames = static_cast<int32_t>(frames);
    const double limit = ncolors > 0 ? ncolors - 1 : kMaxColors - 1;
    for (std::size_t f = 0; f < frames; ++f) {
        if (!copy_plane_any(x, f * npixels, static_cast<std::size_t>(job.height),
                            static_cast<std::size_t>(job.width), limit,
                            job.image.get() + f * npixels, 1)) {
            return &kIndices;
        }
    }
    // A table has at least two entries: a one-colour map is padded with black
    // (every index is then 0).
    job.mode = GIF_MODE_INDEX;
    job.count = ncolors == 1 ? 2 : ncolors;
    std::memcpy(job.red, planes[0], static_cast<std::size_t>(ncolors));
    std::memcpy(job.green, planes[1], static_cast<std::size_t>(ncolors));
    std::memcpy(job.blue, planes[2], static_cast<std::size_t>(ncolors));
    return nullptr;
}

const Refusal* prepare_rgb(const mxArray* rgb, const Options& opt, Job& job) {
    // Frames of an animation (h x w x 3 x F) follow one another in the buffer, and
    // are quantized together: one table for all.
    const std::size_t frames = frames_of(rgb, 3);
    if (frames == 0 || frames > static_cast<std::size_t>(INT32_MAX)) {
        return &kRgbShape;
    }
    if (!image_class(rgb)) return &kRgbClass;
    if (const Refusal* e = take_size(MatrixGetDimension(rgb, 0), MatrixGetDimension(rgb, 1), job))
        return e;
    const auto rows = static_cast<std::size_t>(job.height);
    const auto cols = static_cast<std::size_t>(job.width);
    const std::size_t npixels = rows * cols;
    if (npixels > SIZE_MAX / 3 / frames) return &kNoMemory;
    job.image = MallocArray<uint8_t>(3 * npixels * frames, false);
    if (!job.image) return &kNoMemory;
    job.frames = static_cast<int32_t>(frames);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (!copy_plane_any(rgb, (3 * f + c) * npixels, rows, cols, 255.0,
                                job.image.get() + 3 * f * npixels + c, 3)) {
                return &kRgbValues;
            }
        }
    }

    // The writer refuses a table of one colour: a quantization that would leave
    // one is written as (colour, black) instead.
    uint8_t color[3];
    const int32_t flags = opt.median_cut ? QUANTIZE_ALWAYS_CUT : 0;
    if (quantize_single_color(job.image.get(), npixels * frames, opt.colors, flags, color)) {
        job.image = MallocArray<uint8_t>(npixels * frames, true);
        if (!job.image) return &kNoMemory;
        job.mode = GIF_MODE_INDEX;
        job.count = 2;
        job.red[0] = color[0], job.green[0] = color[1], job.blue[0] = color[2];
        return nullptr;
    }
    job.mode = opt.median_cut ? GIF_MODE_MEDIAN_CUT : GIF_MODE_QUANTIZE;
    job.count = opt.colors;
    job.no_dither = opt.dither ? 0 : 1;
    return nullptr;
}

constexpr const char* kDisposalNames[4] = {"doNotSpecify", "leaveInPlace", "restoreBG",
                                           "restorePrevious"};

const Refusal* disposal_of(const mxArray* m, int32_t* out) {
    const int32_t d = MatrixIsString(m) ? WordIndex(m, kDisposalNames) : -1;
    if (d < 0) return &kDisposal;
    *out = d;
    return nullptr;
}

// The per-frame options, now that the frame count is known; true-colour frames
// are quantized here, together, so that every refusal comes before the file.
const Refusal* prepare_animation(const Options& opt, Job& job) {
    const auto frames = static_cast<std::size_t>(job.frames);
    job.animation = true;
    job.loop = opt.loop;
    job.optimize = opt.optimize;
    job.delays.assign(frames, 0);
    job.disposals.assign(frames, 0);
    if (opt.delay != nullptr) {
        const std::size_t n = MatrixNumberOfElements(opt.delay);
        if (!MatrixIsDouble(opt.delay) || (n != 1 && n != frames)) return &kDelay;
        const double* v = MatrixGetPr(opt.delay);
        for (std::size_t f = 0; f < frames; ++f) {
            const double seconds = v[n == 1 ? 0 : f];
            if (!(seconds >= 0 && seconds <= 655.35)) return &kDelay;
            job.delays[f] = static_cast<int32_t>(std::lround(seconds * 100));
        }
    }
    if (opt.disposal != nullptr) {
        if (std::strcmp(MatrixClassName(opt.disposal), "cell") == 0) {
            if (MatrixNumberOfElements(opt.disposal) != frames) return &kDisposal;
            for (std::size_t f = 0; f < frames; ++f) {
                const mxArray* item = MatrixGetCell(opt.disposal, f);
                if (item == nullptr) return &kDisposal;
                if (const Refusal* e = disposal_of(item, &job.disposals[f])) return e;
            }
        } else {
            int32_t d = 0;
            if (const Refusal* e = disposal_of(opt.disposal, &d)) return e;
            job.disposals.assign(frames, d);
        }
    }
    if (job.optimize) {
        for (const int32_t d : job.disposals) {
            if (d > 1) return &kOptimizeWith;
        }
        if (job.transparent >= 0) return &kOptimizeWith;
        job.disposals.assign(frames, 1);  // each frame drawn over the one before
    }
    if (job.mode != GIF_MODE_INDEX) {
        const int64_t rows = int64_t{job.height} * job.frames;
        if (rows > INT32_MAX || rows * job.width > INT32_MAX) return &kTooMany;
        const std::size_t npixels =
            static_cast<std::size_t>(job.width) * static_cast<std::size_t>(rows);
        OwnedBytes index = MallocArray<uint8_t>(npixels, false);
        if (!index) return &kNoMemory;
        int32_t flags = job.no_dither != 0 ? QUANTIZE_NO_DITHER : 0;
        if (job.mode < 0) flags |= QUANTIZE_ALWAYS_CUT;
        int32_t used = 0;
        // The frames as one image, one under the other: one median cut over them all.
        if (quantize(job.image.get(), index.get(), job.width, static_cast<int32_t>(rows), job.count,
                     &used, flags, job.red, job.green, job.blue) != 0) {
            return &kNoMemory;
        }
        job.image = std::move(index);
        job.mode = GIF_MODE_INDEX;
        job.count = used < 2 ? 2 : used;
    }
    return nullptr;
}

// Writes the animation that prepare made ready.
void write_animation(Job& job) {
    const auto npixels = static_cast<std::size_t>(job.width) * static_cast<std::size_t>(job.height);
    uint8_t map[3 * kMaxColors] = {};
    for (int32_t k = 0; k < job.count && k < kMaxColors; ++k) {
        map[3 * k] = job.red[k];
        map[3 * k + 1] = job.green[k];
        map[3 * k + 2] = job.blue[k];
    }
    GifAnimScreen screen;
    screen.width = job.width;
    screen.height = job.height;
    screen.global_rgb = map;
    screen.global_colors = job.count;
    screen.loop_count = job.loop;
    screen.comment = job.comment.get();
    int32_t depth = 8;
    for (int32_t e = 7; e >= 0 && job.count > 0; --e) {
        if (job.count > (1 << e)) {
            depth = e + 1;
            break;
        }
    }
    if (job.count <= 2 && job.count > 0) depth = 1;
    GifDescGuard gif(gif_anim_create(job.name.get(), screen));
    for (int32_t f = 0; f < job.frames; ++f) {
        const uint8_t* pixels = job.image.get() + static_cast<std::size_t>(f) * npixels;
        GifAnimFrame frame;
        frame.delay = job.delays[static_cast<std::size_t>(f)];
        frame.disposal = job.disposals[static_cast<std::size_t>(f)];
        frame.transparent = job.transparent;
        GifDelta delta;
        if (job.optimize && f > 0) {
            delta = gif_anim_delta({pixels - npixels, npixels}, {pixels, npixels}, job.width,
                                   job.height, depth);
            frame.indices = delta.pixels.data();
            frame.left = delta.left;
            frame.top = delta.top;
            frame.width = delta.width;
            frame.height = delta.height;
            frame.transparent = delta.transparent;
        } else {
            frame.indices = pixels;
            frame.width = job.width;
            frame.height = job.height;
        }
        gif_anim_frame(gif.ref(), frame);
    }
    gif_anim_finish(gif.ref());
    fermgif(gif.ref());
}

const Refusal* prepare(Job& job) {
    if (Interf.nlhs > 1) return &kNargout;
    if (Interf.nrhs < 2) return &kNargin;
    const mxArray* const* in = Interf.prhs;
    // A character second argument is the file name of the true-colour form.
    const bool true_color = MatrixIsChar(in[1]) != 0;
    const int32_t name_at = true_color ? 1 : 2;
    if (Interf.nrhs <= name_at) return &kNargin;
    if (!MatrixIsString(in[name_at]) || MatrixGetWidth(in[name_at]) == 0) {
        return &kFileName;
    }
    // The text would end at the NUL and name another file.
    if (MatrixHasNul(in[name_at])) return &kFileNameNul;
    // Host text first: the host may end the command while it converts one, and
    // by then the call must hold nothing but host memory.
    job.name.read(in[name_at]);
    Options opt;
    if (const Refusal* e = read_options(in + name_at + 1, Interf.nrhs - name_at - 1, job, opt))
        return e;
    if (const Refusal* e =
            true_color ? prepare_rgb(in[0], opt, job) : prepare_index(in[0], in[1], job))
        return e;
    if (job.frames > 1 || opt.animation) return prepare_animation(opt, job);
    return nullptr;
}

}  // namespace

void LAB_gifwrite() {
    const Refusal* error = nullptr;
    {
        Job job;
        error = prepare(job);
        if (error == nullptr && job.animation) {
            write_animation(job);
        } else if (error == nullptr) {
            // creategif takes the image; the guard releases the descriptor however
            // the command ends.
            GifDescGuard gif(creategif(job.name.get(), job.image.release(), job.width, job.height,
                                       job.mode, job.no_dither, job.count, job.transparent,
                                       job.comment.get(), job.comment.length(), job.red, job.green,
                                       job.blue));
            writegif(gif.ref());
            fermgif(gif.ref());
        }
    }
    // Raised only once everything the call holds has been released.
    if (error != nullptr) InterfFail(error->reason, error->message);
}
