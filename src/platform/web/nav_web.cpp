// Navigation in the web build: the same walkable mesh and crowd as src/platform/nav.cpp, on the
// WebAssembly build of Recast/Detour that the page loads from npm, reached through the bridge
// in web/nav_bridge.mjs (globalThis.IronNav). The scene's boxes are gathered as natively
// (nav_geometry.h); the bridge rasterizes them tile by tile and runs the crowd.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/nav.h"
#include "platform/nav_geometry.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace iron {

namespace {

// What the mesh is built for: a man-sized agent that steps over kerbs but not over crates.
constexpr float kAgentHeight = 2.0f;
constexpr float kAgentClimb = 0.4f;
constexpr float kMaxSlope = 45.0f;
constexpr int kTileCells = 64;
// Past this many cells the cell size grows, so a huge ground builds in a fraction of a second.
constexpr double kMaxCells = 1.0e6;
constexpr int kMaxNodes = 2048;
constexpr int kTargetValid = 3;  // the crowd's "target valid" state
constexpr unsigned char kWalkable = 63;

// --- the bridge -------------------------------------------------------------------------------

EM_JS(int, navBuild, (const float* verts, int nverts, const int* tris, const unsigned char* areas, int nboxes,
                      const float* lo, const float* hi, const float* s), {
  if (!globalThis.IronNav) return -2;
  const v = HEAPF32.slice(verts >> 2, (verts >> 2) + nverts * 3);
  const t = HEAP32.slice(tris >> 2, (tris >> 2) + nboxes * 36);
  const a = HEAPU8.slice(areas, areas + nboxes * 12);
  const bl = HEAPF32.slice(lo >> 2, (lo >> 2) + nboxes * 3);
  const bh = HEAPF32.slice(hi >> 2, (hi >> 2) + nboxes * 3);
  const f = HEAPF32.slice(s >> 2, (s >> 2) + 20);
  return globalThis.IronNav.build(v, t, a, bl, bh, {
    cs: f[0], ch: f[1], radius: f[2], walkableHeight: f[3], walkableClimb: f[4], walkableRadius: f[5],
    lo: [f[6], f[7], f[8]], hi: [f[9], f[10], f[11]], tw: f[12], th: f[13], tileBits: f[14],
    agentHeight: f[15], agentClimb: f[16], maxSlope: f[17], tileCells: f[18], maxNodes: f[19]
  });
});
EM_JS(int, navPolygons, (int h), { return globalThis.IronNav ? globalThis.IronNav.polygons(h) : 0; });
EM_JS(void, navFree, (int h), { if (globalThis.IronNav) globalThis.IronNav.free(h); });
EM_JS(int, navMakeCrowd, (int h, int n, float maxRadius), {
  return globalThis.IronNav && globalThis.IronNav.makeCrowd(h, n, maxRadius) ? 1 : 0;
});
EM_JS(double, navNearest, (int h, float px, float py, float pz, float ex, float ey, float ez, float* out), {
  const r = globalThis.IronNav.nearest(h, [px, py, pz], [ex, ey, ez]);
  HEAPF32[(out >> 2) + 0] = r[1];
  HEAPF32[(out >> 2) + 1] = r[2];
  HEAPF32[(out >> 2) + 2] = r[3];
  return r[0];
});
EM_JS(int, navAddAgent, (int h, float x, float y, float z, float radius, float height, float accel, float speed), {
  return globalThis.IronNav.addAgent(h, [x, y, z], [radius, height, accel, speed]);
});
EM_JS(void, navRemoveAgent, (int h, int i), { globalThis.IronNav.removeAgent(h, i); });
EM_JS(void, navUpdateAgent, (int h, int i, float radius, float height, float accel, float speed), {
  globalThis.IronNav.updateAgent(h, i, [radius, height, accel, speed]);
});
EM_JS(int, navRequestMove, (int h, int i, double ref, float x, float y, float z), {
  return globalThis.IronNav.requestMoveTarget(h, i, ref, [x, y, z]) ? 1 : 0;
});
EM_JS(void, navResetMove, (int h, int i), { globalThis.IronNav.resetMoveTarget(h, i); });
EM_JS(void, navUpdate, (int h, float dt), { globalThis.IronNav.update(h, dt); });
EM_JS(int, navAgentState, (int h, int i, float* out), {
  const a = globalThis.IronNav.agent(h, i);
  if (!a) return 0;
  for (let k = 0; k < 10; ++k) HEAPF32[(out >> 2) + k] = a[k];
  return 1;
});

// An agent as the crowd holds it.
struct AgentState {
  vec3 npos{0}, vel{0}, target{0};
  int targetState = 0;
};
bool agentState(int h, int i, AgentState& s) {
  float f[10];
  if (!navAgentState(h, i, f)) return false;
  s.npos = {f[0], f[1], f[2]};
  s.vel = {f[3], f[4], f[5]};
  s.target = {f[6], f[7], f[8]};
  s.targetState = static_cast<int>(f[9]);
  return true;
}

// --- the scene's boxes (gathered as natively) ---------------------------------------------------

// The 12 triangles' walkable flags by their slope (the native build's Recast marks them itself).
void markWalkable(const std::vector<float>& verts, const std::vector<int>& tris, std::vector<unsigned char>& areas) {
  const float walkableThr = std::cos(kMaxSlope * kDeg2Rad);
  areas.reserve(tris.size() / 3);
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    auto at = [&](int i) { return vec3(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]); };
    const vec3 a = at(tris[t]);
    const vec3 n = glm::cross(at(tris[t + 1]) - a, at(tris[t + 2]) - a);
    const float len = glm::length(n);
    areas.push_back(len > 0 && n.y / len > walkableThr ? kWalkable : 0);
  }
}

