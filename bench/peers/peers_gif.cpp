// GIF decoding and LZW encoding, ours against the peers, on the benchmark image set.
//
//   decode/<image>/ours    opengif + imgload + fermgif: file to index pixels in
//                          display order
//   decode/<image>/giflib  DGifOpenFileName + DGifSlurp + DGifCloseFile (index
//                          pixels, de-interlaced by the slurp)
//   decode/<image>/stb     stbi_load: file to RGBA pixels (stb has no index output)
//   encode/<image>/ours    creategif + writegif + fermgif of the index image
//   encode/<image>/giflib  EGifOpenFileName, screen and image descriptors, one
//                          EGifPutLine per row, EGifCloseFile
//
// Files are read from the page cache (each is read once before timing) and written
// to --out. Before registering anything every decoder's output is compared with
// giflib's, and each encoder's file is read back by the other side's decoder.
//
// Usage: peers_gif --images=DIR --out=DIR [--only=NAME] [benchmark flags]
// Pixel counts are in the counter "px", so rates are px / real_time.
#include <benchmark/benchmark.h>

#include <gif_lib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gif/gif_read.h"
#include "gif/gif_write.h"
#include "interface/fresh_memory.h"

#ifdef HAVE_STB_IMAGE
#include <stb/stb_image.h>
#endif

namespace {

const char* const kImages[] = {"photo", "photo_interlaced", "flat", "noise", "bilevel"};

struct IndexImage {
    std::string name;
    std::string path;      // the GIF of the set
    std::string ours_out;  // where the encoders write
    std::string peer_out;
    bool decode_ok = false;  // outputs checked against giflib's
    bool encode_ok = false;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // row-major indices, display order
    int ncolors = 0;              // entries of the colour map used (a power of two)
    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "peers_gif: %s\n", what.c_str());
    std::exit(1);
}

// giflib's reading, used as the reference of the comparisons too.
bool giflib_read(const std::string& path, IndexImage& out) {
    int err = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
    if (gif == nullptr) return false;
    bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount >= 1;
    if (ok) {
        const SavedImage& image = gif->SavedImages[0];
        const ColorMapObject* map =
            image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        out.width = image.ImageDesc.Width;
        out.height = image.ImageDesc.Height;
        out.pixels.assign(image.RasterBits,
                          image.RasterBits + static_cast<size_t>(out.width) * out.height);
        out.ncolors = map ? map->ColorCount : 0;
        for (int k = 0; k < out.ncolors && k < 256; ++k) {
            out.red[k] = map->Colors[k].Red;
            out.green[k] = map->Colors[k].Green;
            out.blue[k] = map->Colors[k].Blue;
        }
    }
    DGifCloseFile(gif, &err);
    return ok;
}

std::vector<uint8_t> ours_read(const std::string& path, int& width, int& height) {
    GifDesc* desc = opengif(path.c_str());
    imgload(&desc);
    width = desc->width;
    height = desc->height;
    std::vector<uint8_t> pixels(desc->pixels, desc->pixels + desc->npixels);
    fermgif(&desc);
    return pixels;
}

void ours_write(const IndexImage& im, const std::string& path, uint8_t* buffer) {
    GifDesc* desc = creategif(path.c_str(), buffer, im.width, im.height, GIF_MODE_INDEX, 0,
                              im.ncolors, -1, nullptr, im.red, im.green, im.blue);
    writegif(&desc);
    fermgif(&desc);
}

bool giflib_write(const IndexImage& im, const std::string& path) {
    std::vector<GifColorType> colors(static_cast<size_t>(im.ncolors));
    for (int k = 0; k < im.ncolors; ++k) colors[k] = {im.red[k], im.green[k], im.blue[k]};
    ColorMapObject* map = GifMakeMapObject(im.ncolors, colors.data());
    int err = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &err);
    bool ok = map != nullptr && gif != nullptr;
    ok = ok && EGifPutScreenDesc(gif, im.width, im.height, map->BitsPerPixel, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, im.width, im.height, false, nullptr) == GIF_OK;
    // EGifPutLine does not write through its line; the cast only meets its signature.
    auto* row = const_cast<uint8_t*>(im.pixels.data());
    for (int y = 0; ok && y < im.height; ++y, row += im.width)
        ok = EGifPutLine(gif, row, im.width) == GIF_OK;
    if (gif != nullptr && EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    GifFreeMapObject(map);
    return ok;
}

void read_whole(const std::string& path) {  // into the page cache
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) fail("cannot open " + path);
    char buffer[1 << 16];
    while (std::fread(buffer, 1, sizeof buffer, f) == sizeof buffer) {
    }
    std::fclose(f);
}

// A benchmark of a wrong result is worth nothing: an image whose output differs
// is reported and its benchmarks of that kind are left out.
bool warn(const std::string& what) {
    std::fprintf(stderr, "peers_gif: %s: not benchmarked\n", what.c_str());
    return false;
}

bool check_decode(const IndexImage& im) {
    int w = 0, h = 0;
    if (ours_read(im.path, w, h) != im.pixels || w != im.width || h != im.height)
        return warn("our decode of " + im.name + " differs from giflib's");
#ifdef HAVE_STB_IMAGE
    int sw = 0, sh = 0, channels = 0;
    uint8_t* rgba = stbi_load(im.path.c_str(), &sw, &sh, &channels, 4);
    if (rgba == nullptr || sw != im.width || sh != im.height)
        return warn("stb cannot read " + im.name);
    bool same = true;
    for (size_t i = 0; same && i < im.pixels.size(); ++i) {
        const uint8_t k = im.pixels[i];
        same = rgba[4 * i] == im.red[k] && rgba[4 * i + 1] == im.green[k] &&
               rgba[4 * i + 2] == im.blue[k];
    }
    stbi_image_free(rgba);
    if (!same) return warn("stb's decode of " + im.name + " differs from giflib's");
#endif
    return true;
}

