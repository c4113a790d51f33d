// Colour arithmetic of draw records. Colours are 0xRRGGBBAA; for red, green
// and blue 0x80 stands for 1.0, so NEUTRAL_COLOR leaves a colour unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

// The alpha byte scaled by opacity / 255 (integer); c itself at 255.
std::uint32_t mulColorAlpha(std::uint32_t c, std::uint32_t opacity);

// a times b, channel by channel. The last pair and result are kept in the
// three cache words: the same pair again, in either order, returns the
// cached result.
std::uint32_t combineColor(std::uint32_t a, std::uint32_t b, std::uint32_t* lastA, std::uint32_t* lastB,
                           std::uint32_t* lastResult);

// The colours of a (tw + 1) x (th + 1) grid, row by row, ramped between the
// four corner colours (top left, top right, bottom left, bottom right).
// out must hold (tw + 1) * (th + 1) values.
void expandCornerColors(const std::uint32_t corners[4], std::uint32_t* out, std::size_t tw, std::size_t th);
