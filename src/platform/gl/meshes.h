// The meshes as the mesh pass draws them: the primitives, built once as flat-shaded triangles
// with one normal per facet in the unit sizes that Shape documents, and the models' meshes with
// their colour per corner, both as plain triangle lists.
#pragma once

#include <vector>

#include "iron/render.h"
#include "platform/gltf_model.h"

namespace iron::gl {

struct MeshVertex {
  vec3 position;
  vec3 normal;
  uint8_t color[4] = {255, 255, 255, 255};  // sRGB; white on the primitives
};

std::vector<MeshVertex> buildPrimitive(Shape::Kind kind);
// A model's mesh, its indexed triangles laid out one corner after another.
void appendModelMesh(std::vector<MeshVertex>& out, const ModelMesh& mesh);

}  // namespace iron::gl
