// The Bullet world behind PhysicsSystem: the records that tie colliders, bodies and movers to
// Bullet objects, the step, the trigger comparison and the queries. Engine-internal: gameplay
// uses physics.h.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "iron/physics.h"

namespace iron {

struct BodyRec;
struct ColliderRec;

// What a Bullet collision object stands for (its user pointer).
struct PhysOwner {
  ColliderRec* collider = nullptr;  // a collider with an object of its own
  BodyRec* body = nullptr;          // a rigid body, whose compound holds its solid colliders
  // The trigger pass's copy of the object's bounds, and the pass its pose or shape last changed
  // before (a pair tested in an earlier pass than that is tested again).
  btBroadphaseProxy* mirror = nullptr;
  uint32_t movedAt = 0;
};

// A shape as built: kind and world-scaled dimensions (half extents; radius and half height).
struct ShapeKey {
  enum Kind : uint8_t { None, Box, Sphere, Capsule, Mesh } kind = None;
  vec3 dims{0, 0, 0};
  bool operator==(const ShapeKey&) const = default;
};

// What a destroyed collider leaves behind for the other side's leave call.
struct DepartedCollider {
  std::unique_ptr<GameObject> object;
  std::unique_ptr<Collider> collider;
};

// An object's own place, turn and scale, as a sync saw them.
struct SeenLink {
  const GameObject* object;
  vec3 position;
  quat rotation;
  vec3 scale;
};

struct ColliderRec {
  uint32_t id = 0;
  PhysicsWorld* world = nullptr;
  Collider* collider = nullptr;      // null once the component is gone
  CharacterMover* mover = nullptr;   // set for a mover's own capsule
  bool registered = false;           // running (a capsule: its mover runs)
  bool pending = false;              // waiting for placement at the next flush
  bool inPair = false;               // in the last comparison's overlaps
  bool trigger = false;              // as placed
  bool underBody = false;            // below a running body: synced again after the step
  bool isMesh = false;               // a StaticMeshCollider
  bool hears = true;                 // its object has a component with trigger hooks
  size_t heardOf = SIZE_MAX;         // the object's number of components when `hears` was taken
  // Where it lives: one child of a body's compound, or an object of its own.
  BodyRec* body = nullptr;
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btCollisionShape> shape;
  std::vector<std::unique_ptr<btCollisionShape>> parts;  // a static mesh's boxes
  bool inWorld = false;
  ShapeKey::Kind kind = ShapeKey::None;
  ShapeKey key;
  vec3 pos{0, 0, 0};
  quat rot{1, 0, 0, 0};
  // What the last sync saw: the object's world matrix and the collider's fields.
  mat4 seenWorld{0.0f};
  vec3 seenFields{0, 0, 0}, seenCenter{0, 0, 0};
  std::vector<SeenLink> seenChain;  // the object and those above it, up to the root
  PhysOwner owner;
  DepartedCollider departed;
  GameObject* gameObject() const;
};

struct BodyRec {
  RigidBody* rb = nullptr;
  PhysicsWorld* world = nullptr;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCollisionShape> shape;  // compound, or an empty shape when it has no solids
  std::vector<std::unique_ptr<btCollisionShape>> childShapes;
  std::vector<ColliderRec*> members;  // compound child i is members[i]; null: gone, rebuild due
  std::vector<ShapeKey> builtKeys;
  std::vector<btTransform> builtPoses;
  bool dirty = true;
  bool hasShapes = false;
  bool kinematic = false;
  // The settings as applied to Bullet.
  float mass = -1, drag = -1, angularDrag = -1;
  bool useGravity = true, freezeRotation = false;
  // Interpolation of dynamic bodies: the poses after the last two steps, and what was written to
  // the transform last (a different transform means a script moved the body).
  vec3 prevPos{0, 0, 0}, currPos{0, 0, 0};
  quat prevRot{1, 0, 0, 0}, currRot{1, 0, 0, 0};
  vec3 writtenLocalPos{0, 0, 0};
  quat writtenLocalRot{1, 0, 0, 0};
  bool written = false;
  PhysOwner owner;
};

// Receives the contact points of a probe (a trigger, the sphere query) with what it touches.
struct ContactSink {
  virtual ~ContactSink() = default;
  virtual bool wants(const btCollisionObject* other) const = 0;
  // `distance` is negative when the shapes interpenetrate; `childIndex` is the compound child.
  virtual void touch(const btCollisionObject* other, int childIndex, float distance) = 0;
  // True once the sink has all it needs from the object being tested.
  virtual bool satisfied() const { return false; }
};

class PhysicsWorld {
 public:
  PhysicsWorld(Scene& scene, vec3 gravity);
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;

  Scene& scene() { return scene_; }
  btDiscreteDynamicsWorld& bullet() { return *world_; }

  // Component lifecycle.
  void addCollider(Collider& c, CharacterMover* mover = nullptr);
  void removeCollider(Collider& c);
  void colliderDestroyed(Collider& c);
  void addBody(RigidBody& rb);
  void removeBody(RigidBody& rb);
  void bodyDestroyed(RigidBody& rb);

  // Places what started or stopped running since the last call; queries and steps call it.
  void flush();
  // One fixed step: sync from transforms, one Bullet step of exactly dt, write dynamic bodies
  // back, then the trigger comparison and its calls.
  void step(float dt);
  void interpolate(float alpha);
  // The trigger comparison alone (after a step): overlaps, then enter / stay / leave calls.
  void updateTriggers();

