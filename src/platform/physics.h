// Physics on Bullet: colliders (solid or trigger) on the object's layer, rigid bodies, the
// character mover and the overlap-sphere query. One world per scene, stepped once per fixed
// step; trigger enter / stay / leave reach the behaviours of both objects after the step.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/engine.h"
#include "platform/fields.h"

namespace iron {

class PhysicsWorld;
class RigidBody;

// A collider: box, sphere or capsule (subclasses), or a static mesh of the level's ground and
// buildings. Disabling it (or its object) ends its contacts: the other side gets a leave at the
// next step's comparison.
class Collider : public Component {
 public:
  bool isTrigger = false;
  vec3 center{0, 0, 0};  // offset in the object's space
  // The rigid body on this object or a parent, if any.
  RigidBody* attachedBody() const;
  void onEnabled() override;
  void onDisabled() override;
  ~Collider() override;
  uint32_t physicsId = 0;  // stable id of the Bullet object (0: none yet)
  void* handle = nullptr;  // the world's record of this collider
};

class BoxCollider : public Collider {
 public:
  static void describe(Fields<BoxCollider>& f);
  vec3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  static void describe(Fields<SphereCollider>& f);
  float radius = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  static void describe(Fields<CapsuleCollider>& f);
  float radius = 0.5f;
  float height = 2;  // end to end, along the object's Y
};

// A static collider made of boxes: one per Shape "box" below its object, for ground and buildings.
class StaticMeshCollider : public Collider {
 public:
  static void describe(Fields<StaticMeshCollider>& f);
};

// A body that physics moves. Kinematic bodies follow their transform (path followers, heroes
// moved by their controls); dynamic ones are moved by Bullet and drawn interpolated.
class RigidBody : public Component {
 public:
  static void describe(Fields<RigidBody>& f);
  float mass = 1;
  bool useGravity = true;
  bool isKinematic = false;
  float drag = 0;
  float angularDrag = 0.05f;
  bool freezeRotation = false;

  vec3 velocity() const;
  void setVelocity(vec3 v);
  vec3 angularVelocity() const;
  void addForce(vec3 f);    // applied over the next step
  void addImpulse(vec3 j);  // a change of momentum now
  // Moves the body; the transform takes the new position at once.
  void moveTo(vec3 position);
  void moveRotation(quat rotation);
  // A force that falls off linearly to 0 at `radius` from `center`, with no upward lift.
  void addExplosionForce(float force, vec3 center, float radius);
  void* handle = nullptr;
};

// Collide-and-slide movement for heroes and walkers: no gravity of its own. Its own capsule
// can be switched off (then it moves through everything).
class CharacterMover : public Component {
 public:
  static void describe(Fields<CharacterMover>& f);
  float radius = 0.5f;
  float height = 2;
  vec3 center{0, 1, 0};
  float skinWidth = 0.02f;
  bool colliderEnabled = true;
  // Moves by `motion` (world units), sliding along what it hits.
  void move(vec3 motion);
  bool grounded = false;
  void* handle = nullptr;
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
  // Colliders whose shapes touch the sphere, on the layers of `layerMask`, in a stable order.
  std::vector<Collider*> overlapSphere(vec3 center, float radius, uint32_t layerMask);
  vec3 gravity{0, -9.81f, 0};
  PhysicsWorld* world() { return world_; }

 private:
  PhysicsWorld* world_ = nullptr;
};

PhysicsSystem* physics(Engine& engine);
void registerPhysicsTypes(TypeRegistry& r);

}  // namespace iron
