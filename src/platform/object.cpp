/*
 * Keeps the tree of objects: where each stands in the world, which are active, and when their
 * components' hooks run. World poses are worked out by walking up the parents from local position,
 * rotation and scale. An object is active in the hierarchy when its own flag and its parent's
 * state both allow it; changing the flag or the parent refreshes the subtree and then reports each
 * change to the scene. Before an object is born, such changes are recorded without running hooks.
 */
#include "iron/object.h"

#include <algorithm>

#include "iron/engine.h"
#include "iron/fields.h"
#include "iron/scene.h"
#include "iron/scratch.h"

namespace iron {

// --- transform ---------------------------------------------------------------------------------

mat4 Transform::localMatrix() const {
  // Scaling the rotation's columns applies scale first, then rotation, then the translation in the
  // last column.
  mat4 m = glm::mat4_cast(localRotation_);
  m[0] *= localScale_.x;
  m[1] *= localScale_.y;
  m[2] *= localScale_.z;
  m[3] = vec4(localPosition_, 1);
  return m;
}

mat4 Transform::worldMatrix() const {
  const Transform* p = parent();
  return p ? p->worldMatrix() * localMatrix() : localMatrix();
}

namespace {
// The world pose of a transform as position, rotation and scale, composed without matrices.
// Exact while every ancestor's scale is uniform; `uniform` reports whether that holds.
struct Pose {
  vec3 p;
  quat r;
  vec3 s;
  bool uniform;
};
bool isUniform(vec3 s) { return s.x == s.y && s.y == s.z; }
// The transform's own scale is left out of `uniform`, since it acts along the transform's own
// axes; it counts only for what lies below its children.
Pose worldPose(const Transform& t) {
  const Transform* parent = t.parent();
  if (!parent) return {t.localPosition(), t.localRotation(), t.localScale(), true};
  const Pose pp = worldPose(*parent);
  return {pp.p + pp.r * (pp.s * t.localPosition()), pp.r * t.localRotation(), pp.s * t.localScale(),
          pp.uniform && isUniform(pp.s)};
}
}  // namespace

vec3 Transform::childPosition() const {
  // Needs a parent; the pointer is used unchecked.
  const Transform* p = parent();
  // Under a root (a path's nodes, a model's parts): the parent's local pose is its world pose.
  if (!p->owner_->parent()) return p->localPosition_ + p->localRotation_ * (p->localScale_ * localPosition_);
  const Pose pp = worldPose(*p);
  if (pp.uniform) return pp.p + pp.r * (pp.s * localPosition_);
  // A non-uniform scale higher up can shear what is rotated below it, which position, rotation and
  // scale cannot express, so the full matrix is used.
  return vec3(p->worldMatrix() * vec4(localPosition_, 1));
}

void Transform::setChildPosition(vec3 w) {
  const Transform* p = parent();
  const Pose pp = worldPose(*p);
  if (pp.uniform && pp.s.x != 0) {
    // Undoes childPosition in reverse order: with an unrotated parent at 4 and scale 2, a world
    // coordinate of 10 gives (10 - 4) / 2 = 3.
    setLocalPosition((glm::inverse(pp.r) * (w - pp.p)) / pp.s);
    return;
  }
  setLocalPosition(vec3(glm::inverse(p->worldMatrix()) * vec4(w, 1)));
}

quat Transform::childRotation() const { return parent()->rotation() * localRotation_; }

// Normalizing keeps rounding errors from building up over repeated turns.
void Transform::setChildRotation(quat w) { setLocalRotation(glm::normalize(glm::inverse(parent()->rotation()) * w)); }

void Transform::lookAt(vec3 target) { setRotation(lookRotation(target - position(), kUp, rotation())); }

void Transform::turnToward(vec3 dir, float maxDegrees) {
  // A direction that is nearly vertical has no heading to turn to.
  if (dir.x * dir.x + dir.z * dir.z < 1e-10f || maxDegrees <= 0) return;
  const vec3 f = forward();
  const float have = std::atan2(f.x, f.z) * kRad2Deg;
  const float want = std::atan2(dir.x, dir.z) * kRad2Deg;
  // Wrapping picks the short way round: from -170 to 170 is a turn of -20, not 340, and a limit of
  // 2 makes it -2.
  const float turn = std::clamp(wrap180(want - have), -maxDegrees, maxDegrees);
  // Multiplying from the left turns about the world's up axis, so the object's tilt is kept.
  if (turn != 0) setRotation(glm::angleAxis(turn * kDeg2Rad, kUp) * rotation());
}

// --- object ------------------------------------------------------------------------------------

GameObject::GameObject(Scene* scene, std::string n) : name(std::move(n)), scene_(scene) {}
GameObject::~GameObject() = default;

void GameObject::noteMoved() { scene_->noteMoved(this); }

void GameObject::setActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // An unborn or destroyed object only records the flag.
  if (!born_ || destroyed_) return;
  Scratch<std::pair<GameObject*, bool>> changed;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true, *changed);
  // Flags first for the whole subtree, then the hooks, so a hook sees the final state.
  for (auto& [o, on] : *changed) {
    if (on) scene_->activated(o);
    else scene_->deactivated(o);
  }
}