bool check_encode(const IndexImage& im) {
    auto* buffer = static_cast<uint8_t*>(std::malloc(im.pixels.size()));
    if (buffer == nullptr) fail("out of memory");
    std::memcpy(buffer, im.pixels.data(), im.pixels.size());
    ours_write(im, im.ours_out, buffer);
    IndexImage back;
    if (!giflib_read(im.ours_out, back) || back.pixels != im.pixels)
        return warn("giflib does not read our encoding of " + im.name + " back");
    if (!giflib_write(im, im.peer_out)) return warn("giflib cannot write " + im.name);
    int w = 0, h = 0;
    if (ours_read(im.peer_out, w, h) != im.pixels)
        return warn("we do not read giflib's " + im.name);
    return true;
}

void finish(benchmark::State& state, const IndexImage& im) {
    state.counters["px"] = static_cast<double>(im.pixels.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(im.pixels.size()));
}

void decode_ours(benchmark::State& state, const IndexImage* im) {
    for (auto _ : state) {
        GifDesc* desc = opengif(im->path.c_str());
        imgload(&desc);
        benchmark::DoNotOptimize(desc->pixels);
        benchmark::ClobberMemory();
        fermgif(&desc);
    }
    finish(state, *im);
}

// The floor of any reader that returns the image as doubles: writing 8 bytes per
// pixel, on one thread, into fresh memory advised for huge pages before its first
// write (as a plain C program would), then freeing it.
void fresh_write(benchmark::State& state, const IndexImage* im) {
    const std::size_t n = im->pixels.size();
    for (auto _ : state) {
        auto* out = static_cast<double*>(::operator new(n * sizeof(double)));
        AdviseHugePages(out, n * sizeof(double));
        for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<double>(k & 255);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
        ::operator delete(out);
    }
    finish(state, *im);
}

void decode_giflib(benchmark::State& state, const IndexImage* im) {
    for (auto _ : state) {
        int err = 0;
        GifFileType* gif = DGifOpenFileName(im->path.c_str(), &err);
        if (gif == nullptr || DGifSlurp(gif) != GIF_OK) state.SkipWithError("giflib failed");
        if (gif != nullptr) {
            benchmark::DoNotOptimize(gif->SavedImages);
            benchmark::ClobberMemory();
            DGifCloseFile(gif, &err);
        }
    }
    finish(state, *im);
}

#ifdef HAVE_STB_IMAGE
void decode_stb(benchmark::State& state, const IndexImage* im) {
    for (auto _ : state) {
        int w = 0, h = 0, channels = 0;
        uint8_t* rgba = stbi_load(im->path.c_str(), &w, &h, &channels, 0);
        if (rgba == nullptr) state.SkipWithError("stb failed");
        benchmark::DoNotOptimize(rgba);
        benchmark::ClobberMemory();
        stbi_image_free(rgba);
    }
    finish(state, *im);
}
#endif

void encode_ours(benchmark::State& state, const IndexImage* im) {
    for (auto _ : state) {
        // creategif takes the buffer over, so each round gets a fresh copy (untimed).
        state.PauseTiming();
        auto* buffer = static_cast<uint8_t*>(std::malloc(im->pixels.size()));
        if (buffer == nullptr) fail("out of memory");
        std::memcpy(buffer, im->pixels.data(), im->pixels.size());
        state.ResumeTiming();
        ours_write(*im, im->ours_out, buffer);
    }
    finish(state, *im);
}

void encode_giflib(benchmark::State& state, const IndexImage* im) {
    for (auto _ : state) {
        if (!giflib_write(*im, im->peer_out)) state.SkipWithError("giflib failed");
    }
    finish(state, *im);
}

std::string take_flag(int& argc, char** argv, const char* flag) {
    const size_t n = std::strlen(flag);
    std::string value;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, n) != 0) continue;
        value = argv[i] + n;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string images = take_flag(argc, argv, "--images=");
    const std::string out = take_flag(argc, argv, "--out=");
    const std::string only = take_flag(argc, argv, "--only=");
    if (images.empty() || out.empty())
        fail("usage: peers_gif --images=DIR --out=DIR [--only=NAME]");

    static std::vector<IndexImage> set;  // benchmarks hold pointers: reserve first
    set.reserve(std::size(kImages));
    for (const char* name : kImages) {
        if (!only.empty() && only != name) continue;
        IndexImage& im = set.emplace_back();
        im.name = name;
        im.path = images + "/" + name + ".gif";
        im.ours_out = out + "/ours_" + name + ".gif";
        im.peer_out = out + "/giflib_" + name + ".gif";
        read_whole(im.path);
        if (!giflib_read(im.path, im)) fail("giflib cannot read " + im.path);
        im.decode_ok = check_decode(im);
        im.encode_ok = check_encode(im);
    }

    for (const IndexImage& im : set) {
        const std::string d = "decode/" + im.name + "/", e = "encode/" + im.name + "/";
        auto add = [&im](const std::string& name,
                         void (*fn)(benchmark::State&, const IndexImage*)) {
            benchmark::RegisterBenchmark(name.c_str(), fn, &im)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        if (im.decode_ok) {
            add(d + "ours", decode_ours);
            add("freshwrite/" + im.name + "/ours", fresh_write);
            add(d + "giflib", decode_giflib);
#ifdef HAVE_STB_IMAGE
            add(d + "stb", decode_stb);
#endif
        }
        if (im.encode_ok) {
            add(e + "ours", encode_ours);
            add(e + "giflib", encode_giflib);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
