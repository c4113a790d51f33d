// The colours of a mesh grid's vertices from its four corner colours
// (0xRRGGBBAA): ramps down the first and last columns, then along every row.
#pragma once

#include <boost/container/vector.hpp>
#include <cstdint>

#include "foundation/VectorAllocator.h"

typedef boost::container::vector<std::uint32_t, VectorAllocator<std::uint32_t>> ColorList;

// The byte-pair blend of two colours with weight w / 256 of b (a when equal).
std::uint32_t blendColor(std::uint32_t a, std::uint32_t b, int w);

// out := (tw + 1) x (th + 1) colours, row by row; corners in the order top
// left, top right, bottom left, bottom right. tw and th are at least 1.
void expandCornerColors(const std::uint32_t corners[4], ColorList& out, int tw, int th);
