// What the render world changes for one frame only: the hit feedback (a struck model knocked back
// and flashed, sparks, the view's shake, the red screen edges) and the things drawn see-through
// because they stand between the shown view and its hero. The kept draws they change are saved
// first and put back as the next frame starts.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/type_ptr.hpp>

#include "iron/camera_view.h"
#include "iron/view_fx.h"
#include "platform/mesh_library.h"
#include "platform/render_look.h"
#include "platform/render_world.h"

namespace iron {

namespace {

// Whether the segment a-b, in the space of a mesh drawn with `m`, crosses the mesh's box.
bool crosses(const float* m, MeshId mesh, vec3 a, vec3 b) {
  const mat4 inv = glm::inverse(glm::make_mat4(m));
  const MeshBounds& box = MeshLibrary::global().bounds(mesh);
  const vec3 la = vec3(inv * vec4(a, 1)) - box.center, lb = vec3(inv * vec4(b, 1)) - box.center;
  const vec3 half = glm::max(box.half, vec3(1e-3f));
  float t0 = 0, t1 = 1;
  for (int i = 0; i < 3; ++i) {
    const float d = lb[i] - la[i];
    if (std::fabs(d) < 1e-6f) {
      if (std::fabs(la[i]) > half[i]) return false;
      continue;
    }
    float u = (-half[i] - la[i]) / d, v = (half[i] - la[i]) / d;
    if (u > v) std::swap(u, v);
    t0 = std::max(t0, u);
    t1 = std::min(t1, v);
    if (t0 > t1) return false;
  }
  return true;
}

bool under(const GameObject* o, const std::vector<const GameObject*>& tops) {
  for (; o; o = o->parent())
    if (std::find(tops.begin(), tops.end(), o) != tops.end()) return true;
  return false;
}

}  // namespace

void RenderWorld::save(size_t bucket, uint32_t slot) {
  const Bucket& b = buckets_[bucket];
  saved_.push_back({static_cast<uint32_t>(bucket), slot, b.instances[slot], b.spheres[slot]});
}

void RenderWorld::restore() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    Bucket& b = buckets_[it->bucket];
    b.instances[it->slot] = it->instance;
    b.spheres[it->slot] = it->sphere;
  }
  saved_.clear();
}

// A struck model's parts are drawn knocked back, their colours flashed toward the hit's (unlit
// while the flash is full). A part of two struck models is moved by both and flashed by the
// nearer.
void RenderWorld::applyHits(Engine& engine) {
  const ViewEffects* fx = viewEffects(engine);
  if (!fx || fx->struck().empty()) return;
  std::vector<Touch>& touched = touched_;
  touched.clear();
  Scene& sc = engine.scene();
  std::vector<std::pair<GameObject*, int>>& stack = walk_;
  for (const ViewEffects::Struck& s : fx->struck()) {
    GameObject* top = sc.resolve(s.id);
    if (!top || !top->activeInHierarchy()) continue;
    int depth = 0;
    for (GameObject* p = top->parent(); p; p = p->parent()) ++depth;
    stack.assign(1, {top, depth});
    while (!stack.empty()) {
      auto [o, d] = stack.back();
      stack.pop_back();
      for (const auto& c : o->components()) {
        auto* shape = dynamic_cast<Shape*>(c.get());
        if (!shape || shape->world_ != this || shape->bucket_ < 0) continue;
        auto t = std::find_if(touched.begin(), touched.end(), [&](const Touch& x) { return x.shape == shape; });
        if (t == touched.end()) t = touched.insert(touched.end(), {shape, vec3(0), nullptr, -1});
        t->offset += s.offset;
        if (depth >= t->depth) {
          t->flash = &s;
          t->depth = depth;
        }
      }
      for (GameObject* k : o->children())
        if (k->activeInHierarchy()) stack.push_back({k, d + 1});
    }
  }
  for (const Touch& t : touched) {
    const size_t bi = static_cast<size_t>(t.shape->bucket_);
    save(bi, t.shape->slot_);
    Bucket& b = buckets_[bi];
    DrawInstance& in = b.instances[t.shape->slot_];
    for (int i = 0; i < 3; ++i) in.world[12 + i] += t.offset[i];
    b.spheres[t.shape->slot_] += vec4(t.offset, 0);
    const auto& s = *static_cast<const ViewEffects::Struck*>(t.flash);
    if (s.flash > 0) {
      // A model's vertex colours go toward white by as much (params.y), times the flashed colour.
      // The mix is in sRGB (a lit part's colour is linear in the list), and the part is drawn
      // unlit past half the flash.
      const float k = s.flash * 0.85f;
      const bool lit = in.params[0] == 0;
      const vec3 was(in.color[0], in.color[1], in.color[2]);
      const vec3 shown = lit ? toSrgb(was) : was;
      const vec3 mixed = shown + (vec3(s.color) - shown) * k;
      const bool unlit = !lit || s.flash > 0.5f;
      const vec3 rgb = unlit ? mixed : toLinear(glm::max(mixed, vec3(0)));
      for (int i = 0; i < 3; ++i) in.color[i] = rgb[i];
      in.params[1] = k;
      in.params[0] = unlit ? 1.0f : 0.0f;
    }
  }
}

