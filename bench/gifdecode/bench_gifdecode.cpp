// GIF decoding: our reader against giflib's DGifSlurp on the same files, and the
// whole imgload command against decoding plus writing 8 bytes per pixel.
//
//   decode/<image>        opengif + imgload + fermgif (index pixels, display order)
//   giflib/<image>        DGifOpenFileName + DGifSlurp + DGifCloseFile
//   imgload/<image>       the command through our host: decode, the height x width
//                         double matrix (transposing copy) and the colour map
//   decode_write8/<image> decode, then a fresh zeroed array of doubles filled in
//                         pixel order: the floor under imgload
//
// The images are generated at start-up and written with giflib's encoder into a
// temporary folder (read once before timing, so they are in the page cache). The
// corpus's real photograph is added when the corpus is there. Before timing, our
// decode of each file is checked against giflib's.
//
// Rates: the counter "px" is pixels per second.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "gif/gif_read.h"
#include "host/host.h"

// Encodes five generated pictures with giflib in a per-process temporary folder and times four
// ways of getting such a file back as pixels. The order in main matters: a file is written and
// checked before its benchmarks are registered, and the folder is deleted only after they have
// run, because each iteration opens its file again by path. A failed check ends the process before
// anything is timed. The benchmarks share no decoded data, just a path and a pixel count fixed at
// registration, so each one pays for opening, decoding and releasing.
extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace fs = std::filesystem;

namespace {

// Pixels are colour indices, one byte each, row by row from the top. Each must be below 2^bits,
// since write_gif makes a colour table of just that size. The interlaced flag changes the order of
// rows in the file, not in this vector.
struct Picture {
    std::string name;
    int width = 0, height = 0, bits = 8;
    bool interlaced = false;
    std::vector<uint8_t> pixels;  // display order
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_gifdecode: %s\n", what.c_str());
    std::exit(1);
}

// A smooth picture with grain, over 256 levels: mostly short strings, as in a
// photograph reduced to 256 colours.
Picture photo(bool interlaced) {
    Picture p{interlaced ? "interlaced" : "photo", 2048, 1536, 8, interlaced, {}};
    // The fixed seed gives both calls the same grain, so the "photo" and "interlaced" files differ
    // only in row order and their timings can be compared.
    std::mt19937 rng(1);
    std::normal_distribution<double> grain(0.0, 2.5);
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // The waves alone stay within 128 ± 110, that is 18 to 238. The grain has no bound,
            // hence the clamp below: converting a double outside the range of uint8_t is
            // undefined.
            double v = 128 + 70 * std::sin(x / 97.0) * std::cos(y / 131.0) +
                       40 * std::sin((x + 2 * y) / 301.0) + grain(rng);
            p.pixels[std::size_t(y) * p.width + x] =
                static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
    return p;
}

// A screenshot: 8 colours in rectangles and long runs.
Picture flat() {
    Picture p{"flat", 2048, 1536, 3, false, {}};
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            // Blocks of 256 x 192 pixels take indices 0 to 5: at x = 1000, y = 400 the sum is 3 +
            // 2, so 5.
            int v = ((x / 256) + (y / 192)) % 6;
            // Breaks the runs in the first 12 of every 40 rows and the first 220 of every 300
            // columns, where 3 pixels in 11 along a row take index 7. At y = 0, x = 8 gives 56 %
            // 11 = 1 and is set; x = 1 gives 7 and is not.
            if ((y % 40) < 12 && (x % 300) < 220 && ((x * 7 + y * 3) % 11) < 3) v = 7;  // "text"
            p.pixels[std::size_t(y) * p.width + x] = static_cast<uint8_t>(v);
        }
    }
    return p;
}

// Random bytes leave LZW almost no repeated strings to find, the opposite extreme to flat().
Picture noise() {
    Picture p{"noise", 1024, 1024, 8, false, {}};
    std::mt19937 rng(2);
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (auto& v : p.pixels) v = static_cast<uint8_t>(rng());
    return p;
}

// One bit per pixel: an ordered-dither gradient.
Picture bilevel() {
    Picture p{"1bit", 2048, 1536, 1, false, {}};
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    p.pixels.resize(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            const double level = 16.0 * (0.5 + 0.5 * std::sin(x / 203.0 + y / 157.0));
            // The thresholds run from 0.5 to 15.5 while level runs from 0 to 16, so the extremes
            // give solid areas. A level of 8 passes the entries 0 to 7, setting half of each 4 x 4
            // cell.
            p.pixels[std::size_t(y) * p.width + x] = level > bayer[y % 4][x % 4] + 0.5 ? 1 : 0;
        }
    }
    return p;
}

