/*
 * Builds vertex lists on the CPU for the primitives and for loaded models, three vertices per
 * triangle and no index buffer. Round shapes start as a profile from arc() or a literal list,
 * which lathe() sweeps around Y, while flat-sided ones go corner by corner through quad() and
 * tri(). The builders append to a vector the caller owns, so several meshes can share one buffer.
 */
#include "platform/gl/meshes.h"

#include <cmath>

#include "platform/gl/device.h"

namespace iron::gl {

namespace {

// The caller supplies the normal and the three corners share it, which is what gives a facet its
// flat shading.
void tri(std::vector<MeshVertex>& out, vec3 a, vec3 b, vec3 c, vec3 n) {
  out.push_back({a, n, {255, 255, 255, 255}});
  out.push_back({b, n, {255, 255, 255, 255}});
  out.push_back({c, n, {255, 255, 255, 255}});
}

// Splits along the a-c diagonal, so the corners must be given in order around the rim.
void quad(std::vector<MeshVertex>& out, vec3 a, vec3 b, vec3 c, vec3 d, vec3 n) {
  tri(out, a, b, c, n);
  tri(out, a, c, d, n);
}

// A solid of revolution about Y from a profile of (radius, y) points running top to bottom.
// Each band between two profile points is a ring of flat facets.
void lathe(std::vector<MeshVertex>& out, const std::vector<vec2>& profile, int segments) {
  for (size_t k = 0; k + 1 < profile.size(); ++k) {
    const vec2 p0 = profile[k], p1 = profile[k + 1];
    const vec2 d = p1 - p0;
    vec2 n2{-d.y, d.x};  // outward in the (radius, y) plane for a top-to-bottom profile
    const float len = std::sqrt(n2.x * n2.x + n2.y * n2.y);
    // Two equal profile points make a band with no height or width, and dividing by its length
    // would turn the normal into NaN.
    if (len < 1e-6f) continue;
    n2 /= len;
    for (int s = 0; s < segments; ++s) {
      const float a0 = 2 * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float a1 = 2 * kPi * static_cast<float>(s + 1) / static_cast<float>(segments);
      const float am = (a0 + a1) * 0.5f;
      // Taken at the angle halfway between the facet's two edges, so it is square to the flat
      // facet.
      const vec3 n{n2.x * std::cos(am), n2.y, n2.x * std::sin(am)};
      auto at = [](vec2 p, float a) { return vec3{p.x * std::cos(a), p.y, p.x * std::sin(a)}; };
      const vec3 a = at(p0, a0), b = at(p0, a1), c = at(p1, a1), e = at(p1, a0);
      // On the axis a and b fall on the same point, so that half of the facet has no area and is
      // dropped. A cylinder's caps thus cost 16 triangles each and its side 32.
      if (p0.x > 1e-6f) tri(out, a, b, c, n);
      if (p1.x > 1e-6f) tri(out, a, c, e, n);
    }
  }
}

// Points of a half circle of `radius` about (0, cy), from angle `from` to `to` (0 = straight up).
void arc(std::vector<vec2>& profile, float radius, float cy, float from, float to, int steps) {
  // Both ends are included, giving steps + 1 points; steps must be above zero because it divides.
  for (int i = 0; i <= steps; ++i) {
    const float t = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
    profile.push_back({radius * std::sin(t), cy + radius * std::cos(t)});
  }
}

}  // namespace

std::vector<MeshVertex> buildPrimitive(Shape::Kind kind) {
  std::vector<MeshVertex> out;
  constexpr float h = 0.5f;
  switch (kind) {
    case Shape::Box: {
      const vec3 p[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                         {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
      quad(out, p[0], p[1], p[2], p[3], {0, 0, -1});
      quad(out, p[5], p[4], p[7], p[6], {0, 0, 1});
      quad(out, p[4], p[0], p[3], p[7], {-1, 0, 0});
      quad(out, p[1], p[5], p[6], p[2], {1, 0, 0});
      quad(out, p[3], p[2], p[6], p[7], {0, 1, 0});
      quad(out, p[4], p[5], p[1], p[0], {0, -1, 0});
      break;
    }
    case Shape::Cylinder:
      lathe(out, {{0, h}, {h, h}, {h, -h}, {0, -h}}, 16);
      break;
    case Shape::Sphere: {
      std::vector<vec2> prof;
      arc(prof, h, 0, 0, kPi, 8);
      lathe(out, prof, 14);
      break;
    }
    case Shape::Capsule: {
      std::vector<vec2> prof;
      arc(prof, h, h, 0, kPi / 2, 4);
      // The first arc ends at (0.5, 0.5) and this one starts at (0.5, -0.5), so the band lathe()
      // makes between them is the straight side.
      arc(prof, h, -h, kPi / 2, kPi, 4);
      lathe(out, prof, 14);
      break;
    }
    case Shape::Wedge: {
      const vec3 a{-h, -h, -h}, b{h, -h, -h}, c{h, -h, h}, d{-h, -h, h}, e{-h, h, -h}, f{h, h, -h};
      quad(out, d, c, b, a, {0, -1, 0});
      quad(out, a, b, f, e, {0, 0, -1});
      quad(out, e, f, c, d, glm::normalize(vec3{0, 1, 1}));
      tri(out, a, e, d, {-1, 0, 0});
      tri(out, b, c, f, {1, 0, 0});
      break;
    }
    case Shape::Plane:
    default:
      quad(out, {-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}, {0, 1, 0});
      break;
  }
  return out;
}

void appendModelMesh(std::vector<MeshVertex>& out, const ModelMesh& mesh) {
  out.reserve(out.size() + mesh.indices.size());
  const size_t n = mesh.vertices.size();
  // One or two indices left over at the end form no triangle and are ignored.
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    const uint32_t* c = &mesh.indices[t];
    if (c[0] >= n || c[1] >= n || c[2] >= n) continue;  // the reader refuses these: never read past the end
    for (int k = 0; k < 3; ++k) {
      const ModelVertex& v = mesh.vertices[c[k]];
      out.push_back({v.position, v.normal, {byte(v.color.r), byte(v.color.g), byte(v.color.b), byte(v.color.a)}});
    }
  }
}

}  // namespace iron::gl
