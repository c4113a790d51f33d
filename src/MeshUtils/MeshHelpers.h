#pragma once

#include "MeshUtils/MeshPoints.h"

// Most subdivisions of a mesh grid in one direction. Archive weights and
// division counts are not trusted: larger grids are cut to this, which keeps
// weight tables and tessellated meshes bounded.
constexpr unsigned MAX_GRID_DIVISION = 1024;

// Splits n subdivisions in the ratio a : b (1 : 1 when both are 0) and gives
// the point counts of the two parts: first = n*a / (a+b), second = n - first,
// each raised to at least 1 and then increased by 1; each count is at most
// MAX_GRID_DIVISION.
void splitGridDivision(unsigned n, unsigned a, unsigned b, int* first, int* second);

// Adds src's displacement from the identity patch to dst:
// dst := src + dst - identity. Both must hold the same number of points;
// meshes that are not 16-point patches are left as they are.
void combineMesh(const MeshPoints& src, MeshPoints& dst);
