#pragma once

#include <boost/container/vector.hpp>

#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"
#include "kvd/KVDValue.h"

// The knots (x, y, p) of one natural cubic spline segment.
using SplineKnots = boost::container::vector<Vec3f, VectorAllocator<Vec3f>>;

// Reads the knots of an object with the float arrays "x", "y" and "p". Knot k
// is (x[k], y[k], p[k]); arrays of unequal length give as many knots as the
// shortest. False (and no knots) when fewer than 2 knots result.
bool readSplineKnots(const KVDValue& segment, SplineKnots& knots);
