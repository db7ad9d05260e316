// The meshes that models bring, kept for the whole run beside the primitives: each model file is
// read once per content folder, and each of its meshes gets a mesh number after the primitives'
// (draw_list.h), which every scene that names the model shares. GL-free: the mesh pass uploads
// what it has not seen yet, the render world culls with the bounds.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/draw_list.h"
#include "platform/gltf_model.h"

namespace iron {

// A box around a mesh in its own space.
struct MeshBounds {
  vec3 center{0.0f};
  vec3 half{0.5f};
};

// A model as read, with the mesh number of each of its meshes.
struct LoadedModel {
  Model model;
  std::vector<MeshId> meshIds;  // by index into model.meshes
};

class MeshLibrary {
 public:
  static MeshLibrary& global();
  // The model at `relative` below the content root, read at its first use; null with the reason.
  std::shared_ptr<const LoadedModel> model(const std::string& contentRoot, const std::string& relative, std::string& why);
  // Mesh numbers in use: the primitives', then the models'.
  MeshId meshCount() const { return kPrimitiveMeshes + static_cast<MeshId>(meshes_.size()); }
  // A model's mesh (`id` from kPrimitiveMeshes on), or null.
  const ModelMesh* mesh(MeshId id) const;
  // Any mesh's bounds, the primitives' included (an unknown number: the unit box).
  const MeshBounds& bounds(MeshId id) const;

 private:
  MeshLibrary();
  std::map<std::string, std::shared_ptr<const LoadedModel>> models_;  // by content root and path
  std::vector<const ModelMesh*> meshes_;                               // by id - kPrimitiveMeshes
  std::vector<MeshBounds> bounds_;                                     // by id
};

}  // namespace iron
