// Gateway of the gifinfo command: info = gifinfo(name) describes every image of a
// GIF file, one struct element each, from its headers and extensions alone (the
// rasters are skipped, not decoded).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

#include "gif/gif_stream.h"
#include "interface/gateway_args.h"
#include "interface/interf.h"
#include "interface/matrix.h"
#include "interface/matrix_ext.h"

namespace {

constexpr const char* kFields[] = {
    "Filename",        "FileSize",    "Format",         "FormatVersion",
    "Width",           "Height",      "Left",           "Top",
    "FrameWidth",      "FrameHeight", "ColorTable",     "NumberOfColors",
    "Interlaced",      "DelayTime",   "DisposalMethod", "TransparentColor",
    "BackgroundColor", "LoopCount",   "Comment",
};

// Names of the disposal methods 0 to 3; the reserved values 4 to 7 are shown as
// unspecified.
constexpr const char* kDisposal[] = {"doNotSpecify", "leaveInPlace", "restoreBG",
                                     "restorePrevious"};

mxArray* scalar(double v) {
    mxArray* m = MatrixCreate(1, 1, "real");
    *MatrixGetPr(m) = v;
    return m;
}

mxArray* empty() { return MatrixCreate(0, 0, "real"); }

mxArray* logical(bool v) { return MatrixCreateLogical(v); }

}  // namespace

void LAB_gifinfo() {
    if (Interf.nrhs != 1 || MatrixIsString(Interf.prhs[0]) == 0) {
        InterfFail("name", "the file name must be a string (one input)\n");
    }
    if (MatrixHasNul(Interf.prhs[0]) != 0) {
        InterfFail("name", "the file name must not hold a NUL character (char(0))\n");
    }

    GifStream stream;
    std::string filename;
    {
        const HostText name(Interf.prhs[0]);
        GifDescGuard desc(gif_walk(name.get(), stream));
        // The full name of the file, as imfinfo gives it; standard input keeps "<".
        char* full = ::realpath(name.get(), nullptr);
        filename = full != nullptr ? full : name.get();
        std::free(full);
    }  // the file is closed before the outputs are made

    const std::size_t n = stream.frames.size();
    mxArray* info = MatrixCreateStruct(n, kFields);
    const double loop =
        stream.loop_count == 0 ? std::numeric_limits<double>::infinity() : stream.loop_count;
    for (std::size_t k = 0; k < n; ++k) {
        const GifFrame& f = stream.frames[k];
        auto set = [info, k](const char* field, mxArray* value) {
            MatrixSetField(info, k, field, value);
        };
        set("Filename", MatrixCreateString(filename.c_str()));
        set("FileSize",
            stream.file_size >= 0 ? scalar(static_cast<double>(stream.file_size)) : empty());
        set("Format", MatrixCreateString("GIF"));
        set("FormatVersion", MatrixCreateString(stream.gif89 ? "89a" : "87a"));
        set("Width", scalar(stream.screen_width));
        set("Height", scalar(stream.screen_height));
        set("Left", scalar(f.left));
        set("Top", scalar(f.top));
        set("FrameWidth", scalar(f.width));
        set("FrameHeight", scalar(f.height));
        set("ColorTable", MatrixCreateString(f.local_colors > 0         ? "local"
                                             : stream.global_colors > 0 ? "global"
                                                                        : "none"));
        set("NumberOfColors", scalar(f.local_colors > 0 ? f.local_colors : stream.global_colors));
        set("Interlaced", logical(f.interlaced));
        set("DelayTime", scalar(f.delay));
        set("DisposalMethod", MatrixCreateString(kDisposal[f.disposal < 4 ? f.disposal : 0]));
        set("TransparentColor", f.transparent >= 0 ? scalar(f.transparent) : empty());
        set("BackgroundColor", stream.global_colors > 0 ? scalar(stream.background) : empty());
        set("LoopCount", stream.loop_count >= 0 ? scalar(loop) : empty());
        mxArray* comments = MatrixCreateCell(1, f.comments.size());
        for (std::size_t c = 0; c < f.comments.size(); ++c) {
            MatrixSetCell(comments, c, MatrixCreateString(f.comments[c].c_str()));
        }
        set("Comment", comments);
    }
    ReturnParam(info);
}
