// The navigation agents and the system that moves them, the same in every build: agents join
// and leave the crowd, are put on the mesh where their objects stand, and take their poses from
// the crowd once per frame. The crowd itself is the backend's (nav_crowd.h).
#include <algorithm>
#include <cmath>

#include "iron/nav.h"
#include "platform/nav_crowd.h"
#include "iron/scene.h"

namespace iron {

namespace {

// Counts the bits needed to number v things, the smallest n with 2^n at least v: 0 and 1 give 0, 5
// gives 3, 8 gives 3.
int nextPow2Bits(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

// Clamps only the copy sent to the crowd, so a radius of 0 arrives as 0.05 and a negative speed as
// 0 while the component keeps what the game wrote.
CrowdParams paramsOf(const NavAgent& a) {
  return {std::max(0.05f, a.radius), std::max(0.1f, a.height), std::max(0.0f, a.acceleration), std::max(0.0f, a.speed)};
}

// Keeps the raw fields, not the clamped ones. afterUpdate compares them with the raw fields, so a
// remembered clamped value would differ every frame and update the crowd each time.
void rememberParams(NavAgent& a, float& s, float& acc, float& r, float& h) {
  s = a.speed;
  acc = a.acceleration;
  r = a.radius;
  h = a.height;
}

}  // namespace

// Needs at least one box; with none the bounds would stay inverted, so sceneLoaded returns before
// calling it.
MeshPlan planMesh(const std::vector<WorldBox>& boxes, float maxRadius) {
  MeshPlan p;
  p.lo = vec3(1e30f);
  p.hi = vec3(-1e30f);
  for (const WorldBox& b : boxes) {
    p.lo = glm::min(p.lo, b.lo);
    p.hi = glm::max(p.hi, b.hi);
  }
  p.lo -= vec3(1.0f);
  p.hi += vec3(1.0f, kAgentHeight + 1.0f, 1.0f);

  p.radius = maxRadius;
  // Half the widest radius puts about two cells across it: a radius of 0.5 gives cells of 0.25 and
  // a walkableRadius of 2.
  p.cs = std::max(0.1f, maxRadius * 0.5f);
  const double area = double(p.hi.x - p.lo.x) * double(p.hi.z - p.lo.z);
  // A footprint of 1000 by 1000 at 0.25 would need 16 million cells, so the cell size becomes
  // sqrt(1000000 / 1000000) = 1.
  if (area / (double(p.cs) * p.cs) > kMaxCells) p.cs = static_cast<float>(std::sqrt(area / kMaxCells));
  // The height range is split into at most 8000 steps, below the 8192 that 13 bits count. Up to
  // 800 units tall the step stays 0.1; 1600 units give 0.2.
  p.ch = std::max(0.1f, (p.hi.y - p.lo.y) / 8000.0f);  // spans hold 13 bits of height
  // Height and radius round up and climb rounds down, so rounding to cells never grants an agent
  // more room or a higher step than it has. At a step of 0.1 that is 20 cells of height and 4 of
  // climb.
  p.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / p.ch));
  p.walkableClimb = static_cast<int>(std::floor(kAgentClimb / p.ch));
  p.walkableRadius = static_cast<int>(std::ceil(maxRadius / p.cs));

  // With cells of 0.25 a tile is 64 * 0.25 = 16 units wide, so a mesh 100 units long takes 7
  // tiles, the last one partly empty; 7 by 7 tiles need 6 bits.
  p.tileWorld = kTileCells * p.cs;
  p.tw = std::max(1, static_cast<int>(std::ceil((p.hi.x - p.lo.x) / p.tileWorld)));
  p.th = std::max(1, static_cast<int>(std::ceil((p.hi.z - p.lo.z) / p.tileWorld)));
  p.tileBits = std::min(nextPow2Bits(static_cast<unsigned>(p.tw * p.th)), 14);
  return p;
}

// --- the agent ----------------------------------------------------------------------------------

void NavAgent::describe(Fields<NavAgent>& f) {
  f.num("speed", &NavAgent::speed)
      .num("angularSpeed", &NavAgent::angularSpeed)
      .num("acceleration", &NavAgent::acceleration)
      .num("radius", &NavAgent::radius)
      .num("height", &NavAgent::height)
      .num("stoppingDistance", &NavAgent::stoppingDistance);
}

// Repeating the current destination changes nothing, so a game may call this every frame without a
// new path request. A new one clears requested_, and the next afterUpdate passes it to the crowd.
void NavAgent::setDestination(vec3 t) {
  if (hasDestination_ && t == destination_) return;
  destination_ = t;
  hasDestination_ = true;
  requested_ = false;
  stopped_ = false;
}

