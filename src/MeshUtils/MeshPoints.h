#pragma once

#include <boost/container/vector.hpp>

#include "foundation/Vector.h"
#include "foundation/VectorAllocator.h"

// A mesh's points; a bezier patch is a MeshPoints of 16 control points.
using MeshPoints = boost::container::vector<Vec2f, VectorAllocator<Vec2f>>;
