/*
 * Moves objects along loops of waypoints by writing their transforms on update, and spins wheels.
 * The node lists sit on components of their own: one follower picks its path by the selected hero,
 * the other keeps to a single list that can also be drawn as an editor aid. A follower stores only
 * the index of its next node, sets it back to 0 when it falls outside the list, steps and turns
 * toward that node, and counts on once near enough. An empty list is reported as a content fault
 * and leaves the follower standing.
 */
#include "missions/path_traffic.h"

#include <functional>

#include "iron/engine.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "shell/hero.h"
#include "shell/main_menu.h"

namespace game {

void PathTraffic::describe(iron::Fields<PathTraffic>& f) { f.list("nodes", &PathTraffic::nodes); }

iron::vec3 PathTraffic::GetNodePos(int id) const {
  iron::GameObject* n = nodes.at(id);
  // An empty slot in the list gives the path object's own position, so the caller still gets a
  // point.
  return n ? n->transform.position() : transform().position();
}

void AgentTraffic::describe(iron::Fields<AgentTraffic>& f) {
  f.list("path", &AgentTraffic::path)
      .num("reachDistance", &AgentTraffic::reachDistance)
      .flag("drawGizmos", &AgentTraffic::drawGizmos)
      .num("speed", &AgentTraffic::speed)
      .num("rotSpeed", &AgentTraffic::rotSpeed);
}

// Out of the frame's way: the message is built only when the fault is there.
[[gnu::cold, gnu::noinline]] static void reportEmptyPath(const AgentTraffic& a, const PathTraffic* p) {
  // The fault's key holds the path's address, not the agent's, so agents sharing one empty path
  // raise the same fault.
  a.engine().contentFault(a.scene().file() + ": " + a.gameObject->path() + ": AgentTraffic.path[" +
                              std::to_string(selectedHero().index()) + "] has no nodes",
                          "AgentTraffic.empty|" + std::to_string(reinterpret_cast<uintptr_t>(p)));
}

PathTraffic* AgentTraffic::currentPath() {
  PathTraffic* p = path.at(selectedHero().index());
  if (!p) return nullptr;
  if (p->nodes.size() == 0) [[unlikely]] {
    reportEmptyPath(*this, p);
    return nullptr;
  }
  return p;
}

void AgentTraffic::update() {
  PathTraffic* p = currentPath();
  if (!p) return;  // stands still
  // A path swapped for a shorter one (another hero's) starts again at its first node.
  if (currentNodeID < 0 || static_cast<size_t>(currentNodeID) >= p->nodes.size()) currentNodeID = 0;
  iron::GameObject* node = p->nodes.at(currentNodeID);
  // The index is left alone, so the agent waits at an empty slot rather than going on to the node
  // after it.
  if (!node) return;
  iron::Transform& t = transform();
  const iron::vec3 pos = t.position();
  // The squared length of v is what reachDistance is compared with: a reachDistance of 4 is met 2
  // units from the node.
  const iron::vec3 v = node->transform.position() - pos;
  if (drawGizmos && iron::Gizmos::enabled) iron::Gizmos::get().line(pos, pos + v, {1, 0, 0, 1});
  // The node is reached: this frame only re-targets, without moving or turning.
  if (glm::dot(v, v) <= reachDistance) {
    ChangeDestNode();
    return;
  }
  const float dt = time().dt();
  // With a reachDistance of 0 or more, a zero v has already returned above, so there is a length
  // to divide by.
  const iron::vec3 d = glm::normalize(v);
  t.setPosition(pos + d * speed * dt);
  const iron::quat rot = t.rotation();
  t.setRotation(iron::turnTowards(rot, d, rotSpeed * dt));
}

void AgentTraffic::ChangeDestNode() {
  currentNodeID += 1;
  PathTraffic* p = path.peekAt(selectedHero().index());
  // Closes the loop: with 3 nodes the index runs 0, 1, 2, and the 3 that follows becomes 0.
  if (!p || static_cast<size_t>(currentNodeID) >= p->nodes.size()) currentNodeID = 0;
}

void Rotation::describe(iron::Fields<Rotation>& f) {
  f.vec("RotateAmount", &Rotation::RotateAmount).num("forwardSpeed", &Rotation::forwardSpeed);
}

// A RotateAmount of 10 on one axis at forwardSpeed 25 turns 250 degrees a second, so 5 degrees in
// a 0.02 s frame.
void Rotation::update() { transform().rotateLocal(forwardSpeed * RotateAmount * engine().time.dt()); }

void Tr::describe(iron::Fields<Tr>& f) { f.color("rayColor", &Tr::rayColor).list("path_objs", &Tr::path_objs); }

void Tr::ONdrawGizmos() {
  theArray.clear();
  std::function<void(iron::GameObject*)> collect = [&](iron::GameObject* o) {
    theArray.push_back(o);
    // An inactive child is not entered, so its whole subtree stays out of the path.
    for (iron::GameObject* c : o->children())
      if (c->activeSelf()) collect(c);
  };
  collect(gameObject);
  path_objs.items.clear();
  // Starts at 1 because entry 0 is this object itself, the root of the walk and no node.
  for (size_t i = 1; i < theArray.size(); ++i) path_objs.items.emplace_back(theArray[i]);
  for (auto& r : path_objs.items) r.site = path_objs.site;
  draw();
}

void Tr::lateUpdate() {
  if (iron::Gizmos::enabled) draw();
}

void Tr::draw() const {
  if (!iron::Gizmos::enabled) return;
  iron::Gizmos& g = iron::Gizmos::get();
  // Joins neighbours only: n nodes give n - 1 lines, with none from the last back to the first,
  // and the first node gets no sphere.
  for (size_t i = 1; i < path_objs.size(); ++i) {
    iron::GameObject* a = path_objs.items[i - 1].peek();
    iron::GameObject* b = path_objs.items[i].peek();
    if (!a || !b) continue;
    g.line(a->transform.position(), b->transform.position(), rayColor);
    g.wireSphere(b->transform.position(), 0.3f, rayColor);
  }
}

// reachdistance is not among these fields, so a scene cannot change it from 1.
void MoveOn::describe(iron::Fields<MoveOn>& f) {
  f.ref("pathtofollow", &MoveOn::pathtofollow)
      .num("currentwaypointid", &MoveOn::currentwaypointid)
      .num("speed", &MoveOn::speed)
      .num("rotationspeed", &MoveOn::rotationspeed);
}

void MoveOn::update() {
  Tr* p = pathtofollow.get();
  if (!p) return;
  const size_t n = p->path_objs.size();
  if (n == 0) {
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": MoveOn.pathtofollow has no nodes",
                          "MoveOn.empty|" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    return;
  }
  if (currentwaypointid < 0 || static_cast<size_t>(currentwaypointid) >= n) currentwaypointid = 0;
  iron::GameObject* node = p->path_objs.at(currentwaypointid);
  if (!node) return;
  iron::Transform& t = transform();
  const float dt = engine().time.dt();
  const iron::vec3 w = node->transform.position();
  const iron::vec3 pos = t.position();
  const float r = glm::length(w - pos);  // measured before the move
  const iron::vec3 next = iron::moveTowards(pos, w, speed * dt);
  t.setPosition(next);
  // Standing on the waypoint, the look rotation of a zero vector keeps the current heading.
  const iron::quat rot = t.rotation();
  t.setRotation(iron::turnTowards(rot, w - next, rotationspeed * dt));
  // r is from before the move: a step of 0.1 from 1.05 units away ends at 0.95, and the index goes
  // up on the next update.
  if (r <= reachdistance) currentwaypointid += 1;
  if (static_cast<size_t>(currentwaypointid) >= n) currentwaypointid = 0;
}

}  // namespace game
