// Vertex colours of a mesh grid from its four corners, worked by hand.
#include <gtest/gtest.h>

#include <vector>

#include "ogl/CornerColors.h"

namespace {

std::vector<std::uint32_t> Expand(const std::uint32_t (&corners)[4], int tw, int th)
{
    ColorList out;
    expandCornerColors(corners, out, tw, th);
    return std::vector<std::uint32_t>(out.begin(), out.end());
}

TEST(CornerColors, RampsDownTheSidesThenAlongTheRows)
{
    const std::uint32_t corners[4] = {0x000000FFu, 0xFF0000FFu, 0x00FF00FFu, 0x0000FF00u};
    // One cell: exactly the four corners.
    EXPECT_EQ(Expand(corners, 1, 1), (std::vector<std::uint32_t>{corners[0], corners[1], corners[2], corners[3]}));
    // Two cells wide: the middle column is each row's half-way blend,
    // (a (256 - 128) + b 128) >> 8 per byte.
    EXPECT_EQ(Expand(corners, 2, 1), (std::vector<std::uint32_t>{0x000000FFu, 0x7F0000FFu, 0xFF0000FFu,
                                                                 0x00FF00FFu, 0x007F7F7Fu, 0x0000FF00u}));
    // Two cells high, one wide: the sides ramp first (w = 128).
    EXPECT_EQ(Expand(corners, 1, 2), (std::vector<std::uint32_t>{0x000000FFu, 0xFF0000FFu, 0x007F00FFu,
                                                                 0x7F007F7Fu, 0x00FF00FFu, 0x0000FF00u}));
    // Four equal corners: copies, whatever the grid.
    const std::uint32_t grey[4] = {0x808080FFu, 0x808080FFu, 0x808080FFu, 0x808080FFu};
    EXPECT_EQ(Expand(grey, 3, 2), std::vector<std::uint32_t>(12, 0x808080FFu));
    // Thirds: w = 85 and 170.
    EXPECT_EQ(blendColor(0x00000000u, 0xFF000000u, 1 * 256 / 3), 0x54000000u);
    EXPECT_EQ(blendColor(0x00000000u, 0xFF000000u, 2 * 256 / 3), 0xA9000000u);
}

}  // namespace
