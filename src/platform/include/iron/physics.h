// Physics on Bullet: colliders (solid or trigger) on the object's layer, rigid bodies, the
// character mover and the overlap-sphere query. One world per scene, stepped once per fixed
// step; trigger enter / stay / leave reach the behaviours of both objects after the step.
//
// How objects map onto Bullet (only objects that carry a collider get a Bullet object):
// - A solid collider on an object with a running RigidBody, or below one, is one shape of that
//   body's compound. The body's frame is its object's position and rotation (the centre of mass
//   is the object's origin); the body's object's layer decides what the body collides with.
// - Every other collider (triggers always, and solids with no body above them) has a Bullet
//   object of its own that follows its transform, synced before each step: objects moved by
//   setting their transform (path followers, knob heroes, the robot that runs by translate)
//   keep working triggers. A trigger below a dynamic body is synced again after the step, so
//   it is tested where the body went.
// - A StaticMeshCollider is one static object made of the box Shapes below it, built when it
//   starts running.
// - A CharacterMover owns a capsule of its own (collider()): a solid collider on the mover's
//   object and layer, not listed among the object's components. Triggers of others see it like
//   any collider (the hero's body entering a range volume reports to both objects); with
//   colliderEnabled false it leaves the world (a leave at the next step for anything it was in).
//
// Trigger rules: an overlap (shapes interpenetrating after the step) between two colliders on
// layers that meet, at least one a trigger, reports enter on the first step it holds, stay on
// every later step, and leave on the first step it no longer holds, to every running component
// of both objects, leaves first, then enters, then stays, each in order of the colliders' ids.
// Colliders of one object and of objects above or below it in the hierarchy never report
// against each other. A collider that stops running (disabled, deactivated, destroyed, its
// mover's capsule switched off) while overlapping gives the other side a leave at the next
// step's comparison; its own side gets no more calls. A destroyed one is passed to that leave
// as a detached stand-in with the name, tag, layer and last pose of the object that went away
// (its running() is false). Stopped and started again between two steps: nothing. Two colliders
// whose objects have no behaviour with trigger hooks are not tested against each other (no call
// would reach one); a behaviour with hooks added to such an object later hears the overlaps it
// is in from their enter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "iron/engine.h"
#include "iron/fields.h"

namespace iron {

class PhysicsWorld;
class RigidBody;
// The physics world's records, opaque outside it.
struct ColliderRec;
struct BodyRec;

// A collider: box, sphere or capsule (subclasses), or a static mesh of the level's ground and
// buildings. Sizes are in the object's space and take the object's world scale. Disabling it
// (or its object) ends its contacts: the other side gets a leave at the next step's comparison.
class Collider : public Component {
 public:
  bool isTrigger = false;
  vec3 center{0, 0, 0};  // offset in the object's space
  // The running rigid body on this object or a parent, if any.
  RigidBody* attachedBody() const;
  void onEnabled() override;
  void onDisabled() override;
  ~Collider() override;
  uint32_t physicsId = 0;  // stable id of the Bullet object (0: none yet); orders trigger calls
  ColliderRec* handle = nullptr;  // the world's record of this collider
};

class BoxCollider : public Collider {
 public:
  static void describe(Fields<BoxCollider>& f);
  vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  static void describe(Fields<SphereCollider>& f);
  float radius = 0.5f;  // times the largest axis of the world scale
};

class CapsuleCollider : public Collider {
 public:
  static void describe(Fields<CapsuleCollider>& f);
  float radius = 0.5f;  // times the larger of the X and Z world scale
  float height = 2;     // end to end, along the object's Y, times the Y world scale
};

// A static collider made of boxes: one per enabled box Shape on its object and the active
// objects below it, taken when the collider starts running (later changes to those Shapes are
// not followed; the whole mesh follows its own object).
class StaticMeshCollider : public Collider {
 public:
  static void describe(Fields<StaticMeshCollider>& f);
};

// A body that physics moves. Kinematic bodies follow their transform (path followers, heroes
// moved by their controls); dynamic ones are moved by Bullet and drawn interpolated between the
// last two steps (their transform shows the drawn pose; position() and rotation() the true one).
// Setting the transform of a dynamic body between steps teleports it.
class RigidBody : public Component {
 public:
  static void describe(Fields<RigidBody>& f);
  float mass = 1;  // kilograms, above 0
  bool useGravity = true;
  bool isKinematic = false;
  float drag = 0;  // per second: the velocity is divided by 1 + drag * step each step
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  vec3 velocity() const;
  void setVelocity(vec3 v);
  vec3 angularVelocity() const;
  void setAngularVelocity(vec3 w);
  void addForce(vec3 f);    // newtons, applied over the next step
  void addImpulse(vec3 j);  // a change of momentum now
  // Moves the body; the transform takes the new pose at once. The half not given (rotation for
  // moveTo, position for moveRotation) is the body's true one, not the drawn one.
  void moveTo(vec3 position);
  void moveRotation(quat rotation);
  // A force that falls off linearly to 0 at `radius` from `center`, along the line from the
  // centre to the body's position, with no upward lift; applied over the next step.
  void addExplosionForce(float force, vec3 center, float radius);
  // The body's true pose after the last step (or as last moved).
  vec3 position() const;
  quat rotation() const;
  void onEnabled() override;
  void onDisabled() override;
  ~RigidBody() override;
  BodyRec* handle = nullptr;  // the world's record of this body

