// The vertex formats of the sprite draws.
#pragma once

// 44 bytes: position in model space, texture coordinates in texels, 8 bytes
// no attribute reads, colour components in 0..255.
struct SpriteVertex {
    float x, y, z;
    float u, v;
    float unused[2];
    float r, g, b, a;
};
static_assert(sizeof(SpriteVertex) == 44, "the draw's stride");

// 28 bytes: a SpriteVertex without the colour (drawn without the colour
// attribute).
struct SpriteVertexNoColor {
    float x, y, z;
    float u, v;
    float unused[2];
};
static_assert(sizeof(SpriteVertexNoColor) == 28, "the draw's stride");
