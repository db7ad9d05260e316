// Models read from binary glTF files (content/models/*.glb) into memory: the node tree with its
// names and local transforms, and the nodes' meshes as triangles with normals and colours.
//
// Everything is in the game's axes and colours: glTF's right-handed axes become the game's
// left-handed ones by turning x round (a model's right arm stays on its right), and its linear
// vertex colours become sRGB, as "#D6392E" is in a scene file. Triangles keep the winding of the
// engine's own primitives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "iron/math.h"

namespace iron {

struct ModelVertex {
  vec3 position;
  vec3 normal;
  vec4 color;  // sRGB, alpha 0..1
};

struct ModelMesh {
  std::vector<ModelVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle
};

struct ModelNode {
  std::string name;
  int parent = -1;  // index into Model::nodes; -1 for a root
  std::vector<int> children;
  vec3 position{0.0f};  // local to the parent
  quat rotation{1, 0, 0, 0};
  vec3 scale{1.0f};
  int mesh = -1;  // index into Model::meshes; -1 for a node without one
};

struct Model {
  std::vector<ModelNode> nodes;  // every parent before its children
  std::vector<ModelMesh> meshes;
  // The node at a path of names from a root, "Upper/ArmL"; null if there is none.
  const ModelNode* find(std::string_view path) const;
  std::string path(int node) const;
  size_t triangles() const;
};

// Files above this size are refused before they are parsed.
inline constexpr size_t kMaxModelBytes = 4u << 20;

// Reads a binary glTF file's bytes; nullopt with the reason in `why`.
std::optional<Model> readModel(const std::string& bytes, std::string& why);
// Reads a model file below the content root ("models/robot.glb") under the content rules: a
// relative path that stays inside the root, a file no larger than kMaxModelBytes.
std::optional<Model> loadModel(const std::string& contentRoot, const std::string& relative, std::string& why);

}  // namespace iron