void write_gif(const Picture& p, const std::string& path) {
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    if (gif == nullptr) fail("cannot write " + path);
    ColorMapObject* map = GifMakeMapObject(1 << p.bits, nullptr);
    for (int k = 0; k < map->ColorCount; ++k) {
        // Red wraps modulo 256 (k = 7 gives 259, stored as 3), but green equals k, so no two
        // entries are the same colour.
        map->Colors[k] = GifColorType{static_cast<GifByteType>(k * 37), static_cast<GifByteType>(k),
                                      static_cast<GifByteType>(255 - k)};
    }
    bool ok = EGifPutScreenDesc(gif, p.width, p.height, p.bits, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, p.width, p.height, p.interlaced, nullptr) == GIF_OK;
    // EGifPutLine stores rows in the order it gets them, so interlacing is done here: rows 0, 8,
    // 16... then 4, 12... then 2, 6... then the odd ones. For 1536 rows the passes hold 192, 192,
    // 384 and 768, each row once.
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; ok && pass < (p.interlaced ? 4 : 1); ++pass) {
        const int first = p.interlaced ? start[pass] : 0, incr = p.interlaced ? step[pass] : 1;
        for (int y = first; ok && y < p.height; y += incr) {
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(&p.pixels[std::size_t(y) * p.width]),
                             p.width) == GIF_OK;
        }
    }
    // The close stands left of the && so that it runs even after an earlier failure, and its own
    // failure counts too.
    ok = EGifCloseFile(gif, &err) == GIF_OK && ok;
    GifFreeMapObject(map);
    if (!ok) fail("giflib could not write " + path);
}

std::vector<uint8_t> giflib_pixels(const std::string& path) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
        fail("giflib cannot read " + path);
    // DGifSlurp has already put interlaced rows back in display order. The raster belongs to gif,
    // so it is copied before the close frees it.
    const SavedImage& first = gif->SavedImages[0];
    std::vector<uint8_t> out(
        first.RasterBits,
        first.RasterBits + std::size_t(first.ImageDesc.Width) * first.ImageDesc.Height);
    DGifCloseFile(gif, &err);
    return out;
}

std::vector<uint8_t> our_pixels(const std::string& path) {
    GifDescGuard desc(opengif(path.c_str()));
    imgload(desc.ref());
    // The returned vector is built before desc goes out of scope, so it doesn't depend on the
    // descriptor's lifetime.
    return {desc.get()->pixels, desc.get()->pixels + desc.get()->npixels};
}

void bench_decode(benchmark::State& state, std::string path, int64_t npixels) {
    for (auto _ : state) {
        GifDesc* desc = opengif(path.c_str());
        imgload(&desc);
        benchmark::DoNotOptimize(desc->pixels[0]);
        fermgif(&desc);
    }
    // The library multiplies this count by the iterations and divides by the measured time:
    // 3145728 pixels decoded 100 times in one second report 314572800 per second.
    state.counters["px"] =
        benchmark::Counter(double(npixels), benchmark::Counter::kIsIterationInvariantRate);
}

void bench_giflib(benchmark::State& state, std::string path, int64_t npixels) {
    for (auto _ : state) {
        int err = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
        if (DGifSlurp(gif) != GIF_OK) state.SkipWithError("DGifSlurp failed");
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[0]);
        DGifCloseFile(gif, &err);
    }
    state.counters["px"] =
        benchmark::Counter(double(npixels), benchmark::Counter::kIsIterationInvariantRate);
}

void bench_imgload(benchmark::State& state, std::string path, int64_t npixels) {
    // Made once outside the loop, so building the argument is not timed. The result r is destroyed
    // inside the loop, so its release is.
    auto name = host::make_string(path);
    for (auto _ : state) {
        auto r = host::call(mexFunction, 2, {name.get()});
        if (!r.ok) state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.outputs[0].get());
    }
    state.counters["px"] =
        benchmark::Counter(double(npixels), benchmark::Counter::kIsIterationInvariantRate);
}

void bench_decode_write8(benchmark::State& state, std::string path, int64_t npixels) {
    for (auto _ : state) {
        GifDesc* desc = opengif(path.c_str());
        imgload(&desc);
        // The vector zeroes its elements first, so each double is written twice, here and in the
        // loop below.
        std::vector<double> out(static_cast<std::size_t>(desc->npixels));
        for (std::size_t k = 0; k < out.size(); ++k) out[k] = desc->pixels[k];
        benchmark::DoNotOptimize(out.data());
        fermgif(&desc);
    }
    state.counters["px"] =
        benchmark::Counter(double(npixels), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const fs::path dir =
        fs::temp_directory_path() / ("bench_gifdecode_" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::vector<std::pair<std::string, std::string>> files;  // name, path
    for (const Picture& p : {photo(false), photo(true), flat(), noise(), bilevel()}) {
        const std::string path = (dir / (p.name + ".gif")).string();
        write_gif(p, path);
        // Compares with the generated pixels, which tests writing and reading together. The later
        // comparison with giflib also covers the corpus photograph, which has no generated source.
        if (our_pixels(path) != p.pixels)
            fail("our decode of " + p.name + " differs from the image written");
        files.emplace_back(p.name, path);
    }
    const fs::path real = fs::path(GIF_CORPUS_DIR) / "wuffs" / "harvesters.gif";
    if (fs::exists(real)) files.emplace_back("harvesters", real.string());

    for (const auto& [name, path] : files) {
        const std::vector<uint8_t> ours = our_pixels(path);
        if (ours != giflib_pixels(path)) fail("our decode of " + name + " differs from giflib's");
        const auto n = static_cast<int64_t>(ours.size());
        benchmark::RegisterBenchmark(("decode/" + name).c_str(), bench_decode, path, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("giflib/" + name).c_str(), bench_giflib, path, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("imgload/" + name).c_str(), bench_imgload, path, n)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("decode_write8/" + name).c_str(), bench_decode_write8, path,
                                     n)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(dir);
    return 0;
}