int nextPow2Bits(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

float wrap180(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
}

}  // namespace

struct NavSystem::Impl {
  Engine* engine = nullptr;
  int mesh = 0;  // the bridge's handle, 0 for none
  bool crowd = false;
  int capacity = 0;
  float maxRadius = 0.5f;
  int polygons = 0;
  std::vector<NavAgent*> agents;  // enabled agents on running objects, placed or waiting

  void freeAll() {
    if (mesh > 0) navFree(mesh);
    mesh = 0;
    crowd = false;
    polygons = 0;
    capacity = 0;
  }
  bool makeCrowd(int n) {
    crowd = navMakeCrowd(mesh, n, maxRadius) != 0;
    if (crowd) capacity = n;
    return crowd;
  }
};

// --- the agent ----------------------------------------------------------------------------------

void NavAgent::describe(Fields<NavAgent>& f) {
  f.num("speed", &NavAgent::speed)
      .num("angularSpeed", &NavAgent::angularSpeed)
      .num("acceleration", &NavAgent::acceleration)
      .num("radius", &NavAgent::radius)
      .num("height", &NavAgent::height)
      .num("stoppingDistance", &NavAgent::stoppingDistance);
}

void NavAgent::setDestination(vec3 t) {
  if (hasDestination_ && t == destination_) return;
  destination_ = t;
  hasDestination_ = true;
  requested_ = false;
  stopped_ = false;
}

void NavAgent::resetPath() {
  hasDestination_ = false;
  requested_ = false;
  stopped_ = false;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd) navResetMove(system_->impl()->mesh, agentIndex);
}

float NavAgent::remainingDistance() const {
  if (!hasDestination_) return 0;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd) {
    AgentState s;
    if (agentState(system_->impl()->mesh, agentIndex, s) && s.targetState == kTargetValid)
      return glm::distance(s.npos, s.target);
  }
  return glm::distance(transform().position(), destination_);
}

void NavAgent::onEnabled() {
  if (NavSystem* s = navigation(engine())) s->attach(this);
}

void NavAgent::onDisabled() {
  if (system_) system_->detach(this);
  velocity_ = vec3(0);
}

NavAgent::~NavAgent() {
  if (system_) system_->detach(this);
}

// --- the system ---------------------------------------------------------------------------------

NavSystem::NavSystem() : impl_(new Impl) {}

NavSystem::~NavSystem() {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->freeAll();
  delete impl_;
}

int NavSystem::polygonCount() const { return impl_->polygons; }

NavSystem* navigation(Engine& e) { return e.system<NavSystem>(); }

