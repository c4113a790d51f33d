/*
 * Zeroes a pair or triple of control outputs together when each is within 0.01 of zero.
 */
#include "controls/DeadZone.h"

#include <cmath>

namespace orvel {

namespace {

bool inDeadZone(float value)
{
    return std::fabs(value) <= 0.01f;
}

} // namespace

void deadZone2(float* a, float* b)
{
    if (inDeadZone(*a) && inDeadZone(*b))
        *a = *b = 0.0f;
}

void deadZone3(float* a, float* b, float* c)
{
    if (inDeadZone(*a) && inDeadZone(*b) && inDeadZone(*c))
        *a = *b = *c = 0.0f;
}

} // namespace orvel
