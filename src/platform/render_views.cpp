// The render world's frame: the cameras, the sun and its shadow map's view, and per view the
// kept draws culled to what it sees.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "iron/camera_view.h"
#include "iron/particles.h"
#include "platform/render_world.h"

namespace iron {

namespace {

// The view and projection of a camera drawn from `world`. `widen`: a screen narrower than 16:9 (a
// 4:3 tablet) keeps the horizontal view of 16:9 by seeing more above and below, so no screen
// sees less of the road beside the hero.
void setView(ViewDraw& v, const mat4& w, const Camera& cam, float aspect, bool widen) {
  v.position = vec3(w[3]);
  v.right = glm::normalize(vec3(w[0]));
  v.up = glm::normalize(vec3(w[1]));
  v.forward = glm::normalize(vec3(w[2]));
  // Our world has +Z forward; GL's eye space looks down -Z.
  mat4 view(1);
  for (int i = 0; i < 3; ++i) {
    view[i][0] = v.right[i];
    view[i][1] = v.up[i];
    view[i][2] = -v.forward[i];
  }
  view[3][0] = -glm::dot(v.right, v.position);
  view[3][1] = -glm::dot(v.up, v.position);
  view[3][2] = glm::dot(v.forward, v.position);
  const float n = std::max(cam.nearPlane, 0.001f), f = std::max(cam.farPlane, n + 0.01f);
  mat4 proj;
  if (cam.orthographic) {
    const float hgt = std::max(cam.orthographicSize, 0.001f);
    proj = glm::ortho(-hgt * aspect, hgt * aspect, -hgt, hgt, n, f);
  } else {
    float fov = glm::radians(std::clamp(cam.fieldOfView, 1.0f, 179.0f));
    constexpr float kWide = 16.0f / 9.0f;
    if (widen && aspect < kWide) fov = std::min(2 * std::atan(std::tan(fov / 2) * kWide / aspect), glm::radians(150.0f));
    proj = glm::perspective(fov, aspect, n, f);
  }
  v.viewProj = proj * view;
  v.fog = cam.fog && !cam.orthographic;
}

void setClear(ViewDraw& v, const Camera& cam, vec3 sky) {
  v.camera = &cam;
  v.clear = cam.clear;
  v.clearColor = cam.background.a > 0 ? vec3(cam.background) : sky;
  v.tiltShift = cam.tiltShift;
  v.tiltShiftBlur = std::max(0.0f, cam.tiltShiftBlur);
  v.tiltShiftBand = std::clamp(cam.tiltShiftBand, 0.0f, 0.99f);
}

}  // namespace

void RenderWorld::gatherScene() {
  cameraItems_.clear();
  for (Camera* cam : cameras_) {
    GameObject* o = cam->gameObject;
    // Drawn from its view (a rig's CameraView child) where it has one.
    cameraItems_.push_back({cam, o->children().empty() ? nodes_[node(o)].world : viewPose(*cam).world});
  }
  std::stable_sort(cameraItems_.begin(), cameraItems_.end(),
                   [](const CameraItem& a, const CameraItem& b) { return a.camera->depth < b.camera->depth; });
  for (Text3D* t : texts_)
    if (!t->text.empty())
      list_.texts.push_back({&t->text, vec3(nodes_[node(t->gameObject)].world[3]), t->size, t->color,
                             t->outline ? t->outlineColor : vec4(vec3(t->outlineColor), 0)});
  puffs_.clear();
  for (ParticleEmitter* e : emitters_)
    for (const auto& p : e->particles()) {
      const float size = e->sizeOf(p);
      const vec4 col = e->colorOf(p);
      if (size <= 0 || col.a <= 0.003f) continue;
      puffs_.push_back({{p.position.x, p.position.y, p.position.z, size}, {col.r, col.g, col.b, col.a}});
    }
}

void RenderWorld::buildViews(Engine& engine, const FrameSetup& setup) {
  const Light* light = lights_.empty() ? nullptr : lights_.front();
  SunDraw& sun = list_.sun;
  float distance = 70;
  if (light) {
    sun.direction = glm::normalize(vec3(nodes_[node(light->gameObject)].world[2]));
    sun.color = toLinear(vec3(light->color)) * light->intensity;
    sun.shadowStrength = light->shadowStrength;
    distance = light->shadowDistance;
  } else {
    sun.direction = eulerToQuat(look_.sunEuler) * kForward;
    sun.color = toLinear(look_.sunColor) * look_.sunIntensity;
    sun.shadowStrength = 0.75f;
  }
  sun.ambient = toLinear(look_.ambient);
  list_.sky = look_.sky;
  list_.fog = {look_.fog, look_.fogColor, look_.fogStart, look_.fogEnd, look_.fogAmount};
  list_.emptyColor = cameraItems_.empty() ? look_.sky : vec3(0);
  const bool wantShadows = (light ? light->shadows : look_.sunShadows) && engine.settings.shadows;

  // The view the player sees fits the shadow map: the last screen camera.
  const CameraItem* main = nullptr;
  for (const auto& c : cameraItems_)
    if (c.camera->targetTexture.empty()) main = &c;
  if (!main && !cameraItems_.empty()) main = &cameraItems_.back();
  if (main && wantShadows && distance > 0) {
    ViewDraw seen;
    setView(seen, main->world, *main->camera, static_cast<float>(setup.width) / static_cast<float>(std::max(setup.height, 1)), true);
    buildShadow(seen, distance, setup.shadowMapSize);
  }
  if (main) fadeBlockers(engine, *main->camera);

  // Cameras that draw into named textures (the minimap) come first, so the screen shows this
  // frame's view.
  const int w = setup.width, h = setup.height;
  size_t n = 0;
  auto next = [&]() -> ViewDraw& {
    if (n == list_.views.size()) list_.views.emplace_back();
    ViewDraw& v = list_.views[n++];
    v.opaque.clear();
    v.transparent.clear();
    return v;
  };
  for (const auto& c : cameraItems_) {
    if (c.camera->targetTexture.empty()) continue;
    ViewDraw& v = next();
    setClear(v, *c.camera, look_.sky);
    v.target = &c.camera->targetTexture;
    v.x = v.y = 0;
    v.width = v.height = setup.textureSize;
    v.redraw = textureViewDue(*c.camera, engine.time.realTime, setup.textureSize);
    v.shadows = v.effects = false;
    setView(v, c.world, *c.camera, 1.0f, false);
  }
  for (const auto& c : cameraItems_) {
    const Camera& cam = *c.camera;
    if (!cam.targetTexture.empty()) continue;
    const vec4 vp = cam.viewport;
    const int x = static_cast<int>(std::lround(clamp01(vp.x) * static_cast<float>(w)));
    const int y = static_cast<int>(std::lround(clamp01(vp.y) * static_cast<float>(h)));
    const int vw = std::min(w - x, static_cast<int>(std::lround(std::max(vp.z, 0.0f) * static_cast<float>(w))));
    const int vh = std::min(h - y, static_cast<int>(std::lround(std::max(vp.w, 0.0f) * static_cast<float>(h))));
    if (vw <= 0 || vh <= 0) continue;
    ViewDraw& v = next();
    setClear(v, cam, look_.sky);
    v.target = nullptr;
    v.redraw = v.shadows = v.effects = true;
    v.x = x;
    v.y = y;
    v.width = vw;
    v.height = vh;
    setView(v, shaken(engine, c.world), cam, static_cast<float>(vw) / static_cast<float>(vh), true);
    list_.lastScreenView = static_cast<int>(n) - 1;
  }
  list_.views.resize(n);
  for (ViewDraw& v : list_.views) {
    if (v.redraw) cull(v.viewProj, false, v.opaque, &v.transparent);
    v.particles = v.sparks = {};
    if (!v.effects) continue;
    sortParticles(v);
    v.sparks = sparks_;
  }
  std::erase_if(targetClocks_, [&](const TargetClock& t) {
    return std::find(cameras_.begin(), cameras_.end(), t.camera) == cameras_.end();
  });
}

// Whether a camera's texture is drawn this frame: the first time, at a new size, and then
// kTextureViewPeriod apart (a frame's worth early rather than a frame late).
bool RenderWorld::textureViewDue(const Camera& camera, double now, int size) {
  auto it = std::find_if(targetClocks_.begin(), targetClocks_.end(), [&](const TargetClock& t) { return t.camera == &camera; });
  if (it == targetClocks_.end()) {
    targetClocks_.push_back({&camera, now, size});
    return true;
  }
  if (it->size == size && now >= it->drawn && now - it->drawn < kTextureViewPeriod - 1e-4) return false;
  it->drawn = now;
  it->size = size;
  return true;
}

// A light-space box around the part of the view nearest the camera, snapped to whole texels so
// shadows do not shimmer as the camera moves; what casts into it is culled to it.
void RenderWorld::buildShadow(const ViewDraw& seen, float distance, int mapSize) {
  bool anyCaster = false;
  for (MeshId m = 0; m < kPrimitiveMeshes && !anyCaster; ++m) {
    const size_t bi = m * 4;  // solid, casting
    anyCaster = bi < buckets_.size() && !buckets_[bi].entries.empty();
  }
  if (!anyCaster) return;
  SunDraw& sun = list_.sun;
  const float radius = distance * 0.6f;
  const vec3 centre = seen.position + seen.forward * (distance * 0.4f);
  const vec3 up = std::fabs(sun.direction.y) > 0.99f ? vec3(0, 0, 1) : vec3(0, 1, 0);
  const mat4 lightView = glm::lookAt(vec3(0), sun.direction, up);
  vec4 c = lightView * vec4(centre, 1);
  const float texel = 2 * radius / static_cast<float>(mapSize);
  c.x = std::floor(c.x / texel) * texel;
  c.y = std::floor(c.y / texel) * texel;
  const float depthRange = radius * 6;
  const mat4 proj = glm::ortho(c.x - radius, c.x + radius, c.y - radius, c.y + radius, -c.z - depthRange * 0.5f,
                               -c.z + depthRange * 0.5f);
  sun.lightViewProj = proj * lightView;
  const mat4 bias = glm::translate(mat4(1), vec3(0.5f)) * glm::scale(mat4(1), vec3(0.5f));
  sun.shadowMatrix = bias * sun.lightViewProj;
  cull(sun.lightViewProj, true, sun.casters, nullptr);
  sun.shadows = true;
}

namespace {

void cullInto(const vec4 (&planes)[6], const std::vector<vec4>& spheres, const std::vector<DrawInstance>& instances,
              std::vector<DrawInstance>& out) {
  for (size_t i = 0; i < spheres.size(); ++i) {
    const vec4 sp = spheres[i];
    bool inside = true;
    for (const vec4& p : planes)
      if (glm::dot(vec3(p), vec3(sp)) + p.w < -sp.w) {
        inside = false;
        break;
      }
    if (inside) out.push_back(instances[i]);
  }
}

}  // namespace

// The solid draws a view sees, near ones first: by the square root of their distance in front
// of the view, in kDepthBins steps (fine near the view, coarse far off), then in scene order.
void RenderWorld::cullNearFirst(const vec4 (&planes)[6], size_t firstBucket, std::vector<DrawInstance>& out) {
  const vec4 near = planes[4];
  nearFirst_.clear();
  for (size_t bi = firstBucket; bi < std::min(firstBucket + 2, buckets_.size()); ++bi) {
    const Bucket& b = buckets_[bi];
    for (size_t i = 0; i < b.spheres.size(); ++i) {
      const vec4 sp = b.spheres[i];
      bool inside = true;
      for (const vec4& p : planes)
        if (glm::dot(vec3(p), vec3(sp)) + p.w < -sp.w) {
          inside = false;
          break;
        }
      if (!inside) continue;
      const float depth = std::max(glm::dot(vec3(near), vec3(sp)) + near.w, 0.0f);
      nearFirst_.push_back({static_cast<uint32_t>(std::min(std::sqrt(depth) * 4.0f, kDepthBins - 1.0f)), &b.instances[i]});
    }
  }
  uint32_t at[kDepthBins] = {};
  for (const auto& [bin, in] : nearFirst_) ++at[bin];
  uint32_t start = static_cast<uint32_t>(out.size());
  for (uint32_t& a : at) {
    const uint32_t n = a;
    a = start;
    start += n;
  }
  out.resize(out.size() + nearFirst_.size());
  for (const auto& [bin, in] : nearFirst_) out[at[bin]++] = *in;
}

// Appends what `viewProj` can see to the frame's instances: per mesh, the shadow casters first,
// so each mesh is one range per pass. The shadow map takes solid casters only; a view's solid
// draws go near ones first, so the pixels they hide are rejected by depth before they are shaded.
void RenderWorld::cull(const mat4& viewProj, bool castersOnly, std::vector<DrawRange>& opaque,
                       std::vector<DrawRange>* transparent) {
  // The six planes of the view volume (Gribb and Hartmann), each as (normal, distance).
  vec4 planes[6];
  const mat4 t = glm::transpose(viewProj);
  for (int i = 0; i < 3; ++i) {
    planes[2 * i] = t[3] + t[i];
    planes[2 * i + 1] = t[3] - t[i];
  }
  for (vec4& p : planes) p /= glm::length(vec3(p));
  std::vector<DrawInstance>& out = list_.instances;
  const MeshId meshes = static_cast<MeshId>((buckets_.size() + 3) / 4);
  for (int see = 0; see < (castersOnly ? 1 : 2); ++see)
    for (MeshId m = 0; m < meshes; ++m) {
      const uint32_t first = static_cast<uint32_t>(out.size());
      if (!castersOnly && !see) {
        cullNearFirst(planes, m * 4, out);
        if (out.size() > first) opaque.push_back({m, first, static_cast<uint32_t>(out.size()) - first});
        continue;
      }
      for (int c = 0; c < (castersOnly ? 1 : 2); ++c) {
        const size_t bi = (m * 2 + static_cast<size_t>(see)) * 2 + static_cast<size_t>(c);
        if (bi < buckets_.size()) cullInto(planes, buckets_[bi].spheres, buckets_[bi].instances, out);
        if (see && bi < faded_.size()) cullInto(planes, faded_[bi].spheres, faded_[bi].instances, out);
      }
      const uint32_t count = static_cast<uint32_t>(out.size()) - first;
      if (count) (see ? *transparent : opaque).push_back({m, first, count});
    }
}

// The view's particles, far ones first, so near puffs cover far ones.
void RenderWorld::sortParticles(ViewDraw& v) {
  const uint32_t first = static_cast<uint32_t>(list_.particles.size());
  list_.particles.insert(list_.particles.end(), puffs_.begin(), puffs_.end());
  const vec3 eye = v.position, fwd = v.forward;
  std::sort(list_.particles.begin() + first, list_.particles.end(), [&](const ParticleDraw& a, const ParticleDraw& b) {
    return glm::dot(vec3(a.centerSize[0], a.centerSize[1], a.centerSize[2]) - eye, fwd) >
           glm::dot(vec3(b.centerSize[0], b.centerSize[1], b.centerSize[2]) - eye, fwd);
  });
  v.particles = {first, static_cast<uint32_t>(list_.particles.size()) - first};
}

}  // namespace iron
