// The primitives' meshes, built once: flat-shaded triangles with one normal per facet, in the
// unit sizes that Shape documents.
#pragma once

#include <vector>

#include "iron/render.h"

namespace iron::gl {

struct MeshVertex {
  vec3 position;
  vec3 normal;
};

std::vector<MeshVertex> buildPrimitive(Shape::Kind kind);

}  // namespace iron::gl
