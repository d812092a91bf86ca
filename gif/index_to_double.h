// The decoded image as the host's matrix: a row-major buffer of one colour-map
// index a byte, transposed into the column-major doubles of a height x width
// matrix (with SSE2 where the machine has it: bytes transposed in 8 x 8 tiles,
// then widened). Large images are converted on several threads (interface/
// threads.h), with the same result. No host API.
#pragma once

#include <cstddef>
#include <cstdint>

// image[i + j * height] = pixels[i * width + j] for every row i and column j.
// Needs no storage it cannot do without: where its small strip buffer cannot be
// had, the plain column copy does the same.
void IndexToDouble(const uint8_t* pixels, std::size_t height, std::size_t width, double* image);