  // The list is the world's, kept from one query to the next (a query a frame allocates nothing
  // once it has grown): valid until the next query.
  const std::vector<Collider*>& overlapSphere(vec3 center, float radius, uint32_t layerMask);
  // How far along from `from` to `to` (0..1) a sphere of `radius` (0: a ray) first meets a solid
  // collider outside `ignore`'s hierarchy; 1 when the way is clear.
  float sightFraction(vec3 from, vec3 to, float radius, const GameObject* ignore);
  void move(CharacterMover& m, vec3 motion);
  btRigidBody* bulletBody(const RigidBody& rb);  // after a flush; null without one
  // Move-to: the body and its transform take the new position or rotation now.
  void moveBody(RigidBody& rb, const vec3* position, const quat* rotation);

  bool layersMeet(int a, int b) const;
  // The collider a contact with this object (and compound child) stands for, or null.
  ColliderRec* recOf(const btCollisionObject* o, int childIndex) const;
  size_t triggerCount() const { return triggers_.size(); }
  size_t overlapCount() const { return pairs_.size(); }

 private:
  ColliderRec* recFor(Collider& c, CharacterMover* mover);
  // A record let go: its Bullet objects freed now, the rest kept for the next collider or body
  // (the memory of its lists kept), so spawning ends up asking nothing of the heap.
  void retire(std::unique_ptr<ColliderRec>& rec);
  void retire(std::unique_ptr<BodyRec>& rec);
  void place(ColliderRec& r);
  void unplace(ColliderRec& r);
  void buildOwnObject(ColliderRec& r);
  void dropOwnObject(ColliderRec& r);
  BodyRec* bodyAbove(GameObject* o) const;
  void rebuildBody(BodyRec& b);
  void applyBodySettings(BodyRec& b);
  void syncOwn(ColliderRec& r);
  void syncBody(BodyRec& b);
  void teleport(BodyRec& b);
  void memberPose(const BodyRec& b, const ColliderRec& r, ShapeKey& key, btTransform& local) const;
  void requeueBelow(GameObject* root);
  static void mirrorCapsule(CharacterMover& m);
  void eraseDeparted();
  void dispatch(int kind, ColliderRec& a, ColliderRec& b);
  // Bullet objects in and out of the world, and moved or reshaped: the trigger pass's bounds too.
  void addObject(btCollisionObject* o);
  void removeObject(btCollisionObject* o);
  void addBullet(btRigidBody* b);
  void removeBullet(btRigidBody* b);
  void refresh(btCollisionObject* o);
  void retrack(btCollisionObject* o);
  void track(btCollisionObject* o);
  void untrack(btCollisionObject* o);
  bool hears(ColliderRec& r);
  void meet(btBroadphasePair& pair, bool everyone);
  uint32_t hitsOf(btBroadphasePair& pair, btCollisionObject* trigger, btCollisionObject* other, bool anyChild,
                  std::vector<int>* many);
  void contacts(btCollisionObject* probe, ContactSink& sink);
  void contactObject(const btCollisionObjectWrapper& probe, const btCollisionObject* other, ContactSink& sink);
  void contactPair(const btCollisionObjectWrapper& probe, const btCollisionObject* other, const btCollisionShape* shape,
                   const btTransform& at, int child, ContactSink& sink);

  Scene& scene_;
  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;
  std::unique_ptr<btOverlapFilterCallback> filter_;
  // The trigger pass's own broadphase: every object, with pairs only where a trigger takes part,
  // kept as they move; Bullet's world never sees those pairs.
  std::unique_ptr<btDbvtBroadphase> meetings_;
  std::unique_ptr<btOverlapFilterCallback> meetingFilter_;
  uint32_t pass_ = 1;  // the trigger pass to come

  std::vector<std::unique_ptr<ColliderRec>> recs_;  // by id
  std::vector<ColliderRec*> departed_;  // destroyed, kept for the leave the other side is due
  std::vector<ColliderRec*> own_;       // records with an object of their own, by id
  std::vector<ColliderRec*> triggers_;  // the triggers among them, by id
  std::vector<ColliderRec*> pending_;
  std::vector<std::unique_ptr<BodyRec>> bodies_;  // in the order they started running
  std::vector<std::unique_ptr<ColliderRec>> spareRecs_;
  std::vector<std::unique_ptr<BodyRec>> spareBodies_;
  std::vector<ColliderRec*> placing_;  // flush's copy of pending_, its memory kept
  std::unordered_map<const GameObject*, BodyRec*> bodyByObject_;
  std::vector<std::unordered_map<const GameObject*, BodyRec*>::node_type> spareNodes_;  // erased, kept
  void mapBody(const GameObject* o, BodyRec* b);
  const Catalogue* catalogue_ = nullptr;
  bool anyDirty_ = false;
  std::vector<uint64_t> pairs_, current_;  // overlaps as (lower id << 32 | higher id), sorted
  std::vector<uint64_t> leaves_, enters_, stays_;
  std::vector<btCollisionObject*> candidates_;
  std::vector<int> kids_, manyHits_;
  std::vector<ColliderRec*> overlapFound_;  // scratch of overlapSphere
  std::vector<Collider*> overlapOut_;       // what overlapSphere returns
};

}  // namespace iron