 private:
  friend class PhysicsWorld;
  vec3 velocity_{0, 0, 0};  // kept while the body has no Bullet object
};

// Collide-and-slide movement for heroes and walkers: no gravity of its own. Its own capsule
// (radius, height, center, in the object's space) blocks its moves against solid colliders on
// layers that meet, and is a collider for the triggers of others (see the top of this file).
// With colliderEnabled false it moves through everything and nothing meets its capsule.
class CharacterMover : public Component {
 public:
  static void describe(Fields<CharacterMover>& f);
  CharacterMover();
  // A copy (of a template's prototype) has a capsule of its own.
  CharacterMover(const CharacterMover& other);
  CharacterMover& operator=(const CharacterMover&) = delete;
  ~CharacterMover() override;
  float radius = 0.5f;
  float height = 2;
  vec3 center{0, 1, 0};
  float skinWidth = 0.02f;  // the gap kept to what it stops against
  bool colliderEnabled = true;
  // Moves by `motion` (world units), sliding along what it hits.
  void move(vec3 motion);
  // True when the last move stood on or slid along something whose face points up.
  bool grounded = false;
  // The mover's own capsule, as triggers see it.
  CapsuleCollider& collider() { return *capsule_; }
  void onEnabled() override;
  void onDisabled() override;
  ColliderRec* handle = nullptr;  // the world's record of its capsule

 private:
  std::unique_ptr<CapsuleCollider> capsule_;
};

// The physics world of the current scene.
class PhysicsSystem : public System {
 public:
  PhysicsSystem();
  ~PhysicsSystem() override;
  void sceneLoaded(Scene& scene) override;
  void sceneUnloading(Scene& scene) override;
  void fixedStep(float dt) override;
  void afterFixedSteps(float alpha) override;
  // Colliders (solid and trigger) whose shapes touch the sphere, on the layers of `layerMask`
  // (bit n: layer n), in order of their ids. Like the mover's sweeps, it sees colliders that
  // follow transforms where the last step put them, and bodies at their true pose. The list is
  // the world's, valid until the next query: copy it to keep it.
  const std::vector<Collider*>& overlapSphere(vec3 center, float radius, uint32_t layerMask);
  // How far along from `from` to `to` (0..1) a sphere of `radius` (0: a ray) first meets a solid
  // collider of any layer, leaving out those in `ignore`'s hierarchy; 1 when the way is clear.
  float sightFraction(vec3 from, vec3 to, float radius, const GameObject* ignore);
  vec3 gravity{0, -9.81f, 0};
  PhysicsWorld* world() { return world_; }
  // The world of `scene`, made now if the scene has none yet (components may start running
  // before the scene-loaded call reaches this system).
  PhysicsWorld* worldFor(Scene& scene);

 private:
  PhysicsWorld* world_ = nullptr;
};

PhysicsSystem* physics(Engine& engine);
void registerPhysicsTypes(TypeRegistry& r);

}  // namespace iron
