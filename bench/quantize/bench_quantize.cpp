// quantize() on a synthetic 4000x3000 photo-like image: smooth gradients and
// waves with noise, generated deterministically. Run with --dump-image=FILE to
// write the image as raw RGB bytes (for the peer baseline script) and exit.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quantize/quantize.h"

namespace {

// Times quantize() on one fixed synthetic image, or writes that image to a file. main() either
// dumps the pixels and exits or hands control to the benchmark library. photo() builds the image
// on first use and keeps it, and poster() derives a copy with fewer colours from it. Each
// registered benchmark gives run() its flags and one of the two images, which is ready before the
// timed loop starts.
constexpr int32_t kWidth = 4000;
constexpr int32_t kHeight = 3000;

std::vector<uint8_t> make_photo() {
    std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t state = 2463534242u;  // xorshift32: the same image on every run
    // Captures state by reference, so every call advances one shared sequence and the order of the
    // calls decides the image. The seed must not be 0, which xorshift maps to itself.
    auto noise = [&state]() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<int>(state % 25) - 12;  // -12..12
    };
    // Clamps before the cast, since converting an out-of-range double is undefined. Red, for one,
    // is bounded only by 40 + 180 + 30 + 12 = 262.
    auto to_byte = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
    for (int32_t y = 0; y < kHeight; ++y) {
        const double fy = static_cast<double>(y) / kHeight;
        for (int32_t x = 0; x < kWidth; ++x) {
            const double fx = static_cast<double>(x) / kWidth;
            const double sky = 0.5 + 0.5 * std::sin(6.0 * fx + 2.0 * fy);
            const double hill = 0.5 + 0.5 * std::cos(9.0 * fy - 3.0 * fx * fx);
            uint8_t* p = &px[(static_cast<size_t>(y) * kWidth + x) * 3];
            p[0] = to_byte(40 + 180 * fy * sky + 30 * hill + noise());
            p[1] = to_byte(60 + 120 * hill + 50 * fx + noise());
            p[2] = to_byte(200 - 150 * fy + 40 * sky * hill + noise());
        }
    }
    return px;
}

const std::vector<uint8_t>& photo() {
    static const std::vector<uint8_t> px = make_photo();
    return px;
}

// The photo posterized to 6 levels a channel: 216 colours at most, so the exact
// shortcut maps it.
const std::vector<uint8_t>& poster() {
    static const std::vector<uint8_t> px = [] {
        std::vector<uint8_t> p = photo();
        // The integer division comes first and gives a level from 0 to 5, which 51 spreads over
        // 0..255: 200 / 43 = 4 becomes 204.
        for (uint8_t& v : p) v = static_cast<uint8_t>(v / 43 * 51);
        return p;
    }();
    return px;
}

void run(benchmark::State& state, int32_t flags, const std::vector<uint8_t>& px = photo()) {
    std::vector<uint8_t> index(static_cast<size_t>(kWidth) * kHeight);
    uint8_t red[256], green[256], blue[256];
    int32_t used = 0;
    for (auto _ : state) {
        if (quantize(px.data(), index.data(), kWidth, kHeight, 256, &used, flags, red, green,
                     blue) != 0)
            state.SkipWithError("quantize failed");
        // With the clobber below, makes the compiler treat the written indices as used, so the
        // work is not optimized away.
        benchmark::DoNotOptimize(index.data());
        benchmark::ClobberMemory();
    }
    state.counters["colours"] = used;
    // An item is one pixel, so the reported rate is pixels per second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight);
}

// Flags 0 tries the exact shortcut first, which gives up within a few pixels.
void BM_MedianCutDithered(benchmark::State& state) { run(state, 0); }
void BM_MedianCutNoDither(benchmark::State& state) { run(state, QUANTIZE_NO_DITHER); }
void BM_AlwaysCutDithered(benchmark::State& state) { run(state, QUANTIZE_ALWAYS_CUT); }

// Same flags as BM_MedianCutDithered; only the image differs.
void BM_ExactShortcut(benchmark::State& state) { run(state, 0, poster()); }

BENCHMARK(BM_MedianCutDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MedianCutNoDither)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AlwaysCutDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactShortcut)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    constexpr const char kDump[] = "--dump-image=";
    for (int i = 1; i < argc; ++i) {
        // sizeof counts the terminating null, so the - 1 compares just the 13-character prefix;
        // the file name starts right after it.
        if (std::strncmp(argv[i], kDump, sizeof kDump - 1) != 0) continue;
        std::FILE* f = std::fopen(argv[i] + sizeof kDump - 1, "wb");
        const auto& px = photo();
        const bool ok = f && std::fwrite(px.data(), 1, px.size(), f) == px.size();
        if (f) std::fclose(f);
        if (!ok) std::fprintf(stderr, "cannot write the image\n");
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
