/*
 * Fills a mesh grid's vertex colours from four corner colours. Each edge column ramps between its
 * two corners, and each row then ramps between the two column values at its ends. Equal corners
 * skip the ramps entirely.
 */
#include "ogl/CornerColors.h"

namespace {

// Entries 1 .. count - 2, every stride-th value, from the first and the last.
void fillColorRamp(std::uint32_t* values, int count, int stride)
{
    if (count <= 2)
        return;
    const std::uint32_t first = values[0];
    const std::uint32_t last = values[(count - 1) * stride];
    // Example: count 3 sets only entry 1, with weight 1 * 256 / 2 = 128, the midpoint of the two
    // ends.
    for (int i = 1; i < count - 1; ++i)
        values[i * stride] = first == last ? first : blendColor(first, last, i * 256 / (count - 1));
}

} // namespace

std::uint32_t blendColor(std::uint32_t a, std::uint32_t b, int w)
{
    if (a == b)
        return a;
    const std::uint32_t wa = static_cast<std::uint32_t>(256 - w);
    const std::uint32_t wb = static_cast<std::uint32_t>(w);
    // The 0x00FF00FF mask blends two bytes at once, each in its own 16-bit lane. Example: with w =
    // 128, a byte 0xFF blended with 0x00 gives (255 * 128) >> 8 = 127.
    const std::uint32_t even = (((a & 0x00FF00FFu) * wa + (b & 0x00FF00FFu) * wb) >> 8) & 0x00FF00FFu;
    const std::uint32_t odd = ((((a >> 8) & 0x00FF00FFu) * wa + ((b >> 8) & 0x00FF00FFu) * wb) >> 8) & 0x00FF00FFu;
    return even | (odd << 8);
}

void expandCornerColors(const std::uint32_t corners[4], ColorList& out, int tw, int th)
{
    const int w = tw + 1;
    const int h = th + 1;
    const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    if (corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3]) {
        out.assign(n, corners[0]);
        return;
    }
    // The corners and both edge columns are set before the rows, because each row ramp reads its
    // two ends from those columns.
    out.assign(n, 0u);
    std::uint32_t* v = out.data();
    v[0] = corners[0];
    v[w - 1] = corners[1];
    v[(h - 1) * w] = corners[2];
    v[w * h - 1] = corners[3];
    fillColorRamp(v, h, w);
    fillColorRamp(v + (w - 1), h, w);
    for (int j = 0; j < h; ++j)
        fillColorRamp(v + j * w, w, 1);
}
