// The gifread command through our own host: frames composed as a viewer shows
// them (disposal, transparency, clipping), index and true-colour outputs, damaged
// frames, its errors, the two walks it reads with, and that nothing is left
// behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/gif/anim_bytes.h"
#include "gif/gif_compose.h"
#include "gif/gif_stream.h"
#include "host/host.h"
#include "tests/gif/not_files.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

using namespace gifbytes;

namespace {

struct Read {
    host::CallResult r;
    std::vector<std::size_t> dims;  // of X
    std::vector<double> x, map, alpha;
};

Read gifread(const std::string& path, std::vector<host::ArrayPtr> options = {}, int nlhs = 3) {
    auto name = host::make_string(path);
    std::vector<const mxArray*> in{name.get()};
    for (auto& o : options) in.push_back(o.get());
    Read out{host::call(mexFunction, nlhs, in), {}, {}, {}, {}};
    if (out.r.ok && nlhs >= 1) {
        const mxArray* X = out.r.outputs[0].get();
        EXPECT_TRUE(mxIsUint8(X));
        out.dims.assign(mxGetDimensions(X), mxGetDimensions(X) + mxGetNumberOfDimensions(X));
        out.x = host::real_of(X);
    }
    if (out.r.ok && nlhs >= 2) out.map = host::real_of(out.r.outputs[1].get());
    if (out.r.ok && nlhs >= 3) {
        EXPECT_TRUE(mxIsLogical(out.r.outputs[2].get()));
        out.alpha = host::real_of(out.r.outputs[2].get());
    }
    return out;
}

std::vector<host::ArrayPtr> frames_option(const std::vector<double>& k) {
    std::vector<host::ArrayPtr> o;
    o.push_back(host::make_string("Frames"));
    o.push_back(host::make_double(1, k.size(), k));
    return o;
}

std::vector<host::ArrayPtr> all_frames(bool rgb = false) {
    std::vector<host::ArrayPtr> o;
    o.push_back(host::make_string("Frames"));
    o.push_back(host::make_string("all"));
    if (rgb) {
        o.push_back(host::make_string("Output"));
        o.push_back(host::make_string("rgb"));
    }
    return o;
}

// Frame f (0-based) of a one-row screen, as a row of indices.
std::vector<double> row_of(const Read& r, std::size_t f) {
    const std::size_t n = r.dims[0] * r.dims[1];
    return {r.x.begin() + static_cast<std::ptrdiff_t>(f * n),
            r.x.begin() + static_cast<std::ptrdiff_t>((f + 1) * n)};
}
std::vector<double> alpha_of(const Read& r, std::size_t f) {
    const std::size_t n = r.dims[0] * r.dims[1];
    return {r.alpha.begin() + static_cast<std::ptrdiff_t>(f * n),
            r.alpha.begin() + static_cast<std::ptrdiff_t>((f + 1) * n)};
}

constexpr uint8_t kBg = 3;  // the screens' background index in the table below

struct Composition {
    const char* name;
    uint16_t width, height;
    std::vector<FrameBytes> frames;
    std::vector<std::vector<double>> shown;  // each frame, column-major indices
    std::vector<std::vector<double>> painted;
};

// The cases that break decoders: each disposal with and without transparency,
// "restore to previous" (also on a first frame), frames outside the screen.
const std::vector<Composition> kCompositions = {
    {"transparent pixels show the frame below",
     3,
     1,
     {{0, 0, 3, 1, {1, 2, 1}}, {0, 0, 3, 1, {0, 0, 2}, 1, 0}},
     {{1, 2, 1}, {1, 2, 2}},
     {{1, 1, 1}, {1, 1, 1}}},
    {"the screen starts unpainted, in the background colour",
     3,
     1,
     {{1, 0, 1, 1, {2}}},
     {{kBg, 2, kBg}},
     {{0, 1, 0}}},
    {"restoreBG clears the frame's whole rectangle, transparent pixels too",
     3,
     1,
     {{0, 0, 3, 1, {1, 1, 1}}, {0, 0, 2, 1, {0, 2}, 2, 0}, {2, 0, 1, 1, {2}}},
     {{1, 1, 1}, {1, 2, 1}, {kBg, kBg, 2}},
     {{1, 1, 1}, {1, 1, 1}, {0, 0, 1}}},
    {"restorePrevious puts back what the frame covered",
     3,
     1,
     {{0, 0, 3, 1, {1, 1, 1}}, {1, 0, 1, 1, {2}, 3}, {2, 0, 1, 1, {0}}},
     {{1, 1, 1}, {1, 2, 1}, {1, 1, 0}},
     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {"restorePrevious with transparency",
     3,
     1,
     {{0, 0, 3, 1, {1, 1, 1}}, {0, 0, 3, 1, {0, 2, 0}, 3, 0}, {2, 0, 1, 1, {2}}},
     {{1, 1, 1}, {1, 2, 1}, {1, 1, 2}},
     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {"restorePrevious on a first frame leaves it unpainted",
     3,
     1,
     {{0, 0, 2, 1, {1, 2}, 3}, {2, 0, 1, 1, {0}}},
     {{1, 2, kBg}, {kBg, kBg, 0}},
     {{1, 1, 0}, {0, 0, 1}}},
    {"restorePrevious after restorePrevious",
     3,
     1,
     {{0, 0, 3, 1, {1, 1, 1}}, {0, 0, 1, 1, {2}, 3}, {1, 0, 1, 1, {2}, 3}, {2, 0, 1, 1, {0}}},
     {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {1, 1, 0}},
     {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {"reserved disposals leave the frame",
     2,
     1,
     {{0, 0, 2, 1, {1, 2}, 5}, {1, 0, 1, 1, {0}, 0}},
     {{1, 2}, {1, 0}},
     {{1, 1}, {1, 1}}},
    {"frames are clipped to the screen; one wholly outside draws nothing",
     2,
     2,
     {{1, 1, 2, 2, {1, 2, 2, 1}}, {5, 0, 1, 1, {2}, 2}},
     {{kBg, kBg, kBg, 1}, {kBg, kBg, kBg, 1}},
     {{0, 0, 0, 1}, {0, 0, 0, 1}}},
    {"an interlaced frame at an offset",
     1,
     4,
     {{0, 1, 1, 3, {1, 2, 0}, 1, -1, true}},
     {{kBg, 1, 2, 0}},
     {{0, 1, 1, 1}}},
};

TEST(Gifread, ComposesFramesAsShown) {
    for (const auto& c : kCompositions) {
        TempFile file(animation(c.width, c.height, c.frames, kBg));
        const Read r = gifread(file.path(), all_frames());
        ASSERT_TRUE(r.r.ok) << c.name << ": " << r.r.error;
        ASSERT_EQ(r.dims, (std::vector<std::size_t>{c.height, c.width, 1, c.frames.size()}))
            << c.name;
        for (std::size_t f = 0; f < c.shown.size(); ++f) {
            EXPECT_EQ(row_of(r, f), c.shown[f]) << c.name << ", frame " << f + 1;
            EXPECT_EQ(alpha_of(r, f), c.painted[f]) << c.name << ", frame " << f + 1;
        }
        // The global map, as imgload gives it (entry k is k, 2k, 255 - k).
        EXPECT_EQ(r.map, (std::vector<double>{0, 1, 2, 3, 0, 2, 4, 6, 255, 254, 253, 252}))
            << c.name;
    }
}

// Screens of several blocks and leftovers: X is the frames column by column,
// in index and true-colour output, with alpha or without it.
TEST(Gifread, ScreensLargerThanABlock) {
    for (auto [w, h] :
         {std::pair<uint16_t, uint16_t>{72, 9}, {9, 72}, {131, 67}, {8, 8}, {1, 17}, {17, 1}}) {
        std::vector<FrameBytes> frames;
        for (unsigned f = 0; f < 2; ++f) {
            Bytes px(std::size_t{w} * h);
            for (std::size_t k = 0; k < px.size(); ++k)
                px[k] = static_cast<uint8_t>((k * 7 + f * 3 + k / w) % 4);
            frames.push_back({0, 0, w, h, px});
        }
        TempFile file(animation(w, h, frames));
        for (const bool rgb : {false, true}) {
            for (const int nlhs : {1, 3}) {
                const Read r = gifread(file.path(), all_frames(rgb), nlhs);
                ASSERT_TRUE(r.r.ok) << r.r.error;
                const std::size_t C = rgb ? 3 : 1, n = std::size_t{w} * h;
                ASSERT_EQ(r.x.size(), n * C * 2);
                for (std::size_t f = 0; f < 2; ++f) {
                    for (std::size_t i = 0; i < h; ++i) {
                        for (std::size_t j = 0; j < w; ++j) {
                            const uint8_t v = frames[f].pixels[i * w + j];
                            for (std::size_t c = 0; c < C; ++c) {
                                // Global entry v: (v, 2v, 255 - v).
                                const double want = !rgb     ? v
                                                    : c == 0 ? v
                                                    : c == 1 ? 2 * v
                                                             : 255 - v;
                                ASSERT_EQ(r.x[(f * C + c) * n + i + j * h], want)
                                    << w << " x " << h << " frame " << f << " at " << i << "," << j;
                            }
                        }
                    }
                }
                if (nlhs == 3) {
                    EXPECT_EQ(r.alpha, std::vector<double>(2 * n, 1.0));
                }
            }
        }
    }
}

TEST(Gifread, FramesInAnyOrderWithRepeats) {
    TempFile file(animation(1, 1, {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}, {0, 0, 1, 1, {0}}}));
    const Read r = gifread(file.path(), frames_option({3, 1, 3, 2}));
    ASSERT_TRUE(r.r.ok) << r.r.error;
    EXPECT_EQ(r.dims, (std::vector<std::size_t>{1, 1, 1, 4}));
    EXPECT_EQ(r.x, (std::vector<double>{0, 1, 0, 2}));
    const Read first = gifread(file.path());
    EXPECT_EQ(first.x, (std::vector<double>{1}));
    const Read none = gifread(file.path(), frames_option({}));
    ASSERT_TRUE(none.r.ok) << none.r.error;
    EXPECT_EQ(none.dims, (std::vector<std::size_t>{1, 1, 1, 0}));
}

// imread's ways of naming the frames mean what 'Frames' means: the frames as
// the second input (numbers, or 'all' in any case) and Octave's 'Index'.
TEST(Gifread, ImreadFormsOfTheFrames) {
    TempFile file(animation(1, 1, {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}, {0, 0, 1, 1, {0}}}));
    auto opts = [](auto&&... a) {
        std::vector<host::ArrayPtr> o;
        (o.push_back(std::move(a)), ...);
        return o;
    };
    struct Case {
        const char* what;
        std::vector<host::ArrayPtr> options, same_as;
    };
    std::vector<Case> cases;
    cases.push_back({"numbers", opts(host::make_double(1, 2, {3, 1})), frames_option({3, 1})});
    cases.push_back({"one number", opts(host::make_scalar(2)), frames_option({2})});
    cases.push_back({"'ALL'", opts(host::make_string("ALL")), all_frames()});
    cases.push_back({"'Index'", opts(host::make_string("Index"), host::make_double(1, 2, {2, 2})),
                     frames_option({2, 2})});
    cases.push_back(
        {"numbers, then options",
         opts(host::make_scalar(3), host::make_string("Output"), host::make_string("rgb")),
         opts(host::make_string("Frames"), host::make_scalar(3), host::make_string("Output"),
              host::make_string("rgb"))});
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Read r = gifread(file.path(), std::move(c.options));
        const Read want = gifread(file.path(), std::move(c.same_as));
        ASSERT_TRUE(r.r.ok) << r.r.error;
        ASSERT_TRUE(want.r.ok) << want.r.error;
        EXPECT_EQ(r.dims, want.dims);
        EXPECT_EQ(r.x, want.x);
        EXPECT_EQ(r.alpha, want.alpha);
    }
}

// A frame with its own table makes the output true colour (planes red, green,
// blue), each frame looked up in its own table; so does 'Output', 'rgb'.
TEST(Gifread, LocalTablesGiveTrueColour) {
    const std::vector<FrameBytes> frames = {{0, 0, 2, 1, {1, 2}},
                                            {1, 0, 1, 1, {3}, 1, -1, false, 4}};
    TempFile file(animation(2, 1, frames, 2));
    const Read first = gifread(file.path());  // frame 1 alone uses the global table
    EXPECT_EQ(first.dims, (std::vector<std::size_t>{1, 2, 1, 1}));
    const Read r = gifread(file.path(), all_frames());
    ASSERT_TRUE(r.r.ok) << r.r.error;
    ASSERT_EQ(r.dims, (std::vector<std::size_t>{1, 2, 3, 2}));
    EXPECT_TRUE(r.map.empty());
    EXPECT_EQ(mxGetN(r.r.outputs[1].get()), 3u);
    // Global entry k: (k, 2k, 255 - k); local entry k: the same ^ 0x5A.
    const std::vector<double> want = {1, 2,        2, 4,        254, 253,                // frame 1
                                      1, 3 ^ 0x5A, 2, 6 ^ 0x5A, 254, (255 - 3) ^ 0x5A};  // frame 2
    EXPECT_EQ(r.x, want);
    const Read rgb = gifread(file.path(), all_frames(true));
    EXPECT_EQ(rgb.x, want);
    const Read rgb1 = gifread(file.path(), [] {
        std::vector<host::ArrayPtr> o;
        o.push_back(host::make_string("output"));
        o.push_back(host::make_string("RGB"));
        return o;
    }());
    EXPECT_EQ(rgb1.dims, (std::vector<std::size_t>{1, 2, 3, 1}));
    EXPECT_EQ(rgb1.x, (std::vector<double>{1, 2, 2, 4, 254, 253}));
}

TEST(Gifread, IndexBeyondTheTableShowsBlackInTrueColour) {
    TempFile file(animation(1, 1, {{0, 0, 1, 1, {9}}}));
    const Read r = gifread(file.path(), all_frames(true));
    ASSERT_TRUE(r.r.ok) << r.r.error;
    EXPECT_EQ(r.x, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(gifread(file.path()).x, (std::vector<double>{9}));
}

// A damaged frame in the middle gives zeros where its data ends (and a warning
// where its sub-blocks are short); the frames after it still come.
TEST(Gifread, DamagedFrameInTheMiddle) {
    const Bytes good1 = frame_bytes({0, 0, 3, 1, {1, 1, 1}});
    const Bytes good3 = frame_bytes({0, 0, 3, 1, {2, 2, 2}});
    // Codes for one pixel of three, then no end code: the raster ends early.
    const Bytes short2 = control(1) + image(3, 1) + raster(8, {256, 3});
    // Codes not defined yet after the first pixel.
    const Bytes bad2 = control(1) + image(3, 1) + raster(8, {256, 3, 400, 257});
    for (const Bytes& middle : {short2, bad2}) {
        Bytes b = head("GIF89a", 4, 1, 3, 1) + good1 + middle + good3 + trailer();
        TempFile file(b);
        const Read r = gifread(file.path(), all_frames());
        ASSERT_TRUE(r.r.ok) << r.r.error;
        EXPECT_EQ(row_of(r, 0), (std::vector<double>{1, 1, 1}));
        EXPECT_EQ(row_of(r, 1), (std::vector<double>{3, 0, 0}));
        EXPECT_EQ(row_of(r, 2), (std::vector<double>{2, 2, 2}));
    }
}

// A file cut inside its last raster: the frames before it whole, the last as far
// as its data goes.
TEST(Gifread, FileCutInsideTheLastFrame) {
    Bytes b = animation(3, 1, {{0, 0, 3, 1, {1, 1, 1}}, {0, 0, 3, 1, {2, 2, 2}}});
    b.resize(b.size() - 4);  // trailer, terminator, end code's byte and the last pixel
    TempFile file(b);
    testing::internal::CaptureStderr();
    const Read r = gifread(file.path(), all_frames());
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.r.ok) << r.r.error;
    ASSERT_EQ(r.dims.back(), 2u);
    EXPECT_EQ(row_of(r, 0), (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(row_of(r, 1)[0], 2);
    EXPECT_NE(warnings.find("raster of its last image"), std::string::npos) << warnings;
}

TEST(Gifread, RefusesBadArguments) {
    TempFile file(animation(1, 1, {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}}));
    struct Case {
        const char* what;
        std::vector<host::ArrayPtr> options;
        const char* id;
        const char* message;
    };
    auto opts = [](auto&&... a) {
        std::vector<host::ArrayPtr> o;
        (o.push_back(std::move(a)), ...);
        return o;
    };
    std::vector<Case> cases;
    const char* frames_msg = "Frames must be 'all' or a vector of frame numbers from 1\n";
    cases.push_back({"frame 0", frames_option({0}), "gifstable:gifread:frames", frames_msg});
    cases.push_back({"fraction", frames_option({1.5}), "gifstable:gifread:frames", frames_msg});
    cases.push_back({"NaN", frames_option({NAN}), "gifstable:gifread:frames", frames_msg});
    cases.push_back({"matrix",
                     opts(host::make_string("Frames"), host::make_double(2, 2, {1, 1, 1, 1})),
                     "gifstable:gifread:frames", frames_msg});
    cases.push_back({"text", opts(host::make_string("Frames"), host::make_string("first")),
                     "gifstable:gifread:frames", frames_msg});
    cases.push_back({"beyond the file", frames_option({1, 3}), "gifstable:gifread:frames",
                     "frame 3 asked for, but the file has 2 frame(s)\n"});
    cases.push_back({"odd options", opts(host::make_string("Frames")), "gifstable:gifread:options",
                     "option 'Frames' needs a value\n"});
    cases.push_back({"unknown option", opts(host::make_string("Page"), host::make_scalar(1)),
                     "gifstable:gifread:options",
                     "unknown option 'Page' (the options are Frames, Index and Output)\n"});
    cases.push_back({"frames as the second input, 0", opts(host::make_scalar(0)),
                     "gifstable:gifread:frames", frames_msg});
    cases.push_back({"frames as the second input, a cell", opts(host::make_cell(1, 1)),
                     "gifstable:gifread:frames", frames_msg});
    cases.push_back(
        {"Index as Frames, beyond the file", opts(host::make_string("index"), host::make_scalar(3)),
         "gifstable:gifread:frames", "frame 3 asked for, but the file has 2 frame(s)\n"});
    cases.push_back({"option name not text", opts(host::make_scalar(1), host::make_scalar(1)),
                     "gifstable:gifread:options", "an option name must be a character string\n"});
    cases.push_back({"output", opts(host::make_string("Output"), host::make_string("png")),
                     "gifstable:gifread:output", "Output must be 'auto' or 'rgb'\n"});
    for (auto& c : cases) {
        const Read r = gifread(file.path(), std::move(c.options));
        EXPECT_FALSE(r.r.ok) << c.what;
        EXPECT_EQ(r.r.error_id, c.id) << c.what;
        EXPECT_EQ(r.r.error, c.message) << c.what;
    }
    auto number = host::make_scalar(1);
    const auto r = host::call(mexFunction, 1, {number.get()});
    EXPECT_EQ(r.error_id, "gifstable:gifread:filename");
    EXPECT_EQ(host::call(mexFunction, 1, {}).error_id, "gifstable:gifread:filename");
    auto with_nul = host::make_string(std::string("a\0b.gif", 7));
    EXPECT_EQ(host::call(mexFunction, 1, {with_nul.get()}).error,
              "the file name must not hold a NUL character (char(0))\n");
    // The file's own errors are the opening code's.
    TempFile empty_file(head() + trailer());
    EXPECT_EQ(gifread(empty_file.path()).r.error, "Terminator char found!!\n");
}

// Few frames asked of a long file: the walks stop after the last one asked for,
// so what follows it is not read (damage there gives no warning); 'all' reads
// to the end and warns once.
TEST(Gifread, StopsAfterTheLastFrameAskedFor) {
    std::vector<FrameBytes> frames;
    for (unsigned f = 0; f < 50; ++f)
        frames.push_back(
            {0, 0, 2, 1, {static_cast<uint8_t>(f % 4), static_cast<uint8_t>(f / 4 % 4)}});
    Bytes b = animation(2, 1, frames);
    b.pop_back();                  // the trailer
    b = b + Bytes{0x2C, 0, 0, 1};  // and a file cut inside an image descriptor
    TempFile file(b);
    struct Case {
        const char* what;
        std::vector<host::ArrayPtr> options;
        std::vector<double> x;
        const char* warning;  // "": none
    };
    std::vector<Case> cases;
    cases.push_back({"frame 1 alone", {}, {0, 0}, ""});
    cases.push_back({"frames 40 and 2", frames_option({40, 2}), {3, 1, 1, 0}, ""});
    std::vector<double> every;
    for (const auto& f : frames) every.insert(every.end(), f.pixels.begin(), f.pixels.end());
    cases.push_back(
        {"all", all_frames(), every, "ends inside an image descriptor; 50 image(s) read\n"});
    for (auto& c : cases) {
        testing::internal::CaptureStderr();
        const Read r = gifread(file.path(), std::move(c.options));
        const std::string warnings = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(r.r.ok) << c.what << ": " << r.r.error;
        EXPECT_EQ(r.x, c.x) << c.what;
        if (*c.warning == '\0') {
            EXPECT_EQ(warnings, "") << c.what;
        } else {
            EXPECT_NE(warnings.find(c.warning), std::string::npos) << c.what << ": " << warnings;
            EXPECT_EQ(warnings.find("GIF file"), warnings.rfind("GIF file"))
                << c.what << ": " << warnings;
        }
    }
    testing::internal::CaptureStderr();
    const Read beyond = gifread(file.path(), frames_option({2, 51}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(beyond.r.error, "frame 51 asked for, but the file has 50 frame(s)\n");
}

// Writes bytes over the file at path.
void rewrite(const std::string& path, const Bytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The file is walked twice: for the outputs' sizes, then for the frames. One that
// changes in between so that the outputs no longer fit is refused; one that
// changes where nothing was sized from gives the second walk's frames.
TEST(Gifread, FileChangedBetweenTheWalks) {
    const std::vector<FrameBytes> two = {{0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {2, 1}}};
    const Bytes before = animation(2, 1, two);
    auto with = [&two](std::size_t frames, uint16_t width = 2, int global_colors = 4,
                       int local_colors = 0, uint8_t pixel = 1) {
        std::vector<FrameBytes> f(frames, two[1]);
        for (std::size_t k = 0; k < frames && k < 2; ++k) f[k] = two[k];
        f[0].local_colors = local_colors;
        f[0].pixels[0] = pixel;
        return animation(width, 1, f, 0, global_colors);
    };
    struct Case {
        const char* what;
        Bytes after;
        std::vector<double> frames;  // empty: 'all'
        bool rgb;
        const char* error;  // null: the read of the file as it is after
    };
    const char* changed = "the file changed while it was read\n";
    const std::vector<Case> cases = {
        {"a frame more", with(3), {}, false, changed},
        {"a frame less", with(1), {}, false, changed},
        {"a frame less, frame 2 asked for", with(1), {2}, false, changed},
        {"frames after the last asked for", with(3), {2, 1}, false, nullptr},
        {"another screen width", with(2, 3), {}, false, changed},
        {"another global table size", with(2, 2, 8), {}, false, changed},
        {"a local table for index output", with(2, 2, 4, 4), {}, false, changed},
        {"a local table for true colour", with(2, 2, 4, 4), {}, true, nullptr},
        {"other pixels", with(2, 2, 4, 0, 3), {}, false, nullptr},
        {"no longer a GIF", Bytes{'P', 'N', 'G', 0, 0, 0, 0}, {}, false, "%s: not a GIF file\n"},
    };
    auto options = [](const Case& c) {
        std::vector<host::ArrayPtr> o =
            c.frames.empty() ? all_frames(c.rgb) : frames_option(c.frames);
        if (c.rgb && !c.frames.empty()) {
            o.push_back(host::make_string("Output"));
            o.push_back(host::make_string("rgb"));
        }
        return o;
    };
    const std::size_t arrays = host::live_arrays();
    const std::size_t fds = host::open_descriptors();
    for (const auto& c : cases) {
        TempFile file(before);
        host::at_next_array([&] { rewrite(file.path(), c.after); });
        const Read r = gifread(file.path(), options(c));
        if (c.error != nullptr) {
            std::string want = c.error;
            if (const auto at = want.find("%s"); at != std::string::npos)
                want.replace(at, 2, file.path());
            EXPECT_FALSE(r.r.ok) << c.what;
            EXPECT_EQ(r.r.error, want) << c.what;
            if (c.error == changed) {
                EXPECT_EQ(r.r.error_id, "gifstable:gifread:changed") << c.what;
            }
        } else {
            ASSERT_TRUE(r.r.ok) << c.what << ": " << r.r.error;
            const Read now = gifread(file.path(), options(c));
            EXPECT_EQ(r.dims, now.dims) << c.what;
            EXPECT_EQ(r.x, now.x) << c.what;
            EXPECT_EQ(r.map, now.map) << c.what;
            EXPECT_EQ(r.alpha, now.alpha) << c.what;
        }
    }
    EXPECT_EQ(host::live_arrays(), arrays);
    EXPECT_EQ(host::live_blocks(), 0u);
    EXPECT_EQ(host::open_descriptors(), fds);
}

// Standard input is walked twice from where it stood at the call; one that
// cannot seek is refused before anything is read.
TEST(Gifread, StandardInput) {
    const Bytes gif = animation(2, 1, {{0, 0, 2, 1, {1, 2}}, {1, 0, 1, 1, {3}}});
    TempFile file(Bytes{'a', 'b', 'c'} + gif);
    {
        const int fd = ::open(file.path().c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::lseek(fd, 3, SEEK_SET);
        StdinFrom in(fd);
        ::close(fd);
        const Read r = gifread("<", all_frames());
        ASSERT_TRUE(r.r.ok) << r.r.error;
        EXPECT_EQ(r.x, (std::vector<double>{1, 2, 1, 3}));
    }
    StdinPipe in(gif);
    const Read r = gifread("<");
    EXPECT_EQ(r.r.error_id, "gifstable:gifread:seek");
    EXPECT_EQ(r.r.error, "standard input can be read only from a file, not a pipe or a terminal\n");
}

// The walk's own record of where the trailer is (for appending frames): the
// trailer byte's offset, -1 when the walk ended without one.
TEST(GifWalk, TrailerOffset) {
    const Bytes two = animation(1, 1, {{0, 0, 1, 1, {1}}, {0, 0, 1, 1, {2}}});
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t images;  // the walk stops after this many
        int64_t offset;
    };
    const auto end = static_cast<int64_t>(two.size()) - 1;
    const std::vector<Case> cases = {
        {"at the end", two, SIZE_MAX, end},
        {"bytes after it", two + Bytes{0, 1, 2}, SIZE_MAX, end},
        {"none", Bytes(two.begin(), two.end() - 1), SIZE_MAX, -1},
        {"the walk stopped before it", two, 1, -1},
    };
    for (const auto& c : cases) {
        TempFile file(c.bytes);
        GifStream stream;
        GifDesc* desc = gif_walk(file.path().c_str(), stream, {}, c.images);
        fermgif(&desc);
        EXPECT_EQ(stream.trailer_offset, c.offset) << c.what;
        EXPECT_EQ(stream.frames.size(), std::min<std::size_t>(c.images, 2)) << c.what;
        EXPECT_EQ(stream.file_size, static_cast<int64_t>(c.bytes.size())) << c.what;
    }
}

// Calls that return, fail, or are ended by the host when it cannot make an
// output release their files, memory and matrices.
TEST(Gifread, LeavesNothingBehind) {
    TempFile file(
        animation(40, 30, {{0, 0, 40, 30, Bytes(1200, 1)}, {5, 5, 10, 10, Bytes(100, 2), 3}}));
    const std::size_t arrays = host::live_arrays();
    const std::size_t fds = host::open_descriptors();
    for (int k = 0; k < 100; ++k) {
        gifread(file.path(), all_frames());
        gifread(file.path(), frames_option({3}));
        gifread(file.path(), all_frames(true), 1);
    }
    host::set_allocation_limit(1000);  // X of 2400 bytes cannot be made
    const Read ended = gifread(file.path(), all_frames());
    host::set_allocation_limit(SIZE_MAX);
    EXPECT_FALSE(ended.r.ok);
    EXPECT_EQ(host::live_arrays(), arrays);
    EXPECT_EQ(host::live_blocks(), 0u);
    EXPECT_EQ(host::open_descriptors(), fds);
}

// A name that is not a regular file is refused before anything is read from it.
TEST(Gifread, RefusesNamesThatAreNotFiles) {
    NotFiles names(animation(1, 1, {{0, 0, 1, 1, {1}}}));
    const std::size_t fds = host::open_descriptors();
    for (const auto& n : names.names()) {
        const Read r = gifread(n.path, all_frames());
        EXPECT_EQ(r.r.error_id, "gifstable:gifread:seek") << n.what;
        EXPECT_EQ(r.r.error, n.path +
                                 " is a pipe, a device or a socket, not a file: only files are "
                                 "read (copy it to a file first)\n")
            << n.what;
    }
    EXPECT_EQ(names.waiting(), names.fed());
    EXPECT_EQ(host::open_descriptors(), fds);
}

// Ctrl-C while the file is walked or while its frames are drawn ends the call
// with gifstable:gifread:interrupted, nothing left behind.
TEST(Gifread, Interrupted) {
    struct Case {
        const char* when;
        std::size_t frames;
    };
    for (const Case& c : {Case{"walking", 5000}, Case{"drawing", 3}}) {
        TempFile file(animation(2, 1, std::vector<FrameBytes>(c.frames, {0, 0, 1, 1, {1}})));
        const std::size_t arrays = host::live_arrays();
        const std::size_t fds = host::open_descriptors();
        host::set_interrupt_after(1);
        const Read r = gifread(file.path(), all_frames());
        host::set_interrupt_after(0);
        EXPECT_EQ(r.r.error_id, "gifstable:gifread:interrupted") << c.when << ": " << r.r.error;
        EXPECT_EQ(r.r.error, "interrupted\n") << c.when;
        EXPECT_EQ(host::live_arrays(), arrays) << c.when;
        EXPECT_EQ(host::live_blocks(), 0u) << c.when;
        EXPECT_EQ(host::open_descriptors(), fds) << c.when;
        EXPECT_TRUE(gifread(file.path(), all_frames()).r.ok) << c.when;
    }
}

// Outputs larger than the machine can hold are refused with the documented
// identifier before any is made: a tiny file may ask for terabytes.
TEST(Gifread, RefusesOutputsThatCannotFit) {
    TempFile file(animation(65535, 65535, {{0, 0, 1, 1, {1}}}));
    const std::vector<double> many(1000, 1.0);
    for (const bool rgb : {false, true}) {
        const std::size_t arrays = host::live_arrays();
        auto options = frames_option(many);
        if (rgb) {
            options.push_back(host::make_string("Output"));
            options.push_back(host::make_string("rgb"));
        }
        const Read r = gifread(file.path(), std::move(options));
        EXPECT_EQ(r.r.error_id, "gifstable:gifread:nomemory") << r.r.error;
        EXPECT_EQ(r.r.error, "the frames asked for do not fit in memory\n");
        EXPECT_EQ(host::live_arrays(), arrays);
    }
}

// The canvas keeps its count of unpainted pixels as frames are drawn and
// disposed of, at the cost of the frames' rectangles: never by looking at the
// whole screen again. Against a count of the mask, over random frames (every
// disposal, transparency, frames partly or wholly off the screen).
TEST(GifCanvas, KeepsItsPaintedCountFromTheRectangles) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    const auto next = [&seed](uint32_t n) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        return static_cast<int32_t>(seed % n);
    };
    for (int channels : {1, 3}) {
        GifStream stream;
        stream.screen_width = 23;
        stream.screen_height = 17;
        stream.global_colors = 4;
        for (int f = 0; f < 300; ++f) {
            GifFrame& frame = stream.frames.emplace_back();
            frame.left = next(30);
            frame.top = next(22);
            frame.width = 1 + next(12);
            frame.height = 1 + next(9);
            frame.disposal = next(5);
            frame.transparent = next(3) == 0 ? next(4) : -1;
        }
        GifCanvas canvas(stream, channels);
        std::size_t area = 0;
        for (const GifFrame& frame : stream.frames) {
            std::vector<uint8_t> indices(static_cast<std::size_t>(frame.width) * frame.height);
            for (auto& v : indices) v = static_cast<uint8_t>(next(4));
            canvas.draw(frame, indices.data());
            const auto mask = canvas.painted();
            const auto zeros = static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 0));
            ASSERT_EQ(canvas.unpainted(), zeros) << "after drawing";
            ASSERT_EQ(canvas.all_painted(), zeros == 0);
            canvas.dispose(frame);
            ASSERT_EQ(canvas.unpainted(),
                      static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 0)))
                << "after disposal " << frame.disposal;
            area += indices.size();
        }
        // Drawing, keeping for "restore to previous", disposing: three passes
        // over each rectangle at most.
        EXPECT_LE(canvas.pixels_touched(), 3 * area);
    }

    // 1,600 frames of one pixel on a 4096 x 4096 screen: the work is theirs, not
    // 1,600 times the screen's.
    GifStream big;
    big.screen_width = big.screen_height = 4096;
    big.global_colors = 2;
    for (int f = 0; f < 1600; ++f) {
        GifFrame& frame = big.frames.emplace_back();
        frame.left = f;
        frame.disposal = f % 2 == 0 ? GIF_DISPOSE_BACKGROUND : GIF_DISPOSE_PREVIOUS;
    }
    GifCanvas canvas(big, 1);
    const uint8_t one = 1;
    for (const GifFrame& frame : big.frames) {
        canvas.draw(frame, &one);
        canvas.dispose(frame);
    }
    EXPECT_EQ(canvas.unpainted(), std::size_t{4096} * 4096);
    EXPECT_LE(canvas.pixels_touched(), 3u * 1600);
}

}  // namespace