// The crowd is told here because afterUpdate does not look for dropped destinations; without the
// call the agent would walk on to its old target.
void NavAgent::resetPath() {
  hasDestination_ = false;
  requested_ = false;
  stopped_ = false;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd->hasCrowd()) system_->impl()->crowd->resetMove(agentIndex);
}

// A straight line, not the length of the path. It measures to the crowd's own target once that is
// valid, and until then from the object to the destination as given.
float NavAgent::remainingDistance() const {
  if (!hasDestination_) return 0;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd->hasCrowd()) {
    CrowdAgentState s;
    if (system_->impl()->crowd->agent(agentIndex, s) && s.targetValid) return glm::distance(s.position, s.target);
  }
  return glm::distance(transform().position(), destination_);
}

// Only joins the system's list; the crowd agent is made by the next afterUpdate that finds a crowd
// and a place on the mesh.
void NavAgent::onEnabled() {
  if (NavSystem* s = navigation(engine())) s->attach(this);
}

void NavAgent::onDisabled() {
  if (system_) system_->detach(this);
  velocity_ = vec3(0);
}

// system_ is null when the agent was already detached or the system or scene let go of it first,
// so a system that is gone is not called.
NavAgent::~NavAgent() {
  if (system_) system_->detach(this);
}

// --- the system ---------------------------------------------------------------------------------

NavSystem::NavSystem() : impl_(new Impl) {}

// Agents may outlive the system, so their pointers to it are cleared before it goes.
NavSystem::~NavSystem() {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->freeAll();
  delete impl_;
}

int NavSystem::polygonCount() const { return impl_->crowd->polygons(); }

NavSystem* navigation(Engine& e) { return e.system<NavSystem>(); }

NavSystem::MeshSource NavSystem::meshSource() const { return impl_->crowd->source(); }

