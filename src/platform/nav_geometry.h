// The walkable mesh's input, the same for the native build and the web's: the scene's solid boxes
// in world space, and their triangles.
#pragma once

#include <vector>

#include "iron/math.h"

namespace iron {

class Scene;

// One solid box of the scene in world space.
struct WorldBox {
  vec3 corner[8];  // bit 0: +x, bit 1: +y, bit 2: +z (in the box's own axes)
  vec3 lo, hi;     // world bounds
};

// The solid boxes that shape the walkable mesh: enabled, non-trigger box colliders and the box
// primitives under static mesh colliders, on running objects that physics does not move and that
// carry no navigation agent (an agent's own colliders must not carve the mesh under it).
void collectBoxes(Scene& scene, std::vector<WorldBox>& out);

// The 12 triangles of every box, wound so that each face's normal points out of its box (Recast
// reads an upward normal as floor).
void triangulate(const std::vector<WorldBox>& boxes, std::vector<float>& verts, std::vector<int>& tris);

}  // namespace iron
