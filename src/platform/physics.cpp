// The physics components and their fields; the Bullet side is in physics_world.cpp.
#include "iron/physics.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "iron/content.h"
#include "platform/bookkeeping.h"
#include "platform/physics_world.h"

namespace iron {

namespace {

// Null without a physics system. Otherwise worldFor() may build a world here, or replace one that
// belongs to another scene.
PhysicsWorld* worldOf(Component& c) {
  PhysicsSystem* ps = physics(c.engine());
  return ps ? ps->worldFor(c.scene()) : nullptr;
}

std::string vecText(vec3 v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "[%g, %g, %g]", v.x, v.y, v.z);
  return buf;
}

// A size, radius or height read from a scene file: 0 or more.
template <class T>
void loadLength(T& c, const Json& v, LoadContext& ctx, float& out, const char* what) {
  double x;
  if (!readNumber(v, ctx, x)) return;
  // Zero passes, and a rejected value leaves the field as it was.
  if (x < 0) {
    contentError(ctx, std::string(c.typeName()) + " of object '" + objectPath(ctx) + "' has a negative " + what + " (" +
                          v.dump() + "); it must be 0 or more");
    return;
  }
  out = static_cast<float>(x);
}

template <class T>
void describeCollider(Fields<T>& f) {
  f.flag("isTrigger", &T::isTrigger).vec("center", &T::center);
}

}  // namespace

// --- colliders ---------------------------------------------------------------------------------

RigidBody* Collider::attachedBody() const {
  if (!gameObject) return nullptr;
  // The nearest running body wins; a disabled one is passed over in favour of one further up.
  for (GameObject* o = gameObject; o; o = o->parent())
    for (RigidBody* rb : o->getAll<RigidBody>())
      if (rb->running()) return rb;
  return nullptr;
}

void Collider::onEnabled() {
  // This only queues the collider. Its shape is built at the world's next flush, before a step or
  // a query.
  if (PhysicsWorld* w = worldOf(*this)) w->addCollider(*this);
}

void Collider::onDisabled() {
  // Goes through the record's own world, so disabling never creates one. The record and handle
  // stay, and enabling again reuses them.
  if (auto* r = handle) r->world->removeCollider(*this);
}

Collider::~Collider() {
  // The world must drop its pointer to this collider before the memory goes.
  if (auto* r = handle) r->world->colliderDestroyed(*this);
}

void BoxCollider::describe(Fields<BoxCollider>& f) {
  describeCollider(f);
  f.custom("size", FieldKind::Vec3, [](BoxCollider& c, const Json& v, LoadContext& ctx) {
    vec3 s;
    // Read into a local, so a rejected size does not leave the collider half changed.
    if (!readVec(v, ctx, &s.x, 3)) return;
    if (s.x < 0 || s.y < 0 || s.z < 0) {
      contentError(ctx, "BoxCollider of object '" + objectPath(ctx) + "' has a negative size " + vecText(s) +
                            "; every side must be 0 or more");
      return;
    }
    c.size = s;
  });
}

void SphereCollider::describe(Fields<SphereCollider>& f) {
  describeCollider(f);
  f.custom("radius", FieldKind::Number,
           [](SphereCollider& c, const Json& v, LoadContext& ctx) { loadLength(c, v, ctx, c.radius, "radius"); });
}

void CapsuleCollider::describe(Fields<CapsuleCollider>& f) {
  describeCollider(f);
  // Height includes both round ends: radius 0.5 and height 2 leave a straight part of 1. A height
  // below the diameter acts as a sphere.
  f.custom("radius", FieldKind::Number,
           [](CapsuleCollider& c, const Json& v, LoadContext& ctx) { loadLength(c, v, ctx, c.radius, "radius"); })
      .custom("height", FieldKind::Number,
              [](CapsuleCollider& c, const Json& v, LoadContext& ctx) { loadLength(c, v, ctx, c.height, "height"); });
}

// No center here: the shape comes from the boxes below the object, and the world does not read
// center for a mesh.
void StaticMeshCollider::describe(Fields<StaticMeshCollider>& f) { f.flag("isTrigger", &StaticMeshCollider::isTrigger); }

// --- rigid bodies ------------------------------------------------------------------------------

void RigidBody::describe(Fields<RigidBody>& f) {
  f.custom("mass", FieldKind::Number,
           [](RigidBody& rb, const Json& v, LoadContext& ctx) {
             double x;
             if (!readNumber(v, ctx, x)) return;
             // Written as a negation so that NaN is refused too. Zero must not pass: Bullet takes
             // it to mean an immovable body, and addImpulse() divides by mass.
             if (!(x > 0)) {
               contentError(ctx, "RigidBody of object '" + objectPath(ctx) + "' has mass " + v.dump() +
                                     "; a body's mass must be above 0");
               return;
             }
             rb.mass = static_cast<float>(x);
           })
      .flag("useGravity", &RigidBody::useGravity)
      .flag("isKinematic", &RigidBody::isKinematic)
      .custom("drag", FieldKind::Number,
              [](RigidBody& rb, const Json& v, LoadContext& ctx) { loadLength(rb, v, ctx, rb.drag, "drag"); })
      .custom("angularDrag", FieldKind::Number,
              [](RigidBody& rb, const Json& v, LoadContext& ctx) { loadLength(rb, v, ctx, rb.angularDrag, "angularDrag"); })
      .flag("freezeRotation", &RigidBody::freezeRotation);
}

