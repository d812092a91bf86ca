// Writing a 4000 x 3000 index image (8, 3 or 1 bits deep) to a file: creategif + writegif + fermgif
// against giflib (EGifPutLine row by row) on the same pixels and colour table.
// On a shared machine the figures drift with its load: compare the two writers
// from one run with --benchmark_enable_random_interleaving=true and repetitions.
#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gif/gif_write.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

struct Image {
    std::vector<uint8_t> pixels;
    int depth;  // table of 2^depth colours
};

// Smooth shading with a little grain, as a quantized photograph gives.
Image photo_like() {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> grain(-3, 3);
    Image im{std::vector<uint8_t>(static_cast<std::size_t>(kWidth) * kHeight), 8};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const double v = 128 + 90 * std::sin(x / 310.0) * std::cos(y / 170.0) +
                             30 * std::sin((x + y) / 55.0);
            im.pixels[static_cast<std::size_t>(y) * kWidth + x] =
                static_cast<uint8_t>(std::clamp(static_cast<int>(v) + grain(rng), 0, 255));
        }
    }
    return im;
}

// Eight colours in runs of 50 to 500 pixels.
Image flat_runs() {
    std::mt19937 rng(2);
    Image im{{}, 3};
    im.pixels.reserve(static_cast<std::size_t>(kWidth) * kHeight);
    while (im.pixels.size() < static_cast<std::size_t>(kWidth) * kHeight) {
        const auto v = static_cast<uint8_t>(rng() & 7);
        for (unsigned n = 50 + rng() % 451; n > 0 && im.pixels.size() < im.pixels.capacity(); --n) {
            im.pixels.push_back(v);
        }
    }
    return im;
}

Image noise() {
    std::mt19937 rng(3);
    Image im{std::vector<uint8_t>(static_cast<std::size_t>(kWidth) * kHeight), 8};
    for (auto& p : im.pixels) p = static_cast<uint8_t>(rng() & 0xFF);
    return im;
}

// One bit: a diagonal and radial grey gradient reduced by Floyd-Steinberg error
// diffusion, as a scanned or dithered page gives. Strings are long and mixed.
Image bilevel() {
    Image im{std::vector<uint8_t>(static_cast<std::size_t>(kWidth) * kHeight), 1};
    std::vector<float> cur(kWidth + 2), next(kWidth + 2);
    auto grey = [](int x, int y) {
        return 0.5f * (x + y) / kWidth +
               0.25f * std::cos(std::hypot(x - kWidth / 2.0f, y - kHeight / 3.0f) / 300.0f);
    };
    for (int x = 0; x < kWidth; ++x) cur[x + 1] = grey(x, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) next[x + 1] = y + 1 < kHeight ? grey(x, y + 1) : 0;
        for (int x = 0; x < kWidth; ++x) {
            const float v = cur[x + 1];
            const uint8_t bit = v >= 0.5f ? 1 : 0;
            im.pixels[static_cast<std::size_t>(y) * kWidth + x] = bit;
            const float e = v - bit;
            cur[x + 2] += e * 7 / 16;
            next[x] += e * 3 / 16;
            next[x + 1] += e * 5 / 16;
            next[x + 2] += e * 1 / 16;
        }
        std::swap(cur, next);
    }
    return im;
}

const Image& image(int which) {
    static const Image images[4] = {photo_like(), flat_runs(), noise(), bilevel()};
    return images[which];
}

const char* const kNames[4] = {"photo", "flat", "noise", "bilevel"};

std::string out_path() {
    return (std::filesystem::temp_directory_path() /
            ("bench_gifencode_" + std::to_string(::getpid()) + ".gif"))
        .string();
}

void set_counters(benchmark::State& state, const std::string& path) {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    state.SetLabel(kNames[state.range(0)]);
    std::filesystem::remove(path);
}

void BM_creategif(benchmark::State& state) {
    const Image& im = image(static_cast<int>(state.range(0)));
    std::vector<uint8_t> red(256), green(256), blue(256);
    for (int k = 0; k < 256; ++k) red[k] = green[k] = blue[k] = static_cast<uint8_t>(k);
    const std::string path = out_path();
    for (auto _ : state) {
        // The writer takes a malloc'd buffer; making it is the caller's work.
        // The file of the previous round is removed untimed: truncating its pages
        // is file-system work, the same for any writer.
        state.PauseTiming();
        std::filesystem::remove(path);
        auto* buffer = static_cast<uint8_t*>(std::malloc(im.pixels.size()));
        std::memcpy(buffer, im.pixels.data(), im.pixels.size());
        state.ResumeTiming();
        GifDesc* d = creategif(path.c_str(), buffer, kWidth, kHeight, GIF_MODE_INDEX, 1,
                               1 << im.depth, -1, nullptr, red.data(), green.data(), blue.data());
        writegif(&d);
        fermgif(&d);
    }
    set_counters(state, path);
}

void BM_giflib(benchmark::State& state) {
    const Image& im = image(static_cast<int>(state.range(0)));
    const int ncolors = 1 << im.depth;
    std::vector<GifColorType> colors(static_cast<std::size_t>(ncolors));
    for (int k = 0; k < ncolors; ++k) {
        colors[k].Red = colors[k].Green = colors[k].Blue = static_cast<GifByteType>(k);
    }
    const std::string path = out_path();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(path);
        state.ResumeTiming();
        int err = 0;
        GifFileType* g = EGifOpenFileName(path.c_str(), false, &err);
        ColorMapObject* map = GifMakeMapObject(ncolors, colors.data());
        bool ok = g != nullptr && map != nullptr &&
                  EGifPutScreenDesc(g, kWidth, kHeight, 8, 0, map) == GIF_OK &&
                  EGifPutImageDesc(g, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
        for (int y = 0; ok && y < kHeight; ++y) {
            ok = EGifPutLine(g,
                             const_cast<GifPixelType*>(im.pixels.data()) +
                                 static_cast<std::size_t>(y) * kWidth,
                             kWidth) == GIF_OK;
        }
        GifFreeMapObject(map);
        if (g != nullptr) EGifCloseFile(g, &err);
        if (!ok) state.SkipWithError("giflib failed");
    }
    set_counters(state, path);
}

}  // namespace

BENCHMARK(BM_creategif)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_giflib)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