void NavSystem::sceneLoaded(Scene& scene) {
  Impl& m = *impl_;
  m.engine = scene.engine();
  m.freeAll();
  // Cheap scenes: nothing to build without an agent (active or waiting to be shown).
  float radius = 0;
  bool anyAgent = false;
  scene.forEachObject([&](GameObject& o) {
    for (NavAgent* a : o.getAll<NavAgent>()) {
      anyAgent = true;
      radius = std::max(radius, a->radius);
    }
  });
  if (!anyAgent) return;
  m.maxRadius = std::max(radius, 0.1f);

  std::vector<WorldBox> boxes;
  collectBoxes(scene, boxes);
  if (boxes.empty()) return;
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  triangulate(boxes, verts, tris);
  markWalkable(verts, tris, areas);

  vec3 lo(1e30f), hi(-1e30f);
  std::vector<float> boxLo, boxHi;
  for (const WorldBox& b : boxes) {
    lo = glm::min(lo, b.lo);
    hi = glm::max(hi, b.hi);
    boxLo.insert(boxLo.end(), {b.lo.x, b.lo.y, b.lo.z});
    boxHi.insert(boxHi.end(), {b.hi.x, b.hi.y, b.hi.z});
  }
  lo -= vec3(1.0f);
  hi += vec3(1.0f, kAgentHeight + 1.0f, 1.0f);

  float cs = std::max(0.1f, m.maxRadius * 0.5f);
  const double area = double(hi.x - lo.x) * double(hi.z - lo.z);
  if (area / (double(cs) * cs) > kMaxCells) cs = static_cast<float>(std::sqrt(area / kMaxCells));
  const float ch = std::max(0.1f, (hi.y - lo.y) / 8000.0f);  // spans hold 13 bits of height
  const float tileWorld = kTileCells * cs;
  const int tw = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / tileWorld)));
  const int th = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / tileWorld)));
  const int tileBits = std::min(nextPow2Bits(static_cast<unsigned>(tw * th)), 14);
  const float settings[20] = {cs,
                              ch,
                              m.maxRadius,
                              std::ceil(kAgentHeight / ch),
                              std::floor(kAgentClimb / ch),
                              std::ceil(m.maxRadius / cs),
                              lo.x, lo.y, lo.z, hi.x, hi.y, hi.z,
                              static_cast<float>(tw),
                              static_cast<float>(th),
                              static_cast<float>(tileBits),
                              kAgentHeight,
                              kAgentClimb,
                              kMaxSlope,
                              static_cast<float>(kTileCells),
                              static_cast<float>(kMaxNodes)};
  const int h = navBuild(verts.data(), static_cast<int>(verts.size() / 3), tris.data(), areas.data(),
                         static_cast<int>(boxes.size()), boxLo.data(), boxHi.data(), settings);
  if (h == -2) {
    m.engine->warn("navigation is unavailable in this page: the agents do not move");
    return;
  }
  if (h < 0) {
    m.engine->warn("the walkable mesh could not be set up");
    return;
  }
  if (h == 0) return;  // nothing walkable
  m.mesh = h;
  m.polygons = navPolygons(h);
  int count = 0;
  scene.forEachObject([&](GameObject& o) { count += static_cast<int>(o.getAll<NavAgent>().size()); });
  if (!m.makeCrowd(std::max(32, count * 2))) m.freeAll();
}

void NavSystem::sceneUnloading(Scene&) {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->agents.clear();
  impl_->freeAll();
}

namespace {
double findOnMesh(int mesh, vec3 p, vec3 ext, vec3& out) {
  if (mesh <= 0) return 0;
  float f[3];
  const double ref = navNearest(mesh, p.x, p.y, p.z, ext.x, ext.y, ext.z, f);
  if (ref == 0) return 0;
  out = {f[0], f[1], f[2]};
  return ref;
}
}  // namespace

bool NavSystem::nearestPoint(vec3 p, vec3 ext, vec3& out) const { return findOnMesh(impl_->mesh, p, ext, out) != 0; }

void NavSystem::attach(NavAgent* a) {
  if (a->system_ == this) return;
  a->system_ = this;
  a->agentIndex = -1;
  a->requested_ = false;
  impl_->agents.push_back(a);
}

void NavSystem::detach(NavAgent* a) {
  removeFromCrowd(a);
  a->system_ = nullptr;
  std::erase(impl_->agents, a);
}

void NavSystem::removeFromCrowd(NavAgent* a) {
  if (a->agentIndex >= 0 && impl_->crowd) navRemoveAgent(impl_->mesh, a->agentIndex);
  a->agentIndex = -1;
  a->requested_ = false;
}

namespace {
struct Params {
  float radius, height, accel, speed;
};
Params paramsOf(const NavAgent& a) {
  return {std::max(0.05f, a.radius), std::max(0.1f, a.height), std::max(0.0f, a.acceleration), std::max(0.0f, a.speed)};
}
void rememberParams(NavAgent& a, float& s, float& acc, float& r, float& h) {
  s = a.speed;
  acc = a.acceleration;
  r = a.radius;
  h = a.height;
}
}  // namespace

// Puts the agent on the mesh at the point nearest its object.
bool NavSystem::place(NavAgent* a, vec3 p) {
  Impl& m = *impl_;
  vec3 onMesh;
  const float reach = std::max(2.0f, a->radius * 4);
  if (!nearestPoint(p, {reach, 4.0f, reach}, onMesh)) return false;
  const Params q = paramsOf(*a);
  int idx = navAddAgent(m.mesh, onMesh.x, onMesh.y, onMesh.z, q.radius, q.height, q.accel, q.speed);
  if (idx < 0 && growCrowd()) idx = navAddAgent(m.mesh, onMesh.x, onMesh.y, onMesh.z, q.radius, q.height, q.accel, q.speed);
  if (idx < 0) return false;
  a->agentIndex = idx;
  a->baseOffset_ = p.y - onMesh.y;
  a->lastWritten_ = p;
  a->requested_ = false;
  rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
  return true;
}