namespace {
// bulletBody() flushes queued changes first, so even a getter can build or rebuild bodies. Null
// means the body is not in a world.
btRigidBody* bulletOf(const RigidBody& rb) {
  auto* b = rb.handle;
  return b ? b->world->bulletBody(rb) : nullptr;
}
vec3 toGl3(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btVector3 toBt3(vec3 v) { return {v.x, v.y, v.z}; }
}  // namespace

void RigidBody::onEnabled() {
  // Colliders on this object and below are queued again, so that solid ones can join the body.
  if (PhysicsWorld* w = worldOf(*this)) w->addBody(*this);
}

void RigidBody::onDisabled() {
  // The world saves the linear velocity into velocity_ on removal, and a body built later starts
  // with it.
  if (auto* b = handle) b->world->removeBody(*this);
}

RigidBody::~RigidBody() {
  if (auto* b = handle) b->world->removeBody(*this);
}

vec3 RigidBody::velocity() const {
  if (btRigidBody* b = bulletOf(*this)) return toGl3(b->getLinearVelocity());
  return velocity_;
}

void RigidBody::setVelocity(vec3 v) {
  // Kept even without a Bullet body, which takes this as its starting velocity when first built.
  velocity_ = v;
  if (btRigidBody* b = bulletOf(*this); b && !isKinematic) b->setLinearVelocity(toBt3(v));
}

vec3 RigidBody::angularVelocity() const {
  if (btRigidBody* b = bulletOf(*this)) return toGl3(b->getAngularVelocity());
  return {0, 0, 0};
}

void RigidBody::setAngularVelocity(vec3 w) {
  // Unlike linear velocity, spin has no stored copy, so without a Bullet body the call has no
  // effect.
  if (btRigidBody* b = bulletOf(*this); b && !isKinematic) b->setAngularVelocity(toBt3(w));
}

void RigidBody::addForce(vec3 f) {
  // isKinematicObject() tells how the Bullet body was last built; a change to the isKinematic
  // field reaches it only when the body is rebuilt.
  if (btRigidBody* b = bulletOf(*this); b && !b->isKinematicObject()) b->applyCentralForce(toBt3(f));
}

void RigidBody::addImpulse(vec3 j) {
  // Without a Bullet body the impulse goes into the stored velocity: 10 on a mass of 2 adds 5.
  if (btRigidBody* b = bulletOf(*this); b && !b->isKinematicObject()) b->applyCentralImpulse(toBt3(j));
  else if (!b && !isKinematic && mass > 0) velocity_ += j / mass;
}

void RigidBody::moveTo(vec3 p) {
  // The null tells the world that the rotation is not given, so it keeps the body's current one.
  if (auto* b = handle) b->world->moveBody(*this, &p, nullptr);
  else transform().setPosition(p);
}

void RigidBody::moveRotation(quat q) {
  if (auto* b = handle) b->world->moveBody(*this, nullptr, &q);
  else transform().setRotation(q);
}

void RigidBody::addExplosionForce(float force, vec3 center, float radius) {
  btRigidBody* b = bulletOf(*this);
  if (!b || b->isKinematicObject() || !(radius > 0)) return;
  const vec3 d = toGl3(b->getWorldTransform().getOrigin()) - center;
  const float dist = glm::length(d);
  // At the centre itself there is no direction to push along.
  if (dist >= radius || dist < 1e-6f) return;
  // With force 100 and radius 10, a body 4 away gets 60.
  b->applyCentralForce(toBt3(d / dist * (force * (1 - dist / radius))));
}

vec3 RigidBody::position() const {
  // The simulated pose, which can be ahead of the interpolated transform that is drawn.
  if (btRigidBody* b = bulletOf(*this)) return toGl3(b->getWorldTransform().getOrigin());
  return gameObject->transform.position();
}

quat RigidBody::rotation() const {
  if (btRigidBody* b = bulletOf(*this)) {
    // Bullet stores w last, while the quat constructor takes it first.
    const btQuaternion q = b->getWorldTransform().getRotation();
    return glm::normalize(quat(q.w(), q.x(), q.y(), q.z()));
  }
  return gameObject->transform.rotation();
}

// --- the character mover -----------------------------------------------------------------------

CharacterMover::CharacterMover() : capsule_(std::make_unique<CapsuleCollider>()) {}

// The copy gets a capsule of its own and no handle, since a world record belongs to one mover. It
// registers when enabled.
CharacterMover::CharacterMover(const CharacterMover& o)
    : Component(o),
      radius(o.radius),
      height(o.height),
      center(o.center),
      skinWidth(o.skinWidth),
      colliderEnabled(o.colliderEnabled),
      grounded(o.grounded),
      capsule_(std::make_unique<CapsuleCollider>()) {}

CharacterMover::~CharacterMover() {
  // The capsule goes with the mover; a trigger it was inside gets its leave at the next step.
  capsule_.reset();
  // The record may have been retired with the capsule, so the pointer must not be kept.
  handle = nullptr;
}

void CharacterMover::describe(Fields<CharacterMover>& f) {
  f.custom("radius", FieldKind::Number,
           [](CharacterMover& m, const Json& v, LoadContext& ctx) { loadLength(m, v, ctx, m.radius, "radius"); })
      .custom("height", FieldKind::Number,
              [](CharacterMover& m, const Json& v, LoadContext& ctx) { loadLength(m, v, ctx, m.height, "height"); })
      .vec("center", &CharacterMover::center)
      .custom("skinWidth", FieldKind::Number,
              [](CharacterMover& m, const Json& v, LoadContext& ctx) { loadLength(m, v, ctx, m.skinWidth, "skinWidth"); })
      .flag("colliderEnabled", &CharacterMover::colliderEnabled);
}

void CharacterMover::onEnabled() {
  PhysicsWorld* w = worldOf(*this);
  if (!w) return;
  // The capsule is not in the object's component list, so its object, order and type are set by
  // hand. Order must come before addCollider(), which derives the record's id from it.
  capsule_->gameObject = gameObject;
  ComponentBookkeeping::setOrder(*capsule_, order());
  if (!capsule_->type()) ComponentBookkeeping::setType(*capsule_, TypeRegistry::global().find(typeid(CapsuleCollider)));
  w->addCollider(*capsule_, this);
  // Read only now, because addCollider() creates the record on first use.
  handle = capsule_->handle;
}

void CharacterMover::onDisabled() {
  if (auto* r = capsule_->handle) r->world->removeCollider(*capsule_);
}

void CharacterMover::move(vec3 motion) {
  // Without a record there is nothing to slide along, so the motion is applied in full.
  if (auto* r = capsule_->handle) r->world->move(*this, motion);
  else transform().translateWorld(motion);
}

// --- the system --------------------------------------------------------------------------------

PhysicsSystem::PhysicsSystem() = default;
PhysicsSystem::~PhysicsSystem() { delete world_; }

PhysicsWorld* PhysicsSystem::worldFor(Scene& scene) {
  // One world at a time: asking for another scene's deletes the current one, whose destructor
  // clears the handles of its components.
  if (world_ && &world_->scene() == &scene) return world_;
  delete world_;
  // Gravity is copied here, so a later change to the field counts from the next world on.
  world_ = new PhysicsWorld(scene, gravity);
  return world_;
}

void PhysicsSystem::sceneLoaded(Scene& scene) { worldFor(scene); }

void PhysicsSystem::sceneUnloading(Scene& scene) {
  // Unloading some other scene must leave the current world alone.
  if (world_ && &world_->scene() == &scene) {
    delete world_;
    world_ = nullptr;
  }
}

void PhysicsSystem::fixedStep(float dt) {
  if (world_) world_->step(dt);
}

void PhysicsSystem::afterFixedSteps(float alpha) {
  if (world_) world_->interpolate(alpha);
}

const std::vector<Collider*>& PhysicsSystem::overlapSphere(vec3 center, float radius, uint32_t layerMask) {
  static const std::vector<Collider*> none;
  // The result is the world's own list, which the next query overwrites; copy it to keep it.
  return world_ ? world_->overlapSphere(center, radius, layerMask) : none;
}

float PhysicsSystem::sightFraction(vec3 from, vec3 to, float radius, const GameObject* ignore) {
  // The fraction of the way that is clear: 0.5 is a hit halfway, 1 an open line, as when there is
  // no world.
  return world_ ? world_->sightFraction(from, to, radius, ignore) : 1.0f;
}

PhysicsSystem* physics(Engine& e) { return e.system<PhysicsSystem>(); }

void registerPhysicsTypes(TypeRegistry& r) {
  r.add<BoxCollider>("BoxCollider");
  r.add<SphereCollider>("SphereCollider");
  // CharacterMover::onEnabled() looks this type up in the global registry for its private capsule.
  r.add<CapsuleCollider>("CapsuleCollider");
  r.add<StaticMeshCollider>("StaticMeshCollider");
  r.add<RigidBody>("RigidBody");
  r.add<CharacterMover>("CharacterMover");
}

}  // namespace iron
