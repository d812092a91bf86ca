// tailprobe(10, x) through our host for n standard normal values, and the sort on
// its own: in place (level 1) and with a scratch (the levels from 2 on). Peer baseline:
// scipy_tailprobe.py (numpy block means and scipy's quantile fit at each level).
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "host/host.h"
#include "stable/stable_sample.h"

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

namespace {

const std::vector<double>& normal_sample(std::size_t n) {
    static std::map<std::size_t, std::vector<double>> samples;
    auto& x = samples[n];
    if (x.empty()) {
        std::mt19937_64 rng(42);
        std::normal_distribution<double> normal(0, 1);
        x.resize(n);
        for (double& v : x) v = normal(rng);
    }
    return x;
}

void BM_tailprobe10(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    auto x = host::make_double(n, 1, normal_sample(n));
    auto k = host::make_scalar(10);
    for (auto _ : state) {
        auto r = host::call(mexFunction, 2, {k.get(), x.get()});
        if (!r.ok) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.outputs[0].get());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_tailprobe10)
    ->Arg(1000000)
    ->Arg(2000000)
    ->Arg(10000000)
    ->Arg(20000000)
    ->Unit(benchmark::kMillisecond);

void BM_stable_sort(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& x = normal_sample(n);
    std::vector<double> v(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(v.data(), x.data(), n * sizeof(double));
        state.ResumeTiming();
        benchmark::DoNotOptimize(stable_sort(static_cast<int32_t>(n), v.data()));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_stable_sort)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// The out-of-place sort the levels from 2 on use, with a scratch of n doubles.
void BM_stable_sort_scratch(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    const auto& x = normal_sample(n);
    std::vector<double> v(n), scratch(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(v.data(), x.data(), n * sizeof(double));
        state.ResumeTiming();
        benchmark::DoNotOptimize(stable_sort(static_cast<int32_t>(n), v.data(), scratch));
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(n));
}
BENCHMARK(BM_stable_sort_scratch)->Arg(1000000)->Arg(5000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
