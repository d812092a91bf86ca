// Working arrays from std::malloc, released with std::free however their owner
// ends: the one allocate/free pair of the codec and the gateways. No host API.
// Allocation never throws: a failure gives an empty buffer for the caller to
// check (every size here can come from the input).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

struct FreeDeleter {
    void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using MallocBuffer = std::unique_ptr<T[], FreeDeleter>;

// n elements of T, zero-filled when zeroed; empty when they cannot be had.
template <typename T>
MallocBuffer<T> MallocArray(std::size_t n, bool zeroed) {
    return MallocBuffer<T>(
        static_cast<T*>(zeroed ? std::calloc(n, sizeof(T)) : std::malloc(n * sizeof(T))));
}
