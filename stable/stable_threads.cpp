#include "stable/stable_threads.h"

#include "stable/stable_density.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <system_error>
#include <new>
#include <thread>
#include <vector>

void stable_parallel_for(int32_t count, int32_t min_chunk, const std::function<void(int32_t)>& body) {
    if (count <= 0) return;
    const int32_t chunk = std::max<int32_t>(1, min_chunk);
    const int32_t chunks = (count - 1) / chunk + 1;
    const int32_t threads = std::min<int32_t>(stable_thread_count(), chunks);
    // Chunks are handed out in order from one counter; which thread runs a chunk
    // does not change what it computes.
    std::atomic<int32_t> next{0};
    auto work = [&] {
        for (;;) {
            const int32_t c = next.fetch_add(1, std::memory_order_relaxed);
            if (c >= chunks) return;
            const int32_t lo = c * chunk;
            const int32_t hi = std::min(count, lo + chunk);
            for (int32_t i = lo; i < hi; ++i) body(i);
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(static_cast<std::size_t>(threads - 1));
        for (int32_t t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (const std::system_error&) {  // fewer threads: the rest runs here
    } catch (const std::bad_alloc&) {
    }
    work();
    for (auto& t : pool) t.join();
}
