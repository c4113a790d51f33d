// The words a draw record carries from the motion player to the back end:
// blend modes (the "bm" of a keyframe), draw flags and filter types. Plain
// int constants, so that flags and modes combine without enum warnings.
#pragma once

inline constexpr int BLEND_MODE_MASK = 0xff0f;
inline constexpr int BLEND_GROUP_MASK = 0xf00;
inline constexpr int BLEND_GROUP_BUFFER = 0x100;
// Keyframe colours stored at half intensity: the back end doubles them.
inline constexpr int BLEND_FLAG_DOUBLE_COLOR = 0x10;

// The normal group: one fixed GL blend each.
inline constexpr int BLEND_MODE_NORMAL = 0x000;
inline constexpr int BLEND_MODE_ADD = 0x001;
inline constexpr int BLEND_MODE_SUBTRACT = 0x002;
inline constexpr int BLEND_MODE_MULTIPLY = 0x003;
inline constexpr int BLEND_MODE_SCREEN = 0x004;
inline constexpr int BLEND_MODE_INVERSE_SUBTRACT = 0x005;
inline constexpr int BLEND_MODE_HIDDEN = 0x006;
inline constexpr int BLEND_MODE_EMBED = 0x007;

// The blend-buffer group: the screen under the draw is captured and mixed in
// the program.
inline constexpr int BLEND_MODE_LINEAR_DODGE = 0x100;
inline constexpr int BLEND_MODE_LINEAR_BURN = 0x101;
inline constexpr int BLEND_MODE_OVERLAY = 0x102;
inline constexpr int BLEND_MODE_HARDLIGHT = 0x103;
inline constexpr int BLEND_MODE_SOFTLIGHT = 0x104;
inline constexpr int BLEND_MODE_DODGE = 0x105;
inline constexpr int BLEND_MODE_BURN = 0x106;
inline constexpr int BLEND_MODE_LIGHTEN = 0x107;
inline constexpr int BLEND_MODE_DARKEN = 0x108;
inline constexpr int BLEND_MODE_DIFFERENCE = 0x109;
inline constexpr int BLEND_MODE_EXCLUSION = 0x10a;
inline constexpr int BLEND_MODE_LUMA_MULTIPLY = 0x10b;
inline constexpr int BLEND_MODE_MOSAIC = 0x10c;
inline constexpr int BLEND_MODE_BLUR = 0x10d;

inline constexpr int DRAW_FLAG_TRANSLUCENT = 0x1;
inline constexpr int DRAW_FLAG_OPAQUE = 0x2;
inline constexpr int DRAW_FLAG_NO_MODULATE = 0x4;

inline constexpr int FILTER_TYPE_GRAYSCALE = 5;