// Lists only objects whose effective state changes: under an inactive parent, switching a child on
// lists nothing.
void GameObject::refreshActive(bool parentActive, std::vector<std::pair<GameObject*, bool>>& changed) {
  const bool now = parentActive && activeSelf_;
  if (now != activeInHierarchy_) {
    activeInHierarchy_ = now;
    changed.emplace_back(this, now);
  }
  for (GameObject* c : children_) c->refreshActive(now, changed);
}

// A null parent makes the object a root. The current parent, the object itself and its own
// descendants are ignored.
void GameObject::setParent(GameObject* p, bool keepWorld) {
  if (p == parent_ || p == this) return;
  for (GameObject* a = p; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  // The world pose must be read before the links change, as it depends on the old parent.
  const vec3 wp = transform.position();
  const quat wr = transform.rotation();
  if (parent_) std::erase(parent_->children_, this);
  else scene_->dropRoot(this);
  parent_ = p;
  if (p) p->children_.push_back(this);
  else scene_->adoptRoot(this);
  // Position and rotation are restored but scale is not, so the object's world size follows the
  // new parent.
  if (keepWorld) {
    transform.setPosition(wp);
    transform.setRotation(wr);
  }
  markMoved();  // under another parent, it is elsewhere even where its local pose is the same
  if (!born_) return;
  Scratch<std::pair<GameObject*, bool>> changed;
  refreshActive(parent_ ? parent_->activeInHierarchy_ : true, *changed);
  for (auto& [o, on] : *changed) {
    if (on) scene_->activated(o);
    else scene_->deactivated(o);
  }
}

// Looks at direct children only and returns the first match, or null.
GameObject* GameObject::child(std::string_view n) const {
  for (GameObject* c : children_)
    if (c->name == n && !c->destroyed_) return c;
  return nullptr;
}

std::string GameObject::path() const { return parent_ ? parent_->path() + "/" + name : name; }

// Takes ownership and returns a plain pointer. The owner and type are set before the field
// initializers and the scene's notice; hooks run here only on an object already born and active,
// with loaded() before onEnabled().
Component* GameObject::add(std::unique_ptr<Component> c) {
  Component* raw = c.get();
  raw->gameObject = this;
  // An unregistered type leaves type_ null: no initializers run and typeName() gives "?".
  if (!raw->type_) raw->type_ = TypeRegistry::global().find(typeid(*raw));
  if (raw->type_)
    for (auto& f : raw->type_->fields)
      if (f.init) f.init(*raw);
  components_.push_back(std::move(c));
  scene_->onComponentAdded(raw);
  if (born_ && activeInHierarchy_ && !destroyed_) {
    raw->live_ = raw->enabled();
    raw->loaded_ = true;
    raw->loaded();
    if (raw->enabled()) {
      raw->onEnabled();
      scene_->onBecameRunning(raw);
    }
  }
  return raw;
}

// --- component ---------------------------------------------------------------------------------

const Time Component::kNoTime{};

// Valid only once the component has been added to an object.
Scene& Component::scene() const { return *gameObject->scene(); }
Engine& Component::engine() const { return *gameObject->scene()->engine(); }

const std::string& Component::typeName() const {
  static const std::string unknown = "?";
  return type_ ? type_->name : unknown;
}

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Off an active object only the flag changes; gameObject is null until add() sets it.
  if (!gameObject || !gameObject->activeInHierarchy() || gameObject->destroyed()) return;
  live_ = on;
  if (on) {
    onEnabled();
    scene().onBecameRunning(this);
  } else {
    onDisabled();
  }
}

}  // namespace iron
