// The debug text overlay's 8 x 8 font: 128 glyphs as a 128 x 64 one-bit
// image, 16 glyphs a row, the most significant bit leftmost. Byte b holds
// pixels 8 (b mod 16) .. 8 (b mod 16) + 7 of image row b div 16; glyph n
// starts at row 8 (n div 16), column 8 (n mod 16). Only the printable
// characters have pixels.
#pragma once

enum : int {
    GLASCII_FONT_BYTES = 1024,
    GLASCII_FONT_WIDTH = 128,
    GLASCII_FONT_HEIGHT = 64,
    GLASCII_FIRST_PRINTABLE = 0x20,
    GLASCII_LAST_PRINTABLE = 0x7E,
};

void glAsciiFontBitmap(unsigned char bitmap[GLASCII_FONT_BYTES]);
