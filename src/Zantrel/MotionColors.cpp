/*
 * Colour arithmetic behind draw records: an alpha scaled by an opacity, two colours multiplied
 * with a one-entry cache the caller keeps, and a grid filled from four corner colours through
 * fillColorRamp. expandCornerColors sets the corners, ramps the left and right columns first, then
 * ramps each row between those column ends.
 */
#include "Zantrel/MotionColors.h"

#include "Zantrel/MMotionPlayer.h"
#include "Zantrel/MotionTweens.h"

std::uint32_t mulColorAlpha(std::uint32_t c, std::uint32_t opacity)
{
    if (opacity == 255)
        return c;
    // Example: alpha 0x80 at opacity 128 gives 128 * 128 / 255 = 64, and the colour bytes are
    // kept.
    const std::uint32_t alpha = (c & 0xFFu) * opacity / 255u;
    return (c & 0xFFFFFF00u) | (alpha & 0xFFu);
}

std::uint32_t combineColor(std::uint32_t a, std::uint32_t b, std::uint32_t* lastA, std::uint32_t* lastB,
                           std::uint32_t* lastResult)
{
    if (b == NEUTRAL_COLOR)
        return a;
    if (a == NEUTRAL_COLOR)
        return b;
    if ((a == *lastA && b == *lastB) || (a == *lastB && b == *lastA))
        return *lastResult;
    std::uint32_t result = 0;
    for (int shift = 24; shift >= 8; shift -= 8) {
        // Shifting by 7 treats 0x80 as 1.0, so 0x80 * 0x80 >> 7 stays 0x80, while 0xFF * 0xFF >> 7
        // = 508 is clamped to 255.
        std::uint32_t channel = (((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu)) >> 7;
        if (channel > 255u)
            channel = 255u;
        result |= channel << shift;
    }
    // Alpha takes 0xFF as 1.0, so its product divided by 255 is at most 255 and needs no clamp.
    result |= ((a & 0xFFu) * (b & 0xFFu)) / 255u;
    *lastA = a;
    *lastB = b;
    *lastResult = result;
    return result;
}

void expandCornerColors(const std::uint32_t corners[4], std::uint32_t* out, std::size_t tw, std::size_t th)
{
    const std::size_t w = tw + 1;
    const std::size_t h = th + 1;
    if (corners[0] == corners[1] && corners[0] == corners[2] && corners[0] == corners[3]) {
        for (std::size_t i = 0; i < w * h; ++i)
            out[i] = corners[0];
        return;
    }
    for (std::size_t i = 0; i < w * h; ++i)
        out[i] = 0;
    out[0] = corners[0];
    out[w - 1] = corners[1];
    out[(h - 1) * w] = corners[2];
    out[w * h - 1] = corners[3];
    fillColorRamp(out, h, w);
    fillColorRamp(out + w - 1, h, w);
    for (std::size_t row = 0; row < h; ++row)
        fillColorRamp(out + row * w, w, 1);
}
