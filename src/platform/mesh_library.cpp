/*
 * Reads models at first request and numbers their meshes after the primitives. meshes_ and bounds_
 * grow together by one entry per mesh, so a mesh number indexes bounds_ directly and, less
 * kPrimitiveMeshes, meshes_.
 */
#include "platform/mesh_library.h"

#include <algorithm>

namespace iron {

MeshLibrary& MeshLibrary::global() {
  static MeshLibrary library;
  return library;
}

MeshLibrary::MeshLibrary() {
  // The primitives' unit sizes (render.h): the capsule two high, the plane flat.
  bounds_.assign(kPrimitiveMeshes, MeshBounds{});
  bounds_[Shape::Capsule].half = vec3(0.5f, 1, 0.5f);
  bounds_[Shape::Plane].half = vec3(0.5f, 0, 0.5f);
}

std::shared_ptr<const LoadedModel> MeshLibrary::model(const std::string& root, const std::string& rel, std::string& why) {
  // The newline keeps folder and path apart, so "a" + "bc" and "ab" + "c" get different keys. A
  // failed read stores nothing, so the next request tries again.
  const std::string key = root + "\n" + rel;
  if (auto it = models_.find(key); it != models_.end()) return it->second;
  auto read = loadModel(root, rel, why);
  if (!read) return nullptr;
  auto loaded = std::make_shared<LoadedModel>();
  loaded->model = std::move(*read);
  for (const ModelMesh& m : loaded->model.meshes) {
    loaded->meshIds.push_back(meshCount());
    // Points into the model that models_ keeps below, so its mesh list must not change afterwards.
    meshes_.push_back(&m);
    MeshBounds b{vec3(0), vec3(0)};
    if (!m.vertices.empty()) {
      vec3 lo = m.vertices[0].position, hi = lo;
      for (const ModelVertex& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
      }
      b = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    }
    bounds_.push_back(b);
  }
  models_.emplace(key, loaded);
  return loaded;
}

const ModelMesh* MeshLibrary::mesh(MeshId id) const {
  return id >= kPrimitiveMeshes && id < meshCount() ? meshes_[id - kPrimitiveMeshes] : nullptr;
}

const MeshBounds& MeshLibrary::bounds(MeshId id) const { return bounds_[id < bounds_.size() ? id : MeshId{Shape::Box}]; }

}  // namespace iron
