/*
 * Wraps calloc and free; a zero-byte request yields null without allocating.
 */
#include "quantize/storage.h"

#include <cstdlib>

void* quantize_storage(std::size_t bytes) noexcept {
    return bytes == 0 ? nullptr : std::calloc(1, bytes);
}

void quantize_storage_free(void* block) noexcept { std::free(block); }
