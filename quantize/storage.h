// The quantizer's one way to get working storage (its boxes, its histogram, its
// error rows): zero-filled blocks, null when they cannot be had. A unit of its
// own so that tests can link a substitute that fails on demand; the quantizer
// itself carries no test hook in this path.
#pragma once

#include <cstddef>

// A zero-filled block of `bytes` bytes (bytes >= 1), or null.
void* quantize_storage(std::size_t bytes) noexcept;
// Releases a block from quantize_storage (null is allowed).
void quantize_storage_free(void* block) noexcept;