// The dot counts as an extension only after the last slash: "a/town.scene" gives "a/town.nav", and
// "a.b/town" gives "a.b/town.nav".
std::string NavSystem::bakePath(const std::string& sceneFile) {
  const size_t dot = sceneFile.rfind('.');
  const size_t slash = sceneFile.rfind('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? sceneFile.substr(0, dot) : sceneFile) + ".nav";
}

std::string NavSystem::bakeFile() const { return impl_->crowd->bakeFile(); }

// Builds the mesh first and then the crowd on it. Each early return leaves no crowd, and
// afterUpdate then does nothing for the scene.
void NavSystem::sceneLoaded(Scene& scene) {
  Impl& m = *impl_;
  m.engine = scene.engine();
  m.crowd->sceneStarts();
  m.capacity = 0;
  // Cheap scenes: nothing to build without an agent (active or waiting to be shown).
  float radius = 0;
  bool anyAgent = false;
  int agentCount = 0;
  scene.forEachObject([&](GameObject& o) {
    for (NavAgent* a : o.getAll<NavAgent>()) {
      anyAgent = true;
      ++agentCount;
      // One mesh serves every agent, so it is planned for the widest.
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
  triangulate(boxes, verts, tris);
  if (!m.crowd->build(scene, boxes, verts, tris, planMesh(boxes, m.maxRadius), keepBake)) return;
  // Room for twice the agents found, at least 32, lets some spawn later before growCrowd must
  // rebuild: 10 agents get 32 places, 40 get 80. Without a crowd the mesh is of no use and is
  // freed too.
  if (!m.makeCrowd(std::max(32, agentCount * 2))) m.freeAll();
}

// Cuts the agents loose before the crowd is freed, so their later onDisabled or destructor skips
// detach.
void NavSystem::sceneUnloading(Scene&) {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->agents.clear();
  impl_->freeAll();
}

bool NavSystem::nearestPoint(vec3 p, vec3 ext, vec3& out) const { return impl_->crowd->nearest(p, ext, out) != 0; }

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

// The agent stays on the system's list, so afterUpdate can place it again. Its path goes with the
// crowd agent, hence requested_ is cleared to have the destination sent anew.
void NavSystem::removeFromCrowd(NavAgent* a) {
  if (a->agentIndex >= 0 && impl_->crowd->hasCrowd()) impl_->crowd->removeAgent(a->agentIndex);
  a->agentIndex = -1;
  a->requested_ = false;
}

// Puts the agent on the mesh at the point nearest its object.
bool NavSystem::place(NavAgent* a, vec3 p) {
  NavCrowd& c = *impl_->crowd;
  vec3 onMesh;
  const float reach = std::max(2.0f, a->radius * 4);
  if (!nearestPoint(p, {reach, 4.0f, reach}, onMesh)) return false;
  const CrowdParams params = paramsOf(*a);
  int idx = c.addAgent(onMesh, params);
  // A negative index means a full crowd, so it is grown and tried once more.
  if (idx < 0 && growCrowd()) idx = c.addAgent(onMesh, params);
  if (idx < 0) return false;
  a->agentIndex = idx;
  // The object's height above the mesh is kept and added back each frame: a pivot at 1.5 over a
  // mesh point at 0.5 stays 1.0 above it.
  a->baseOffset_ = p.y - onMesh.y;
  a->lastWritten_ = p;
  a->requested_ = false;
  rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
  return true;
}

// A full crowd is rebuilt twice as large with every placed agent where it stands.
bool NavSystem::growCrowd() {
  Impl& m = *impl_;
  // Positions are copied out before makeCrowd, which drops the old agents. Their new indexes may
  // differ, and their paths are requested again by afterUpdate.
  std::vector<std::pair<NavAgent*, vec3>> placed;
  for (NavAgent* a : m.agents)
    if (a->agentIndex >= 0) {
      CrowdAgentState s;
      if (m.crowd->agent(a->agentIndex, s)) placed.push_back({a, s.position});
    }
  if (!m.makeCrowd(m.capacity * 2)) return false;
  for (auto& [a, p] : placed) {
    a->agentIndex = m.crowd->addAgent(p, paramsOf(*a));
    a->requested_ = false;
  }
  return true;
}

// Works in three passes: bring the crowd up to date with the objects and their fields, step it
// once, then write the results back to the transforms.
void NavSystem::afterUpdate() {
  Impl& m = *impl_;
  NavCrowd& c = *m.crowd;
  if (!c.hasCrowd() || m.agents.empty()) return;
  const float dt = m.engine->time.deltaTime;

  m.stepping.assign(m.agents.begin(), m.agents.end());  // kept between frames: no allocation
  for (NavAgent* a : m.stepping) {
    const vec3 p = a->transform().position();
    // A jump since the last written position, such as a teleport, drops the crowd agent, and the
    // next line places it afresh at the new spot.
    if (a->agentIndex >= 0 && glm::distance(p, a->lastWritten_) > 1e-3f) removeFromCrowd(a);  // moved by the game
    if (a->agentIndex < 0 && !place(a, p)) {
      if (!a->faultShown_) {
        // The fault is told once per agent, but placing is tried again every frame, so an object
        // that later reaches the mesh starts moving.
        a->faultShown_ = true;
        m.engine->contentFault(a->scene().file() + ": " + a->gameObject->path() +
                                   ": NavAgent: the object is not on the walkable mesh; it does not move",
                               "nav-off-mesh:" + a->gameObject->path());
      }
      continue;
    }
    if (a->speed != a->paramSpeed_ || a->acceleration != a->paramAccel_ || a->radius != a->paramRadius_ ||
        a->height != a->paramHeight_) {
      c.updateAgent(a->agentIndex, paramsOf(*a));
      rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
    }
    if (a->hasDestination_ && !a->requested_) {
      // A destination off the mesh (a hero in the air, inside a crate) means the nearest point on it.
      vec3 target;
      const float reach = std::max(5.0f, a->radius * 4);
      const uint64_t polygon = c.nearest(a->destination_, {reach, 50.0f, reach}, target);
      // On failure requested_ stays false and the request is repeated next frame.
      if (polygon && c.requestMove(a->agentIndex, polygon, target)) {
        a->requested_ = true;
        a->requestedAt_ = target;
      }
    }
    if (a->requested_ && !a->stopped_ && a->stoppingDistance > 0) {
      CrowdAgentState s;
      // Measured to the point on the mesh, since the destination itself may hang out of reach
      // above it. stopped_ makes the reset happen once, while the destination stays set.
      if (c.agent(a->agentIndex, s) && glm::distance(s.position, a->requestedAt_) <= a->stoppingDistance) {
        c.resetMove(a->agentIndex);
        a->stopped_ = true;
      }
    }
  }

  // Time scale 0: the agents stand where they are.
  if (dt <= 0) {
    for (NavAgent* a : m.agents) a->velocity_ = vec3(0);
    return;
  }
  c.update(dt);

  for (NavAgent* a : m.agents) {
    CrowdAgentState s;
    if (a->agentIndex < 0 || !c.agent(a->agentIndex, s)) continue;
    Transform& t = a->transform();
    t.setPosition({s.position.x, s.position.y + a->baseOffset_, s.position.z});
    // Read back from the transform, so rounding under a parent is not taken for a move by the
    // game.
    a->lastWritten_ = t.position();
    a->velocity_ = s.velocity;
    // Turn about the world up toward the direction of motion, at most angularSpeed this frame.
    if (glm::length(vec2(a->velocity_.x, a->velocity_.z)) < 1e-3f) continue;
    // At 120 degrees per second and a frame of 1/60 s the turn is at most 2 degrees.
    t.turnToward(a->velocity_, std::max(0.0f, a->angularSpeed) * dt);
  }
}

void registerNavTypes(TypeRegistry& r) { r.add<NavAgent>("NavAgent"); }

}  // namespace iron