// A full crowd is rebuilt twice as large with every placed agent where it stands.
bool NavSystem::growCrowd() {
  Impl& m = *impl_;
  std::vector<std::pair<NavAgent*, vec3>> placed;
  for (NavAgent* a : m.agents)
    if (a->agentIndex >= 0) {
      AgentState s;
      if (agentState(m.mesh, a->agentIndex, s)) placed.push_back({a, s.npos});
    }
  if (!m.makeCrowd(m.capacity * 2)) return false;
  for (auto& [a, p] : placed) {
    const Params q = paramsOf(*a);
    a->agentIndex = navAddAgent(m.mesh, p.x, p.y, p.z, q.radius, q.height, q.accel, q.speed);
    a->requested_ = false;
  }
  return true;
}

void NavSystem::afterUpdate() {
  Impl& m = *impl_;
  if (!m.crowd || m.agents.empty()) return;
  const float dt = m.engine->time.deltaTime;

  for (NavAgent* a : std::vector<NavAgent*>(m.agents)) {
    const vec3 p = a->transform().position();
    if (a->agentIndex >= 0 && glm::distance(p, a->lastWritten_) > 1e-3f) removeFromCrowd(a);  // moved by the game
    if (a->agentIndex < 0 && !place(a, p)) {
      if (!a->faultShown_) {
        a->faultShown_ = true;
        m.engine->contentFault(a->scene().file() + ": " + a->gameObject->path() +
                                   ": NavAgent: the object is not on the walkable mesh; it does not move",
                               "nav-off-mesh:" + a->gameObject->path());
      }
      continue;
    }
    if (a->speed != a->paramSpeed_ || a->acceleration != a->paramAccel_ || a->radius != a->paramRadius_ ||
        a->height != a->paramHeight_) {
      const Params q = paramsOf(*a);
      navUpdateAgent(m.mesh, a->agentIndex, q.radius, q.height, q.accel, q.speed);
      rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
    }
    if (a->hasDestination_ && !a->requested_) {
      // A destination off the mesh (a hero in the air, inside a crate) means the nearest point on it.
      vec3 target;
      const float reach = std::max(5.0f, a->radius * 4);
      const double ref = findOnMesh(m.mesh, a->destination_, {reach, 50.0f, reach}, target);
      if (ref != 0 && navRequestMove(m.mesh, a->agentIndex, ref, target.x, target.y, target.z)) {
        a->requested_ = true;
        a->requestedAt_ = target;
      }
    }
    if (a->requested_ && !a->stopped_ && a->stoppingDistance > 0) {
      AgentState s;
      if (agentState(m.mesh, a->agentIndex, s) && glm::distance(s.npos, a->requestedAt_) <= a->stoppingDistance) {
        navResetMove(m.mesh, a->agentIndex);
        a->stopped_ = true;
      }
    }
  }

  // Time scale 0: the agents stand where they are.
  if (dt <= 0) {
    for (NavAgent* a : m.agents) a->velocity_ = vec3(0);
    return;
  }
  navUpdate(m.mesh, dt);

  for (NavAgent* a : m.agents) {
    if (a->agentIndex < 0) continue;
    AgentState s;
    if (!agentState(m.mesh, a->agentIndex, s)) continue;
    Transform& t = a->transform();
    t.setPosition({s.npos.x, s.npos.y + a->baseOffset_, s.npos.z});
    a->lastWritten_ = t.position();
    a->velocity_ = s.vel;
    // Turn about the world up toward the direction of motion, at most angularSpeed this frame.
    const vec2 flat(a->velocity_.x, a->velocity_.z);
    if (glm::length(flat) < 1e-3f) continue;
    const vec3 fwd = t.forward();
    const float have = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    const float want = std::atan2(flat.x, flat.y) * kRad2Deg;
    const float maxStep = std::max(0.0f, a->angularSpeed) * dt;
    const float turn = std::clamp(wrap180(want - have), -maxStep, maxStep);
    if (turn != 0) t.setRotation(glm::angleAxis(turn * kDeg2Rad, kUp) * t.rotation());
  }
}

void registerNavTypes(TypeRegistry& r) { r.add<NavAgent>("NavAgent"); }

}  // namespace iron
