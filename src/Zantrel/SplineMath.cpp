/*
 * Evaluates a spline from a caller-kept pair index, walked to the pair around x.
 */
#include "Zantrel/SplineMath.h"

float splineAt(const Vec3f* knots, int count, float x, int& knot)
{
    // Index of the final pair; count 2 gives 0.
    const int last = count - 2;
    if (knot > last)
        knot = last;
    if (knot < 0)
        knot = 0;
    while (knot < last && x > knots[knot + 1].x)
        ++knot;
    while (knot > 0 && x < knots[knot].x)
        --knot;
    return splineValue(knots[knot], knots[knot + 1], x);
}
