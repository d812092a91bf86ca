// Splitting one call's work over threads: a parallel loop whose results do not
// depend on how the work was split. The thread count is the density unit's
// stable_thread_count (OMP_NUM_THREADS, else the cores, at most 16).
#pragma once

#include <cstdint>
#include <functional>

// Runs body(i) once for every i in [0, count), on up to stable_thread_count()
// threads (the calling thread among them), each thread taking whole chunks of at
// least min_chunk consecutive indices; returns once all have run and every
// thread is joined. A thread that cannot be started leaves its share to the
// calling thread. body must not throw and must not call the host; results are
// the same as one thread's when each i writes only its own outputs.
void stable_parallel_for(int32_t count, int32_t min_chunk, const std::function<void(int32_t)>& body);
