// Our quantizer on the photo of the benchmark set (photo.ppm, the true-colour
// source of photo.gif), the C++ side of the comparison with Pillow's median cut
// (py_peers.py quantize). Always by median cut, as gifwrite's 'Method',
// 'mediancut' asks, so that the exact shortcut never enters the figure:
//
//   quantize/dither/ours     256 colours, error diffusion
//   quantize/nodither/ours   256 colours, every pixel mapped to its box's colour
//
// Usage: peers_quantize --image=photo.ppm [benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "quantize/quantize.h"

namespace {

struct Rgb {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "peers_quantize: %s\n", what);
    std::exit(1);
}

// Binary PPM with a maximum of 255 and no comments, as make_images.py writes it.
Rgb read_ppm(const char* path) {
    Rgb im;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) fail("cannot open the image");
    int maxval = 0;
    if (std::fscanf(f, "P6 %d %d %d", &im.width, &im.height, &maxval) != 3 || maxval != 255 ||
        std::fgetc(f) == EOF || im.width <= 0 || im.height <= 0 || im.width > 65535 ||
        im.height > 65535)
        fail("not a PPM image of bytes");
    im.pixels.resize(static_cast<size_t>(im.width) * im.height * 3);
    if (std::fread(im.pixels.data(), 1, im.pixels.size(), f) != im.pixels.size())
        fail("short image");
    std::fclose(f);
    return im;
}

void run(benchmark::State& state, const Rgb* im, int32_t flags) {
    std::vector<uint8_t> index(static_cast<size_t>(im->width) * im->height);
    uint8_t red[256], green[256], blue[256];
    int32_t used = 0;
    for (auto _ : state) {
        if (quantize(im->pixels.data(), index.data(), im->width, im->height, 256, &used, flags, red,
                     green, blue) != 0)
            state.SkipWithError("quantize failed");
        benchmark::DoNotOptimize(index.data());
        benchmark::ClobberMemory();
    }
    state.counters["colours"] = used;
    state.counters["px"] = static_cast<double>(index.size());
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char kFlag[] = "--image=";
    std::string path;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
        path = argv[i] + sizeof kFlag - 1;
        for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
        --argc;
        --i;
    }
    if (path.empty()) fail("usage: peers_quantize --image=photo.ppm [benchmark flags]");
    static const Rgb image = read_ppm(path.c_str());

    benchmark::RegisterBenchmark("quantize/dither/ours", run, &image, QUANTIZE_ALWAYS_CUT)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("quantize/nodither/ours", run, &image,
                                 QUANTIZE_ALWAYS_CUT | QUANTIZE_NO_DITHER)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
