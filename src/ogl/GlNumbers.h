// Reading numbers the driver or the data hand over, safely: the version of an
// "OpenGL ES" version string, and floats bound for GL's integer arguments.
#pragma once

// The number after "OpenGL ES" and the one character that follows it
// ("OpenGL ES 3.2 Mesa" gives 3.2), read as digits with an optional fraction
// whatever the C locale says; 0 when the text has no such number, -1 when it
// does not contain "OpenGL ES" at all. Never reads past the terminating NUL.
float parseOpenGLESVersion(const char* version);

// A float as a GL integer argument, truncated toward zero: NaN gives 0, and
// values beyond +-2^30 are held there, so the conversion is always defined.
int glIntFromFloat(float value);
// The same for a width or height: never below 0.
int glSizeFromFloat(float value);
// A float as an unsigned size (screen sizes kept as floats): NaN and negative
// values give 0, values beyond the range of unsigned are held at its top.
unsigned unsignedFromFloat(float value);

// The smallest power of two not below value (0 for 0 and below), held at
// 2^30.
int nextPowerOfTwo(int value);
// A float from the data that feeds comparisons and conversions: NaN and the
// infinities give 0.
float finiteOrZero(float value);
