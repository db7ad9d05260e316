#include "platform/nav_geometry.h"

#include "iron/nav.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/scene.h"

namespace iron {

namespace {

bool activeChain(const GameObject* o) {
  for (; o; o = o->parent())
    if (!o->activeSelf()) return false;
  return true;
}

// A dynamic body on the object or a parent: physics moves it, so it is no obstacle.
bool movedByPhysics(const GameObject* o) {
  for (; o; o = o->parent())
    if (const RigidBody* rb = o->get<RigidBody>(); rb && rb->enabled() && !rb->isKinematic) return true;
  return false;
}

// An agent's own colliders must not carve the mesh under it.
bool carriesAgent(const GameObject* o) {
  for (; o; o = o->parent())
    if (o->get<NavAgent>()) return true;
  return false;
}

WorldBox makeBox(const mat4& world, vec3 center, vec3 size) {
  WorldBox b;
  b.lo = vec3(1e30f);
  b.hi = vec3(-1e30f);
  for (int i = 0; i < 8; ++i) {
    const vec3 local = center + size * 0.5f * vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    b.corner[i] = vec3(world * vec4(local, 1));
    b.lo = glm::min(b.lo, b.corner[i]);
    b.hi = glm::max(b.hi, b.corner[i]);
  }
  return b;
}

}  // namespace

void collectBoxes(Scene& scene, std::vector<WorldBox>& out) {
  scene.forEachObject([&](GameObject& o) {
    if (!activeChain(&o) || movedByPhysics(&o) || carriesAgent(&o)) return;
    for (BoxCollider* c : o.getAll<BoxCollider>()) {
      if (!c->enabled() || c->isTrigger) continue;
      out.push_back(makeBox(o.transform.worldMatrix(), c->center, c->size));
    }
    for (StaticMeshCollider* c : o.getAll<StaticMeshCollider>()) {
      if (!c->enabled() || c->isTrigger) continue;
      // Every box primitive at or below the collider's object, a unit cube in its object's space.
      std::vector<GameObject*> stack{&o};
      while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        if (!g->activeSelf()) continue;
        for (Shape* s : g->getAll<Shape>())
          if (s->enabled() && s->kind() == Shape::Box) out.push_back(makeBox(g->transform.worldMatrix(), vec3(0), vec3(1)));
        for (GameObject* k : g->children()) stack.push_back(k);
      }
    }
  });
}

// The 12 triangles of every box, wound so that each face's normal points out of its box (Recast
// reads an upward normal as floor).
void triangulate(const std::vector<WorldBox>& boxes, std::vector<float>& verts, std::vector<int>& tris) {
  static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  verts.reserve(boxes.size() * 24);
  tris.reserve(boxes.size() * 36);
  for (const WorldBox& b : boxes) {
    const int base = static_cast<int>(verts.size() / 3);
    vec3 mid(0);
    for (const vec3& c : b.corner) {
      verts.insert(verts.end(), {c.x, c.y, c.z});
      mid += c * 0.125f;
    }
    for (const auto& f : kFaces) {
      const vec3 faceMid = (b.corner[f[0]] + b.corner[f[1]] + b.corner[f[2]] + b.corner[f[3]]) * 0.25f;
      const vec3 outward = faceMid - mid;
      for (int t = 0; t < 2; ++t) {
        int i0 = f[0], i1 = f[1 + t], i2 = f[2 + t];
        const vec3 n = glm::cross(b.corner[i1] - b.corner[i0], b.corner[i2] - b.corner[i0]);
        if (glm::dot(n, outward) < 0) std::swap(i1, i2);
        tris.insert(tris.end(), {base + i0, base + i1, base + i2});
      }
    }
  }
}

}  // namespace iron