// Solid shapes between the shown view and the hero it watches (a lamp post, a tree: things with
// no collider to keep the view in front of) are drawn see-through in this frame; the hero's own
// parts never are, and the shadows stay as they were.
void RenderWorld::fadeBlockers(Engine& engine, const Camera& shown) {
  for (auto& f : faded_) {
    f.instances.clear();
    f.spheres.clear();
  }
  const ViewPose pose = viewPose(shown);
  if (!pose.view) return;
  const vec3 eye = pose.position, point = pose.view->watched();
  const float len = glm::distance(eye, point);
  if (len < 1.5f) return;
  const vec3 end = eye + (point - eye) * ((len - 0.8f) / len);  // short of the hero's middle
  const vec3 d = end - eye;
  heroes_.clear();
  if (const ViewEffects* fx = viewEffects(engine))
    for (const CameraView* v : fx->views())
      if (GameObject* h = v->hero()) heroes_.push_back(h);
  for (size_t bi = 0; bi < buckets_.size(); ++bi) {
    const MeshId mesh = static_cast<MeshId>(bi / 4);
    if ((bi / 2) % 2 || mesh == Shape::Plane) continue;  // see-through already, or flat
    Bucket& b = buckets_[bi];
    for (uint32_t i = 0; i < b.spheres.size(); ++i) {
      const vec4 sp = b.spheres[i];
      const vec3 centre(sp);
      // Far from the line: not in the way (the sphere holds the whole primitive).
      const float t = std::clamp(glm::dot(centre - eye, d) / glm::dot(d, d), 0.0f, 1.0f);
      if (!b.entries[i].shape || glm::distance(eye + d * t, centre) > sp.w) continue;
      if (!crosses(b.instances[i].world, mesh, eye, end) || under(b.entries[i].object, heroes_)) continue;
      const size_t fi = bi + 2;  // the see-through bucket of the same mesh and shadow flag
      if (fi >= faded_.size()) faded_.resize(fi + 1);
      DrawInstance faint = b.instances[i];
      faint.color[3] = 0.3f;
      faded_[fi].instances.push_back(faint);
      faded_[fi].spheres.push_back(sp);
      save(bi, i);
      b.spheres[i].w = -std::numeric_limits<float>::infinity();  // culled from every view this frame
    }
  }
}

// The sparks of the hits, for every view: glowing, added over whatever is in front of them.
void RenderWorld::gatherSparks(Engine& engine) {
  sparks_ = {};
  const ViewEffects* fx = viewEffects(engine);
  if (!fx || fx->sparks().empty()) return;
  sparks_.first = static_cast<uint32_t>(list_.particles.size());
  for (const ViewEffects::Spark& p : fx->sparks()) {
    const vec4 c = fx->sparkColor(p);
    list_.particles.push_back({{p.position.x, p.position.y, p.position.z, fx->sparkSize(p)}, {c.r, c.g, c.b, c.a}});
  }
  sparks_.count = static_cast<uint32_t>(fx->sparks().size());
}

// The view shaken (strong hits and kills): moved across itself, nothing else.
mat4 RenderWorld::shaken(Engine& engine, const mat4& world) const {
  const ViewEffects* fx = viewEffects(engine);
  if (!fx) return world;
  const vec2 s = fx->shake();
  if (s.x == 0 && s.y == 0) return world;
  mat4 out = world;
  out[3] += vec4(glm::normalize(vec3(world[0])) * s.x + glm::normalize(vec3(world[1])) * s.y, 0);
  return out;
}

// The red flash at the screen's edges when the hero is struck, under the screen elements: rings
// from the edge inward, fading as they go in.
void RenderWorld::edgeFlash(Engine& engine, const FrameSetup& setup) {
  const ViewEffects* fx = viewEffects(engine);
  if (!fx || fx->edgeFlash() <= 0) return;
  const float w = static_cast<float>(setup.screenWidth), h = static_cast<float>(setup.screenHeight);
  const float a = fx->edgeFlash(), side = std::min(w, h);
  constexpr int kRings = 12;
  const float step = side * 0.01f;
  for (int i = 0; i < kRings; ++i) {
    const float k = 1 - static_cast<float>(i) / kRings;
    UiDraw ring;
    ring.kind = UiDraw::Ring;
    ring.rect = {vec2(step * static_cast<float>(i)), vec2(w, h) - vec2(step * static_cast<float>(i))};
    ring.color = vec4(0.85f, 0.08f, 0.06f, 0.3f * a * k * k);
    ring.radius = side * 0.06f;
    ring.ring = step + 0.5f;
    list_.ui.push_back(ring);
  }
}

}  // namespace iron
