// Link-time substitute for the quantizer's storage unit (quantize/storage.cpp):
// the same blocks, and quantize_internal::fail_allocation to make one of them
// fail. Linked ahead of the quantize library by the tests and the fuzz target
// that use it, so the library's own storage object is never pulled in.
#include <cstdint>
#include <cstdlib>

#include "quantize/quantize_internal.h"
#include "quantize/storage.h"

namespace {
int32_t fail_countdown = -1;  // allocations to let through before one fails; -1: none
}

void* quantize_storage(std::size_t bytes) noexcept {
    if (fail_countdown >= 0 && fail_countdown-- == 0) return nullptr;
    return bytes == 0 ? nullptr : std::calloc(1, bytes);
}

void quantize_storage_free(void* block) noexcept { std::free(block); }

namespace quantize_internal {
void fail_allocation(int32_t n) { fail_countdown = n; }
}  // namespace quantize_internal
