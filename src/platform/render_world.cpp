#include "platform/render_world.h"

#include <algorithm>
#include <cstring>

#include "iron/camera_view.h"
#include "iron/particles.h"
#include "platform/mesh_library.h"
#include "platform/render_look.h"

namespace iron {

// --- joining and leaving ------------------------------------------------------------------------

Drawable::~Drawable() {
  if (world_) world_->remove(*this);
}

void Drawable::onEnabled() {
  if (RenderWorld* w = renderWorld(engine())) w->add(*this);
}

void Drawable::onDisabled() {
  if (world_) world_->remove(*this);
}

RenderWorld* renderWorld(Engine& engine) { return engine.system<RenderWorld>(); }

vec4 drawnColor(const Shape& s) {
  const vec4 c = s.color();
  return s.unlit() ? c : vec4(toLinear(glm::max(vec3(c), vec3(0))), c.a);
}

namespace {

template <class T>
void addSorted(std::vector<T*>& list, T* c) {
  // Scene order (creation order): the first light, cameras of one depth and overlapping texts
  // keep the order the scene file gives them.
  auto at = std::upper_bound(list.begin(), list.end(), c, [](const T* a, const T* b) { return a->order() < b->order(); });
  list.insert(at, c);
}

}  // namespace

void RenderWorld::add(Drawable& d) {
  if (d.world_ == this) return;
  if (d.world_) d.world_->remove(d);
  d.world_ = this;
  switch (d.role_) {
    case Drawable::AsShape: place(static_cast<Shape&>(d)); break;
    case Drawable::AsCamera: addSorted(cameras_, static_cast<Camera*>(&d)); break;
    case Drawable::AsLight: addSorted(lights_, static_cast<Light*>(&d)); break;
    case Drawable::AsText: addSorted(texts_, static_cast<Text3D*>(&d)); break;
    case Drawable::AsParticles: addSorted(emitters_, static_cast<ParticleEmitter*>(&d)); break;
  }
}

void RenderWorld::remove(Drawable& d) {
  if (d.world_ != this) return;
  switch (d.role_) {
    case Drawable::AsShape: take(static_cast<Shape&>(d)); break;
    case Drawable::AsCamera: std::erase(cameras_, static_cast<Camera*>(&d)); break;
    case Drawable::AsLight: std::erase(lights_, static_cast<Light*>(&d)); break;
    case Drawable::AsText: std::erase(texts_, static_cast<Text3D*>(&d)); break;
    case Drawable::AsParticles: std::erase(emitters_, static_cast<ParticleEmitter*>(&d)); break;
  }
  d.world_ = nullptr;
}

void RenderWorld::sceneUnloading(Scene&) {
  auto leave = [](auto& list) {
    for (Drawable* d : list) d->world_ = nullptr;
    list.clear();
  };
  for (Bucket& b : buckets_) {
    for (Entry& e : b.entries)
      if (e.shape) e.shape->world_ = nullptr;
    b = {};
  }
  leave(cameras_);
  leave(lights_);
  leave(texts_);
  leave(emitters_);
  nodes_.clear();
  fresh_.clear();
  lookAtAll_ = true;
  saved_.clear();
  faded_.clear();
  targetClocks_.clear();
  lookLoads_ = ~0ull;
}

// --- the kept shapes ----------------------------------------------------------------------------

// A mesh no model brought (a number from another run's library) draws as the unit box.
MeshId RenderWorld::meshOf(const Shape& s) {
  const MeshId m = s.drawnMesh();
  return m < Shape::KindCount || MeshLibrary::global().mesh(m) ? m : MeshId{Shape::Box};
}

int RenderWorld::bucketOf(const Shape& s) const {
  const bool see = s.color().a < 0.999f;
  return static_cast<int>((meshOf(s) * 2 + (see ? 1 : 0)) * 2 + (s.castShadows() ? 0 : 1));
}

void RenderWorld::place(Shape& s) {
  const int bi = bucketOf(s);
  if (static_cast<size_t>(bi) >= buckets_.size()) buckets_.resize(static_cast<size_t>(bi) + 1);
  Bucket& b = buckets_[static_cast<size_t>(bi)];
  if (!b.entries.empty() && b.entries.back().order > s.order()) b.unsorted = true;
  s.bucket_ = bi;
  s.slot_ = static_cast<uint32_t>(b.entries.size());
  const uint32_t ni = s.gameObject->id().index;
  b.entries.push_back({&s, s.gameObject, ni, s.order(), 0, vec4(0), 0, false, false, 0});
  b.spheres.emplace_back(0);
  b.instances.emplace_back();
  fresh_.emplace_back(static_cast<uint32_t>(bi), s.slot_);
  if (ni >= nodes_.size()) nodes_.resize(std::max<size_t>(ni + 1, nodes_.size() * 3 / 2));
  s.nextOnObject_ = nodes_[ni].shapes;
  nodes_[ni].shapes = &s;
}

void RenderWorld::take(Shape& s) {
  Bucket& b = buckets_[static_cast<size_t>(s.bucket_)];
  b.entries[s.slot_].shape = nullptr;
  ++b.holes;
  s.bucket_ = -1;
  for (Shape** at = &nodes_[b.entries[s.slot_].node].shapes; *at; at = &(*at)->nextOnObject_)
    if (*at == &s) {
      *at = s.nextOnObject_;
      break;
    }
  s.nextOnObject_ = nullptr;
}

// Closes the holes that leaving shapes made and puts the bucket back in scene order.
void RenderWorld::tidy(Bucket& b) {
  if (!b.holes && !b.unsorted) return;
  keep_.clear();
  for (uint32_t i = 0; i < b.entries.size(); ++i)
    if (b.entries[i].shape) keep_.push_back(i);
  if (b.unsorted)
    std::stable_sort(keep_.begin(), keep_.end(), [&](uint32_t x, uint32_t y) { return b.entries[x].order < b.entries[y].order; });
  auto pick = [&](auto& v, auto& scratch) {
    scratch.clear();
    for (uint32_t i : keep_) scratch.push_back(v[i]);
    v.swap(scratch);
  };
  pick(b.entries, entryScratch_);
  pick(b.spheres, sphereScratch_);
  pick(b.instances, instanceScratch_);
  for (uint32_t i = 0; i < b.entries.size(); ++i) b.entries[i].shape->slot_ = i;
  b.holes = 0;
  b.unsorted = false;
}

// Brings an object's node up to date: its world matrix is made again only when its local pose,
// its parent or its parent's world changed since it was last made. Poses are compared bit for
// bit (a NaN is the same NaN again, not a move every frame).
uint32_t RenderWorld::refresh(GameObject* o) {
  const ObjectId id = o->id();
  const uint32_t i = id.index;
  GameObject* parent = o->parent();
  const uint32_t pi = parent ? node(parent) : kNone;  // may grow nodes_
  if (i >= nodes_.size()) nodes_.resize(std::max<size_t>(i + 1, nodes_.size() * 3 / 2));
  Node& n = nodes_[i];
  const Transform& t = o->transform;
  const uint32_t parentVersion = parent ? nodes_[pi].version : 0;
  const bool same = n.generation == id.generation && n.parent == pi && n.parentVersion == parentVersion &&
                    std::memcmp(&n.position, &t.localPosition(), sizeof n.position) == 0 &&
                    std::memcmp(&n.rotation, &t.localRotation(), sizeof n.rotation) == 0 &&
                    std::memcmp(&n.scale, &t.localScale(), sizeof n.scale) == 0;
  if (!same) {
    n.world = parent ? nodes_[pi].world * t.localMatrix() : t.localMatrix();
    n.position = t.localPosition();
    n.rotation = t.localRotation();
    n.scale = t.localScale();
    n.parent = pi;
    n.parentVersion = parentVersion;
    n.generation = id.generation;
    if (++n.version == 0) n.version = 1;  // 0 is "never written" in the buckets
  }
  n.frame = frame_;
  return i;
}

void RenderWorld::write(Bucket& b, size_t i, const Node& n) {
  Entry& e = b.entries[i];
  const Shape& s = *e.shape;
  const mat4& world = n.world;
  // A sphere around the mesh's box.
  const MeshBounds& box = MeshLibrary::global().bounds(meshOf(s));
  const vec3 half = box.half;
  const float radius = glm::length(vec3(world[0])) * half.x + glm::length(vec3(world[1])) * half.y +
                       glm::length(vec3(world[2])) * half.z;
  b.spheres[i] = vec4(vec3(world * vec4(box.center, 1)), radius);
  DrawInstance& in = b.instances[i];
  std::memcpy(in.world, &world[0][0], sizeof in.world);
  const vec4 c = drawnColor(s);
  for (int k = 0; k < 4; ++k) in.color[k] = c[k];
  in.params[0] = s.unlit() ? 1.0f : 0.0f;
  in.params[1] = in.params[3] = 0;
  in.params[2] = s.glow();
  e.nodeVersion = n.version;
  e.color = s.color();
  e.kind = s.kind();
  e.mesh = s.mesh();
  e.unlit = s.unlit();
  e.glow = s.glow();
  e.casts = s.castShadows();
  ++list_.rewritten;
}

// A kept shape brought up to date: written again if its object's world or its look changed,
// moved to another bucket if its kind, see-through or shadow flag did.
void RenderWorld::check(size_t bi, size_t i) {
  Bucket& b = buckets_[bi];
  const Entry& e = b.entries[i];
  const Shape* s = e.shape;
  if (!s) return;
  const uint32_t ni = node(e.object);
  if (e.nodeVersion == nodes_[ni].version && e.kind == s->kind() && e.mesh == s->mesh() && e.unlit == s->unlit() &&
      e.glow == s->glow() && e.casts == s->castShadows() && std::memcmp(&e.color, &s->color(), sizeof e.color) == 0)
    return;
  if (bucketOf(*s) != static_cast<int>(bi)) moving_.push_back(e.shape);
  else write(b, i, nodes_[ni]);
}

// The kept shapes of a moved object and of everything under it.
void RenderWorld::refreshTree(GameObject* top) {
  walkStack_.assign(1, top);
  while (!walkStack_.empty()) {
    GameObject* o = walkStack_.back();
    walkStack_.pop_back();
    if (!o->activeInHierarchy()) continue;  // nothing under it is kept
    const uint32_t i = o->id().index;
    if (i < nodes_.size())
      for (const Shape* s = nodes_[i].shapes; s; s = s->nextOnObject_)
        check(static_cast<size_t>(s->bucket_), s->slot_);
    for (GameObject* k : o->children()) walkStack_.push_back(k);
  }
}

// Brings the kept draws up to date: only what moved since the last frame (its scene's list of
// moved objects) and what joined since, unless that list is not whole (a frame went undrawn, a
// new scene): then every kept shape is looked at.
void RenderWorld::sync(Engine& engine) {
  restore();
  if (++frame_ == 0) {
    for (Node& n : nodes_) n.frame = 0;
    frame_ = 1;
  }
  list_.rewritten = 0;
  moving_.clear();
  movedObjects_.clear();
  const bool whole = engine.scene().takeMoved([&](GameObject* o) { movedObjects_.push_back(o); });
  if (!whole || lookAtAll_) {
    lookAtAll_ = false;
    for (size_t bi = 0; bi < buckets_.size(); ++bi)
      for (size_t i = 0; i < buckets_[bi].entries.size(); ++i) check(bi, i);
  } else {
    for (GameObject* o : movedObjects_) refreshTree(o);
    for (auto [bi, slot] : fresh_) check(bi, slot);
  }
  for (Shape* s : moving_) {
    if (bucketOf(*s) == s->bucket_) continue;  // seen twice, moved already
    take(*s);
    place(*s);
    write(buckets_[static_cast<size_t>(s->bucket_)], s->slot_, nodes_[node(s->gameObject)]);
  }
  fresh_.clear();
  for (Bucket& b : buckets_) tidy(b);
}

// --- the frame ----------------------------------------------------------------------------------

const DrawList& RenderWorld::frame(Engine& engine, const FrameSetup& setup) {
  list_.scene = engine.hasScene();
  list_.views.clear();
  list_.instances.clear();
  list_.particles.clear();
  list_.texts.clear();
  list_.lines.clear();
  list_.ui.clear();
  list_.lastScreenView = -1;
  list_.sun.casters.clear();
  list_.sun.shadows = false;
  if (!list_.scene) return list_;
  Scene& sc = engine.scene();
  if (lookLoads_ != engine.sceneLoads()) {
    look_ = readLook(sc, engine);
    lookLoads_ = engine.sceneLoads();
  }
  engine.ui().layout();
  sync(engine);
  applyHits(engine);
  gatherScene();
  gatherSparks(engine);
  buildViews(engine, setup);
  if (setup.gizmos) gatherGizmos(engine);
  edgeFlash(engine, setup);
  gatherUi(engine);
  return list_;
}

}  // namespace iron
