// The dead zone of the swinging controls' outputs: tiny outputs all become
// 0 together, so that a character at rest gets exact zeros.
#pragma once

namespace orvel {

// When every argument's absolute value is at most 0.01, all become 0;
// otherwise none changes.
void deadZone2(float* a, float* b);
void deadZone3(float* a, float* b, float* c);

} // namespace orvel
