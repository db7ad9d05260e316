#include "platform/physics_world.h"

#include "platform/bookkeeping.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "iron/content.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/scratch.h"
#include "platform/shape_distance.h"

namespace iron {

namespace {

enum EventKind { kLeave, kEnter, kStay };

btVector3 toBt(vec3 v) { return {v.x, v.y, v.z}; }
vec3 toGl(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion toBt(quat q) { return {q.x, q.y, q.z, q.w}; }
quat toGl(const btQuaternion& q) { return quat(q.w(), q.x(), q.y(), q.z()); }
btTransform pose(vec3 p, quat q) { return btTransform(toBt(q), toBt(p)); }

uint64_t pairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

vec3 lossyScale(const mat4& m) { return {glm::length(vec3(m[0])), glm::length(vec3(m[1])), glm::length(vec3(m[2]))}; }

// One of the two is the other or above it: colliders of one object line never meet.
bool onOneLine(const GameObject* a, const GameObject* b) {
  for (const GameObject* p = a; p; p = p->parent())
    if (p == b) return true;
  for (const GameObject* p = b; p; p = p->parent())
    if (p == a) return true;
  return false;
}

// Equal up to rounding: derived poses and scales wobble in the last bits as objects turn.
bool near(float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max({1.0f, std::fabs(a), std::fabs(b)}); }
bool near(vec3 a, vec3 b) { return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z); }
bool near(const ShapeKey& a, const ShapeKey& b) { return a.kind == b.kind && near(a.dims, b.dims); }
bool near(const btTransform& a, const btTransform& b) {
  const btQuaternion qa = a.getRotation(), qb = b.getRotation();
  const float d = std::fabs(qa.dot(qb));
  return near(toGl(a.getOrigin()), toGl(b.getOrigin())) && d >= 1 - 1e-6f;
}

ShapeKey::Kind kindOf(const Collider& c) {
  if (dynamic_cast<const BoxCollider*>(&c)) return ShapeKey::Box;
  if (dynamic_cast<const SphereCollider*>(&c)) return ShapeKey::Sphere;
  if (dynamic_cast<const CapsuleCollider*>(&c)) return ShapeKey::Capsule;
  if (dynamic_cast<const StaticMeshCollider*>(&c)) return ShapeKey::Mesh;
  return ShapeKey::None;
}

// The shape fields of a collider: size, or radius and height.
vec3 fieldsOf(const Collider& c, ShapeKey::Kind kind) {
  switch (kind) {
    case ShapeKey::Box: return static_cast<const BoxCollider&>(c).size;
    case ShapeKey::Sphere: return {static_cast<const SphereCollider&>(c).radius, 0, 0};
    case ShapeKey::Capsule: {
      auto& cp = static_cast<const CapsuleCollider&>(c);
      return {cp.radius, cp.height, 0};
    }
    default: return {0, 0, 0};
  }
}

// The world-scaled shape of a box, sphere or capsule collider.
ShapeKey keyOf(const ColliderRec& r, const mat4& world) {
  const vec3 s = lossyScale(world);
  const vec3 f = fieldsOf(*r.collider, r.kind);
  ShapeKey k;
  k.kind = r.kind;
  switch (r.kind) {
    case ShapeKey::Box: k.dims = glm::max(0.5f * f * s, vec3(1e-4f)); break;
    case ShapeKey::Sphere: k.dims = {std::max(f.x * std::max({s.x, s.y, s.z}), 1e-4f), 0, 0}; break;
    case ShapeKey::Capsule: {
      const float radius = std::max(f.x * std::max(s.x, s.z), 1e-4f);
      k.dims = {radius, std::max(f.y * s.y - 2 * radius, 0.0f), 0};
      break;
    }
    default: break;
  }
  return k;
}

std::unique_ptr<btCollisionShape> makeShape(const ShapeKey& k) {
  switch (k.kind) {
    case ShapeKey::Box: return std::make_unique<btBoxShape>(toBt(k.dims));
    case ShapeKey::Sphere: return std::make_unique<btSphereShape>(k.dims.x);
    case ShapeKey::Capsule: return std::make_unique<btCapsuleShape>(k.dims.x, k.dims.y);
    default: return nullptr;
  }
}

// Runs a trigger hook on every running component of `o`, creation step first where it is due.
void callAll(GameObject* o, int kind, Collider& other) {
  const auto& comps = o->components();
  for (size_t i = 0; i < comps.size(); ++i) {
    Component* c = comps[i].get();
    if (!c->running()) continue;
    if (ComponentBookkeeping::markCreated(*c)) {
      c->created();
      if (!c->running()) continue;
    }
    if (c->type() && !c->type()->hearsTriggers) continue;  // its hooks are the empty ones
    if (kind == kLeave) c->triggerLeave(other);
    else if (kind == kEnter) c->triggerEnter(other);
    else c->triggerStay(other);
  }
}

PhysOwner* ownerOf(const btCollisionObject* o) { return o ? static_cast<PhysOwner*>(o->getUserPointer()) : nullptr; }

GameObject* objectOf(const PhysOwner& w) {
  if (w.body) return w.body->rb->gameObject;
  return w.collider ? w.collider->gameObject() : nullptr;
}

// Pairs that Bullet itself resolves: solid against solid with a dynamic body on one side, on
// layers that meet. Triggers are found by contact tests after the step instead.
class PairFilter : public btOverlapFilterCallback {
 public:
  explicit PairFilter(const PhysicsWorld& w) : world_(w) {}
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    PhysOwner* a = ownerOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    PhysOwner* b = ownerOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return false;
    auto dynamic = [](const PhysOwner* w) { return w->body && !w->body->kinematic; };
    if (!dynamic(a) && !dynamic(b)) return false;
    for (const PhysOwner* w : {a, b}) {
      if (w->body && !w->body->hasShapes) return false;
      if (w->collider && w->collider->trigger) return false;
    }
    GameObject* ga = objectOf(*a);
    GameObject* gb = objectOf(*b);
    if (!ga || !gb || !world_.layersMeet(ga->layer, gb->layer)) return false;
    return !onOneLine(ga, gb);
  }

 private:
  const PhysicsWorld& world_;
};

bool isTrigger(const PhysOwner* w) { return w && w->collider && w->collider->trigger; }

// The trigger pass's pairs: those with a trigger of its own on one side at least.
class MeetingFilter : public btOverlapFilterCallback {
 public:
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    return isTrigger(ownerOf(static_cast<btCollisionObject*>(p0->m_clientObject))) ||
           isTrigger(ownerOf(static_cast<btCollisionObject*>(p1->m_clientObject)));
  }
};

// A collider that takes part in contacts now.
bool present(const ColliderRec& r) {
  if (!r.collider || !r.registered) return false;
  if (r.mover && !r.mover->colliderEnabled) return false;
  return r.body != nullptr || r.inWorld;
}

}  // namespace

GameObject* ColliderRec::gameObject() const { return collider ? collider->gameObject : nullptr; }

// --- the world ---------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(Scene& scene, vec3 gravity) : scene_(scene) {
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
  world_->setGravity(toBt(gravity));
  // Objects that follow transforms refresh their own bounds when they move.
  world_->setForceUpdateAllAabbs(false);
  filter_ = std::make_unique<PairFilter>(*this);
  world_->getPairCache()->setOverlapFilterCallback(filter_.get());
  meetings_ = std::make_unique<btDbvtBroadphase>();
  meetingFilter_ = std::make_unique<MeetingFilter>();
  meetings_->getOverlappingPairCache()->setOverlapFilterCallback(meetingFilter_.get());
  catalogue_ = &scene.engine()->catalogue();
}

PhysicsWorld::~PhysicsWorld() {
  // The trigger pass's pairs all go in one sweep: one object's at a time would look through all
  // of them for each object.
  struct Every : btOverlapCallback {
    bool processOverlap(btBroadphasePair&) override { return true; }
  } every;
  meetings_->getOverlappingPairCache()->processAllOverlappingPairs(&every, dispatcher_.get());
  for (auto& r : recs_) {
    if (!r) continue;
    if (r->collider) r->collider->handle = nullptr;
    if (r->mover) r->mover->handle = nullptr;
    if (r->object && r->inWorld) removeObject(r->object.get());
  }
  for (auto& b : bodies_) {
    if (b->rb) b->rb->handle = nullptr;
    if (b->body && b->body->isInWorld()) removeBullet(b->body.get());
  }
  meetings_.reset();
  world_.reset();
  solver_.reset();
  broadphase_.reset();
  dispatcher_.reset();
  config_.reset();
  bodies_.clear();
  recs_.clear();
}

bool PhysicsWorld::layersMeet(int a, int b) const { return catalogue_->layersMeet(a, b); }

ColliderRec* PhysicsWorld::recOf(const btCollisionObject* o, int childIndex) const {
  PhysOwner* w = ownerOf(o);
  if (!w) return nullptr;
  if (w->collider) return w->collider;
  if (w->body && childIndex >= 0 && static_cast<size_t>(childIndex) < w->body->members.size())
    return w->body->members[static_cast<size_t>(childIndex)];
  return nullptr;
}

// --- lifecycle ---------------------------------------------------------------------------------

void PhysicsWorld::retire(std::unique_ptr<ColliderRec>& rec) {
  if (!rec) return;
  ColliderRec& r = *rec;
  // As the record's own destruction would: the stand-in, then the shapes, then the object.
  r.departed.collider.reset();
  r.departed.object.reset();
  r.parts.clear();
  r.shape.reset();
  r.object.reset();
  std::vector<SeenLink> chain = std::move(r.seenChain);
  std::vector<std::unique_ptr<btCollisionShape>> parts = std::move(r.parts);
  chain.clear();
  r = ColliderRec{};
  r.seenChain = std::move(chain);
  r.parts = std::move(parts);
  spareRecs_.push_back(std::move(rec));
}

void PhysicsWorld::retire(std::unique_ptr<BodyRec>& rec) {
  if (!rec) return;
  BodyRec& b = *rec;
  b.childShapes.clear();
  b.shape.reset();
  b.body.reset();
  auto childShapes = std::move(b.childShapes);
  auto members = std::move(b.members);
  auto keys = std::move(b.builtKeys);
  auto poses = std::move(b.builtPoses);
  members.clear();
  keys.clear();
  poses.clear();
  b = BodyRec{};
  b.childShapes = std::move(childShapes);
  b.members = std::move(members);
  b.builtKeys = std::move(keys);
  b.builtPoses = std::move(poses);
  spareBodies_.push_back(std::move(rec));
}

ColliderRec* PhysicsWorld::recFor(Collider& c, CharacterMover* mover) {
  if (c.handle) return c.handle;
  const uint32_t id = c.order() + 1;
  std::unique_ptr<ColliderRec> rec;
  if (spareRecs_.empty()) {
    rec = std::make_unique<ColliderRec>();
  } else {
    rec = std::move(spareRecs_.back());
    spareRecs_.pop_back();
  }
  ColliderRec* r = rec.get();
  r->id = id;
  r->world = this;
  r->collider = &c;
  r->mover = mover;
  r->kind = kindOf(c);
  r->isMesh = r->kind == ShapeKey::Mesh;
  r->owner.collider = r;
  if (recs_.size() <= id) recs_.resize(id + 1);
  recs_[id] = std::move(rec);
  c.handle = r;
  c.physicsId = id;
  return r;
}

void PhysicsWorld::addCollider(Collider& c, CharacterMover* mover) {
  ColliderRec* r = recFor(c, mover);
  r->registered = true;
  if (!r->pending) {
    r->pending = true;
    pending_.push_back(r);
  }
}

void PhysicsWorld::removeCollider(Collider& c) {
  auto* r = c.handle;
  if (!r) return;
  r->registered = false;
  unplace(*r);
}

void PhysicsWorld::colliderDestroyed(Collider& c) {
  auto* r = c.handle;
  if (!r) return;
  r->registered = false;
  unplace(*r);
  c.handle = nullptr;
  if (r->pending) std::erase(pending_, r);
  r->pending = false;
  if (!r->inPair) {
    retire(recs_[r->id]);
    return;
  }
  // The other side still gets its leave at the next comparison: keep what it may look at.
  GameObject* o = c.gameObject;
  auto stand = std::make_unique<GameObject>(&scene_, o->name);
  stand->tag = o->tag;
  stand->layer = o->layer;
  stand->transform.setLocalPosition(o->transform.position());
  stand->transform.setLocalRotation(o->transform.rotation());
  stand->transform.setLocalScale(lossyScale(o->transform.worldMatrix()));
  std::unique_ptr<Collider> copy;
  if (auto* b = dynamic_cast<BoxCollider*>(&c)) {
    auto k = std::make_unique<BoxCollider>();
    k->size = b->size;
    copy = std::move(k);
  } else if (auto* s = dynamic_cast<SphereCollider*>(&c)) {
    auto k = std::make_unique<SphereCollider>();
    k->radius = s->radius;
    copy = std::move(k);
  } else if (auto* cp = dynamic_cast<CapsuleCollider*>(&c)) {
    auto k = std::make_unique<CapsuleCollider>();
    k->radius = cp->radius;
    k->height = cp->height;
    copy = std::move(k);
  } else if (dynamic_cast<StaticMeshCollider*>(&c)) {
    copy = std::make_unique<StaticMeshCollider>();
  } else {
    copy = std::make_unique<Collider>();
  }
  copy->isTrigger = c.isTrigger;
  copy->center = c.center;
  copy->physicsId = c.physicsId;
  ComponentBookkeeping::copyIdentity(*copy, c);
  copy->gameObject = stand.get();
  r->departed.object = std::move(stand);
  r->departed.collider = std::move(copy);
  r->collider = nullptr;
  r->mover = nullptr;
  departed_.push_back(r);
}

void PhysicsWorld::addBody(RigidBody& rb) {
  auto* b = rb.handle;
  if (!b) {
    std::unique_ptr<BodyRec> rec;
    if (spareBodies_.empty()) {
      rec = std::make_unique<BodyRec>();
    } else {
      rec = std::move(spareBodies_.back());
      spareBodies_.pop_back();
    }
    b = rec.get();
    b->rb = &rb;
    b->world = this;
    b->owner.body = b;
    bodies_.push_back(std::move(rec));
    rb.handle = b;
  }
  mapBody(rb.gameObject, b);
  b->dirty = true;
  anyDirty_ = true;
  requeueBelow(rb.gameObject);
}

// As emplace does (an object already mapped keeps its body), in a node kept from an erase.
void PhysicsWorld::mapBody(const GameObject* o, BodyRec* b) {
  if (spareNodes_.empty()) {
    bodyByObject_.emplace(o, b);
    return;
  }
  auto node = std::move(spareNodes_.back());
  spareNodes_.pop_back();
  node.key() = o;
  node.mapped() = b;
  auto placed = bodyByObject_.insert(std::move(node));
  if (!placed.inserted) spareNodes_.push_back(std::move(placed.node));
}

void PhysicsWorld::removeBody(RigidBody& rb) {
  auto* b = rb.handle;
  if (!b) return;
  if (b->body) {
    rb.velocity_ = toGl(b->body->getLinearVelocity());
    if (b->body->isInWorld()) removeBullet(b->body.get());
    // Left where the body truly is, not where it was last drawn.
    Transform& t = rb.gameObject->transform;
    if (!b->kinematic && b->written && t.localPosition() == b->writtenLocalPos && t.localRotation() == b->writtenLocalRot) {
      t.setPosition(b->currPos);
      t.setRotation(b->currRot);
    }
  }
  // Its colliders stand on their own again (or join a body further up) at the next flush.
  for (ColliderRec* m : b->members) {
    if (!m) continue;
    m->body = nullptr;
    if (m->registered && !m->pending) {
      m->pending = true;
      pending_.push_back(m);
    }
  }
  if (auto it = bodyByObject_.find(rb.gameObject); it != bodyByObject_.end() && it->second == b) {
    spareNodes_.push_back(bodyByObject_.extract(it));
    // Another running body on the same object takes over.
    for (auto& other : bodies_)
      if (other.get() != b && other->rb->gameObject == rb.gameObject) {
        mapBody(rb.gameObject, other.get());
        break;
      }
  }
  rb.handle = nullptr;
  if (auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](const std::unique_ptr<BodyRec>& x) { return x.get() == b; });
      it != bodies_.end()) {
    retire(*it);
    bodies_.erase(it);
  }
}

void PhysicsWorld::requeueBelow(GameObject* root) {
  Scratch<GameObject*> stack;
  stack->push_back(root);
  while (!stack->empty()) {
    GameObject* o = stack->back();
    stack->pop_back();
    for (auto& comp : o->components()) {
      Collider* c = dynamic_cast<Collider*>(comp.get());
      if (!c) {
        if (auto* m = dynamic_cast<CharacterMover*>(comp.get())) c = &m->collider();
        else continue;
      }
      auto* r = c->handle;
      if (r && r->registered && !r->pending) {
        r->pending = true;
        pending_.push_back(r);
      }
    }
    for (GameObject* k : o->children()) stack->push_back(k);
  }
}

BodyRec* PhysicsWorld::bodyAbove(GameObject* o) const {
  for (GameObject* p = o; p; p = p->parent())
    if (auto it = bodyByObject_.find(p); it != bodyByObject_.end()) return it->second;
  return nullptr;
}

// --- placement ---------------------------------------------------------------------------------

void PhysicsWorld::flush() {
  if (!pending_.empty()) {
    std::vector<ColliderRec*>& list = placing_;
    list.clear();
    list.swap(pending_);
    std::sort(list.begin(), list.end(), [](ColliderRec* a, ColliderRec* b) { return a->id < b->id; });
    for (ColliderRec* r : list) {
      r->pending = false;
      if (r->registered && r->collider) place(*r);
    }
  }
  if (anyDirty_) {
    anyDirty_ = false;
    for (auto& b : bodies_)
      if (b->dirty) rebuildBody(*b);
  }
}

void PhysicsWorld::place(ColliderRec& r) {
  if (r.kind == ShapeKey::None) return;  // a collider type with no shape of its own
  GameObject* o = r.gameObject();
  const bool trigger = r.collider->isTrigger && !r.mover;
  BodyRec* above = bodyAbove(o);
  BodyRec* want = (!trigger && !r.isMesh && !r.mover) ? above : nullptr;
  if (want) {
    if (r.body == want) return;
    unplace(r);
    want->members.push_back(&r);  // put in id order when the body is built again
    r.body = want;
    r.trigger = false;
    r.underBody = true;
    want->dirty = true;
    anyDirty_ = true;
    return;
  }
  if (r.body) unplace(r);
  r.underBody = above != nullptr;
  if (r.object && r.trigger != trigger) dropOwnObject(r);
  if (!r.object) {
    r.trigger = trigger;
    buildOwnObject(r);
  }
}

void PhysicsWorld::unplace(ColliderRec& r) {
  if (r.body) {
    for (auto& m : r.body->members)
      if (m == &r) m = nullptr;
    r.body->dirty = true;
    anyDirty_ = true;
    r.body = nullptr;
  }
  if (r.object) dropOwnObject(r);
}

void PhysicsWorld::buildOwnObject(ColliderRec& r) {
  GameObject* o = r.gameObject();
  if (r.isMesh) {
    // The boxes below the mesh's object, in its frame.
    auto compound = std::make_unique<btCompoundShape>();
    const vec3 p = o->transform.position();
    const quat inv = glm::inverse(o->transform.rotation());
    std::vector<GameObject*> stack{o};
    while (!stack.empty()) {
      GameObject* g = stack.back();
      stack.pop_back();
      if (!g->activeInHierarchy()) continue;
      for (Shape* s : g->getAll<Shape>()) {
        if (!s->enabled() || s->kind() != Shape::Box) continue;
        const mat4 m = g->transform.worldMatrix();
        auto box = std::make_unique<btBoxShape>(toBt(glm::max(0.5f * lossyScale(m), vec3(1e-4f))));
        compound->addChildShape(pose(inv * (vec3(m[3]) - p), inv * g->transform.rotation()), box.get());
        r.parts.push_back(std::move(box));
      }
      const auto& kids = g->children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    r.key.kind = ShapeKey::Mesh;
    if (r.parts.empty()) {
      scene_.engine()->contentFault(scene_.file() + ": " + o->path() + ": StaticMeshCollider has no box Shapes to collide with",
                                    "mesh:" + o->path());
      return;
    }
    r.shape = std::move(compound);
    r.pos = p;
    r.rot = o->transform.rotation();
  } else {
    if (r.mover) mirrorCapsule(*r.mover);
    const mat4 m = o->transform.worldMatrix();
    r.key = keyOf(r, m);
    r.shape = makeShape(r.key);
    if (!r.shape) return;
    r.seenWorld = m;
    r.seenFields = fieldsOf(*r.collider, r.kind);
    r.seenCenter = r.collider->center;
    r.pos = vec3(m * vec4(r.collider->center, 1));
    r.rot = o->transform.rotation();
  }
  r.object = std::make_unique<btCollisionObject>();
  r.object->setCollisionShape(r.shape.get());
  r.object->setWorldTransform(pose(r.pos, r.rot));
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  r.object->setCollisionFlags(flags);
  // Movers' capsules probe the world and stay awake: Bullet's contact test skips a pair whose
  // sides both sleep. The rest sleep and refresh their own bounds when they move.
  r.object->forceActivationState(r.mover ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  r.object->setUserPointer(&r.owner);
  auto byId = [](ColliderRec* a, ColliderRec* b) { return a->id < b->id; };
  own_.insert(std::upper_bound(own_.begin(), own_.end(), &r, byId), &r);
  if (r.trigger) triggers_.insert(std::upper_bound(triggers_.begin(), triggers_.end(), &r, byId), &r);
  r.inWorld = false;
  if (!r.mover || r.mover->colliderEnabled) {
    addObject(r.object.get());
    r.inWorld = true;
  }
}

void PhysicsWorld::dropOwnObject(ColliderRec& r) {
  if (r.inWorld) removeObject(r.object.get());
  r.inWorld = false;
  std::erase(own_, &r);
  std::erase(triggers_, &r);
  r.object.reset();
  r.shape.reset();
  r.parts.clear();
  r.key = {};
}

void PhysicsWorld::mirrorCapsule(CharacterMover& m) {
  CapsuleCollider& c = m.collider();
  c.radius = m.radius;
  c.height = m.height;
  c.center = m.center;
}

// --- bodies ------------------------------------------------------------------------------------

void PhysicsWorld::memberPose(const BodyRec& b, const ColliderRec& r, ShapeKey& key, btTransform& local) const {
  const Transform& bt = b.rb->gameObject->transform;
  const vec3 p = bt.position();
  const quat inv = glm::inverse(bt.rotation());
  const GameObject* o = r.gameObject();
  const mat4 m = o->transform.worldMatrix();
  key = keyOf(r, m);
  local = pose(inv * (vec3(m * vec4(r.collider->center, 1)) - p), inv * o->transform.rotation());
}

void PhysicsWorld::rebuildBody(BodyRec& b) {
  b.dirty = false;
  std::erase(b.members, nullptr);
  std::sort(b.members.begin(), b.members.end(), [](ColliderRec* x, ColliderRec* y) { return x->id < y->id; });
  RigidBody& rb = *b.rb;
  Transform& t = rb.gameObject->transform;
  // The new shape first; the old one goes once Bullet no longer holds it.
  b.builtKeys.clear();
  b.builtPoses.clear();
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::unique_ptr<btCollisionShape> shape;
  float minExtent = 1e30f;
  if (b.members.empty()) {
    shape = std::make_unique<btEmptyShape>();
  } else {
    auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.members.size()));
    for (ColliderRec* r : b.members) {
      ShapeKey key;
      btTransform local;
      memberPose(b, *r, key, local);
      auto s = makeShape(key);
      compound->addChildShape(local, s.get());
      b.builtKeys.push_back(key);
      b.builtPoses.push_back(local);
      minExtent = std::min(minExtent, key.kind == ShapeKey::Box ? std::min({key.dims.x, key.dims.y, key.dims.z}) : key.dims.x);
      shapes.push_back(std::move(s));
    }
    shape = std::move(compound);
  }
  b.hasShapes = !b.members.empty();
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, shape.get());
    b.body = std::make_unique<btRigidBody>(info);
    b.body->setUserPointer(&b.owner);
    const vec3 p = t.position();
    const quat q = t.rotation();
    b.body->setWorldTransform(pose(p, q));
    b.body->setInterpolationWorldTransform(pose(p, q));
    b.body->setLinearVelocity(toBt(rb.velocity_));
    b.prevPos = b.currPos = p;
    b.prevRot = b.currRot = q;
    b.written = false;
  } else {
    if (b.body->isInWorld()) removeBullet(b.body.get());
    b.body->setCollisionShape(shape.get());
  }
  b.shape = std::move(shape);
  b.childShapes = std::move(shapes);

  // Settings.
  b.kinematic = rb.isKinematic;
  b.mass = rb.mass;
  b.useGravity = rb.useGravity;
  b.drag = rb.drag;
  b.angularDrag = rb.angularDrag;
  b.freezeRotation = rb.freezeRotation;
  int flags = b.body->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
  if (b.kinematic) {
    b.body->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    b.body->setMassProps(0, btVector3(0, 0, 0));
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    b.body->setCollisionFlags(flags);
    const float mass = std::max(rb.mass, 1e-6f);
    btVector3 inertia(0.1f * mass, 0.1f * mass, 0.1f * mass);  // a ball of half a unit
    if (b.hasShapes) b.shape->calculateLocalInertia(mass, inertia);
    b.body->setMassProps(mass, inertia);
  }
  b.body->updateInertiaTensor();
  const int bodyFlags = b.body->getFlags();
  if (b.useGravity && !b.kinematic) b.body->setFlags(bodyFlags & ~BT_DISABLE_WORLD_GRAVITY);
  else {
    b.body->setFlags(bodyFlags | BT_DISABLE_WORLD_GRAVITY);
    b.body->setGravity(btVector3(0, 0, 0));
  }
  // Drag as velocity / (1 + drag * step) per step, in Bullet's (1 - d)^step form.
  const float dt = scene_.engine()->time.fixedDeltaTime > 0 ? scene_.engine()->time.fixedDeltaTime : 0.02f;
  auto damping = [dt](float drag) {
    return drag > 0 ? static_cast<float>(1.0 - std::pow(1.0 + static_cast<double>(drag) * dt, -1.0 / dt)) : 0.0f;
  };
  b.body->setDamping(damping(b.drag), damping(b.angularDrag));
  b.body->setAngularFactor(b.freezeRotation ? 0.0f : 1.0f);
  b.body->forceActivationState(DISABLE_DEACTIVATION);
  // Fast small bodies (shells) sweep against what they would pass through in one step.
  if (!b.kinematic && b.hasShapes) {
    b.body->setCcdMotionThreshold(minExtent);
    b.body->setCcdSweptSphereRadius(0.5f * minExtent);
  } else {
    b.body->setCcdMotionThreshold(0);
  }
  addBullet(b.body.get());
}

void PhysicsWorld::syncBody(BodyRec& b) {
  RigidBody& rb = *b.rb;
  bool rebuild = rb.isKinematic != b.kinematic || rb.mass != b.mass || rb.useGravity != b.useGravity ||
                 rb.drag != b.drag || rb.angularDrag != b.angularDrag || rb.freezeRotation != b.freezeRotation;
  for (size_t i = 0; !rebuild && i < b.members.size(); ++i) {
    ColliderRec* r = b.members[i];
    if (!r) {
      rebuild = true;
      break;
    }
    ShapeKey key;
    btTransform local;
    memberPose(b, *r, key, local);
    if (!near(key, b.builtKeys[i]) || !near(local, b.builtPoses[i])) rebuild = true;
  }
  if (rebuild) rebuildBody(b);
  Transform& t = rb.gameObject->transform;
  if (b.kinematic) {
    const btTransform want = pose(t.position(), t.rotation());
    if (!(want == b.body->getWorldTransform())) {
      b.body->setWorldTransform(want);
      retrack(b.body.get());  // Bullet's own bounds follow in its step
    }
    return;
  }
  // A dynamic body whose transform is no longer what physics wrote was moved by a script.
  if (!b.written || t.localPosition() != b.writtenLocalPos || t.localRotation() != b.writtenLocalRot) teleport(b);
}

void PhysicsWorld::teleport(BodyRec& b) {
  Transform& t = b.rb->gameObject->transform;
  const vec3 p = t.position();
  const quat q = t.rotation();
  b.body->setWorldTransform(pose(p, q));
  b.body->setInterpolationWorldTransform(pose(p, q));
  b.prevPos = b.currPos = p;
  b.prevRot = b.currRot = q;
  b.writtenLocalPos = t.localPosition();
  b.writtenLocalRot = t.localRotation();
  b.written = true;
  refresh(b.body.get());
}

btRigidBody* PhysicsWorld::bulletBody(const RigidBody& rb) {
  flush();
  auto* b = rb.handle;
  return b ? b->body.get() : nullptr;
}

void PhysicsWorld::moveBody(RigidBody& rb, const vec3* position, const quat* rotation) {
  Transform& t = rb.gameObject->transform;
  btRigidBody* body = bulletBody(rb);
  if (!body) {
    if (position) t.setPosition(*position);
    if (rotation) t.setRotation(*rotation);
    return;
  }
  // The half that is not given stays where the body truly is (a dynamic body's transform shows
  // it a little behind, as drawn); a kinematic body follows its transform, so it stays as that is.
  const btTransform& w = body->getWorldTransform();
  auto* b = rb.handle;
  if (position) t.setPosition(*position);
  else if (!b->kinematic) t.setPosition(toGl(w.getOrigin()));
  if (rotation) t.setRotation(*rotation);
  else if (!b->kinematic) t.setRotation(glm::normalize(toGl(w.getRotation())));
  if (b->kinematic) {
    body->setWorldTransform(pose(t.position(), t.rotation()));
    refresh(body);
  } else {
    teleport(*b);
  }
}

// --- colliders of their own --------------------------------------------------------------------

namespace {

// Whether the object and every object above it stand as `chain` saw them: then so does the
// object's world matrix, which costs several times more to build than this walk. (Compared as
// bits: a zero of the other sign only takes the longer way.)
bool chainSeen(const std::vector<SeenLink>& chain, const GameObject* o) {
  size_t i = 0;
  for (const GameObject* g = o; g; g = g->parent(), ++i) {
    if (i == chain.size()) return false;
    const SeenLink& l = chain[i];
    const Transform& t = g->transform;
    if (l.object != g || std::memcmp(&l.position, &t.localPosition(), sizeof(vec3)) != 0 ||
        std::memcmp(&l.rotation, &t.localRotation(), sizeof(quat)) != 0 || std::memcmp(&l.scale, &t.localScale(), sizeof(vec3)) != 0)
      return false;
  }
  return i == chain.size();
}

void keepChain(std::vector<SeenLink>& chain, const GameObject* o) {
  chain.clear();
  for (const GameObject* g = o; g; g = g->parent())
    chain.push_back({g, g->transform.localPosition(), g->transform.localRotation(), g->transform.localScale()});
}

}  // namespace

void PhysicsWorld::syncOwn(ColliderRec& r) {
  GameObject* o = r.gameObject();
  if (r.mover) {
    const bool want = r.mover->colliderEnabled;
    if (want != r.inWorld) {
      if (want) addObject(r.object.get());
      else removeObject(r.object.get());
      r.inWorld = want;
    }
    if (!want) return;
    mirrorCapsule(*r.mover);
  }
  // Most colliders stand still: nothing to do while they, what is above them and their fields
  // stay the same.
  const vec3 fields = r.isMesh ? vec3(0) : fieldsOf(*r.collider, r.kind);
  const bool sameFields = r.isMesh || (fields == r.seenFields && r.collider->center == r.seenCenter);
  if (sameFields && chainSeen(r.seenChain, o)) return;
  keepChain(r.seenChain, o);
  vec3 p;
  if (r.isMesh) {
    p = o->transform.position();
  } else {
    const mat4 m = o->transform.worldMatrix();
    if (m == r.seenWorld && sameFields) return;
    r.seenWorld = m;
    r.seenFields = fields;
    r.seenCenter = r.collider->center;
    const ShapeKey key = keyOf(r, m);
    if (!near(key, r.key)) {
      auto shape = makeShape(key);
      if (r.inWorld) removeObject(r.object.get());
      r.object->setCollisionShape(shape.get());
      r.shape = std::move(shape);
      r.key = key;
      if (r.inWorld) addObject(r.object.get());
    }
    p = vec3(m * vec4(r.collider->center, 1));
  }
  const quat q = o->transform.rotation();
  if (p != r.pos || q != r.rot) {
    r.pos = p;
    r.rot = q;
    r.object->setWorldTransform(pose(p, q));
    if (r.inWorld) refresh(r.object.get());
  }
}

// --- the step ----------------------------------------------------------------------------------

void PhysicsWorld::step(float dt) {
  // A collider switched between solid and trigger is placed again.
  for (ColliderRec* r : own_)
    if (!r->mover && !r->isMesh && r->collider->isTrigger != r->trigger && !r->pending) {
      r->pending = true;
      pending_.push_back(r);
    }
  for (auto& b : bodies_)
    for (ColliderRec* r : b->members)
      if (r && r->collider->isTrigger && !r->pending) {
        r->pending = true;
        pending_.push_back(r);
      }
  flush();
  for (auto& b : bodies_) syncBody(*b);
  for (ColliderRec* r : own_) syncOwn(*r);

  world_->stepSimulation(dt, 0, dt);

  for (auto& b : bodies_) {
    if (b->kinematic) continue;
    const btTransform& w = b->body->getWorldTransform();
    Transform& t = b->rb->gameObject->transform;
    b->prevPos = b->currPos;
    b->prevRot = b->currRot;
    b->currPos = toGl(w.getOrigin());
    b->currRot = glm::normalize(toGl(w.getRotation()));
    t.setPosition(b->currPos);
    t.setRotation(b->currRot);
    b->writtenLocalPos = t.localPosition();
    b->writtenLocalRot = t.localRotation();
    b->written = true;
    retrack(b->body.get());
  }
  // What rides on a body went with it.
  for (ColliderRec* r : own_)
    if (r->underBody) syncOwn(*r);
  world_->updateAabbs();
  updateTriggers();
}

void PhysicsWorld::interpolate(float alpha) {
  for (auto& b : bodies_) {
    if (b->kinematic || !b->written) continue;
    Transform& t = b->rb->gameObject->transform;
    // Moved by a script since physics last wrote it: the body goes there, drawn where it is.
    if (t.localPosition() != b->writtenLocalPos || t.localRotation() != b->writtenLocalRot) {
      teleport(*b);
      continue;
    }
    t.setPosition(lerp(b->prevPos, b->currPos, alpha));
    t.setRotation(slerp(b->prevRot, b->currRot, alpha));
    b->writtenLocalPos = t.localPosition();
    b->writtenLocalRot = t.localRotation();
  }
}

// --- triggers ----------------------------------------------------------------------------------

namespace {

// Hands the points of one pair's contact algorithm to a sink, with the other side's compound
// child (given, or as the compound algorithm reports it).
class PointCatcher : public btManifoldResult {
 public:
  PointCatcher(const btCollisionObjectWrapper* probe, const btCollisionObjectWrapper* other, int child, ContactSink& sink)
      : btManifoldResult(probe, other), sink_(sink), other_(other->getCollisionObject()), child_(child) {
    setShapeIdentifiersA(-1, -1);
    setShapeIdentifiersB(-1, -1);
  }
  void addContactPoint(const btVector3&, const btVector3&, btScalar depth) override {
    int child = child_;
    if (child < 0) child = m_body0Wrap->getCollisionObject() == other_ ? m_index0 : m_index1;
    sink_.touch(other_, child, depth);
  }

 private:
  ContactSink& sink_;
  const btCollisionObject* other_;
  int child_;
};

struct Candidates : btBroadphaseAabbCallback {
  Candidates(std::vector<btCollisionObject*>& out, const btCollisionObject* self) : out(out), self(self) {}
  std::vector<btCollisionObject*>& out;
  const btCollisionObject* self;
  bool process(const btBroadphaseProxy* p) override {
    auto* o = static_cast<btCollisionObject*>(p->m_clientObject);
    if (o != self) out.push_back(o);
    return true;
  }
};

struct ChildLeaves : btDbvt::ICollide {
  explicit ChildLeaves(std::vector<int>& out) : out(out) {}
  std::vector<int>& out;
  void Process(const btDbvtNode* leaf) override { out.push_back(leaf->dataAsInt); }
};

// What the last test of a pair found, kept in the pair itself: the pass it was tested in (0:
// never) and the compound children that interpenetrate (bit 0 alone for a shape that is not a
// body's compound).
struct PairMemo {
  uint32_t tested;
  uint32_t hits;
};
// A pointer of 32 bits (the web's) has no room for it: there every pass tests the pair again.
constexpr bool kPairMemo = sizeof(uintptr_t) >= sizeof(uint64_t);
PairMemo memoOf(const btBroadphasePair& p) {
  if (!kPairMemo) return {0, 0};
  const auto bits = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p.m_internalInfo1));
  return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
}
void keepMemo(btBroadphasePair& p, PairMemo m) {
  if (!kPairMemo) return;
  p.m_internalInfo1 = reinterpret_cast<void*>(static_cast<uintptr_t>(m.tested | static_cast<uint64_t>(m.hits) << 32));
}

// Collects which children of the other side a trigger interpenetrates: as bits, or, for a
// compound of more children than the bits hold, as a list.
struct HitSink : ContactSink {
  HitSink(bool anyChild, std::vector<int>* many) : anyChild(anyChild), many(many) {}
  bool anyChild;  // the first is enough: every child stands for the same collider
  std::vector<int>* many;
  uint32_t hits = 0;
  bool wants(const btCollisionObject*) const override { return true; }
  void touch(const btCollisionObject*, int childIndex, float distance) override {
    if (distance >= 0) return;
    if (many) many->push_back(childIndex);
    hits |= anyChild || childIndex < 0 || many ? 1u : 1u << childIndex;
  }
  bool satisfied() const override { return anyChild && hits; }
};

}  // namespace

// Triggers live in the trigger pass's broadphase alone: Bullet never resolves them, and its
// sweeps, rays and steps would only pass over them.
void PhysicsWorld::addObject(btCollisionObject* o) {
  if (!isTrigger(ownerOf(o))) world_->addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  track(o);
}

void PhysicsWorld::removeObject(btCollisionObject* o) {
  if (!isTrigger(ownerOf(o))) world_->removeCollisionObject(o);
  untrack(o);
}

void PhysicsWorld::addBullet(btRigidBody* b) {
  world_->addRigidBody(b);
  track(b);
}

void PhysicsWorld::removeBullet(btRigidBody* b) {
  world_->removeRigidBody(b);
  untrack(b);
}

void PhysicsWorld::refresh(btCollisionObject* o) {
  if (!isTrigger(ownerOf(o))) world_->updateSingleAabb(o);
  retrack(o);
}

void PhysicsWorld::track(btCollisionObject* o) {
  PhysOwner* w = ownerOf(o);
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  w->mirror = meetings_->createProxy(lo, hi, o->getCollisionShape()->getShapeType(), o, 1, -1, dispatcher_.get());
  w->movedAt = pass_;
}

void PhysicsWorld::untrack(btCollisionObject* o) {
  PhysOwner* w = ownerOf(o);
  if (!w->mirror) return;
  meetings_->destroyProxy(w->mirror, dispatcher_.get());
  w->mirror = nullptr;
}

void PhysicsWorld::retrack(btCollisionObject* o) {
  PhysOwner* w = ownerOf(o);
  w->movedAt = pass_;
  if (!w->mirror) return;
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  // Still inside the enlarged bounds the broadphase keeps for it: no pair can start or end, so
  // the entry stays as it is (an update would also pull one that has settled among the still
  // ones back among the moving, and look through both again).
  const auto* proxy = static_cast<const btDbvtProxy*>(w->mirror);
  if (proxy->leaf && proxy->leaf->volume.Contain(btDbvtVolume::FromMM(lo, hi))) return;
  meetings_->setAabb(w->mirror, lo, hi, dispatcher_.get());
}

bool PhysicsWorld::hears(ColliderRec& r) {
  const GameObject* o = r.gameObject();
  if (!o) return false;
  const auto& comps = o->components();
  if (comps.size() != r.heardOf) {
    r.heardOf = comps.size();
    r.hears = std::any_of(comps.begin(), comps.end(), [](const auto& c) { return !c->type() || c->type()->hearsTriggers; });
  }
  return r.hears;
}

void PhysicsWorld::contactPair(const btCollisionObjectWrapper& probe, const btCollisionObject* other,
                               const btCollisionShape* shape, const btTransform& at, int child, ContactSink& sink) {
  Primitive a, b;
  if (primitiveOf(probe.getCollisionShape(), probe.getWorldTransform(), a) && primitiveOf(shape, at, b)) {
    sink.touch(other, child, primitiveDistance(a, b));
    return;
  }
  btCollisionObjectWrapper w(nullptr, shape, other, at, -1, child);
  btCollisionAlgorithm* algo = dispatcher_->findAlgorithm(&probe, &w, nullptr, BT_CONTACT_POINT_ALGORITHMS);
  if (!algo) return;
  PointCatcher result(&probe, &w, child, sink);
  algo->processCollision(&probe, &w, world_->getDispatchInfo(), &result);
  algo->~btCollisionAlgorithm();
  dispatcher_->freeCollisionAlgorithm(algo);
}

void PhysicsWorld::contactObject(const btCollisionObjectWrapper& probe, const btCollisionObject* o, ContactSink& sink) {
  // Closed forms for boxes, spheres and capsules, Bullet's algorithms for the rest; children of
  // compounds taken one by one, those the probe's bounds reach.
  const btCollisionShape* ps = probe.getCollisionShape();
  const btCollisionShape* os = o->getCollisionShape();
  if (!os->isCompound() || ps->isCompound()) {
    contactPair(probe, o, os, o->getWorldTransform(), -1, sink);
    return;
  }
  const auto* compound = static_cast<const btCompoundShape*>(os);
  const btTransform& ot = o->getWorldTransform();
  kids_.clear();
  if (const btDbvt* tree = compound->getDynamicAabbTree()) {
    btVector3 lo, hi;
    ps->getAabb(ot.inverse() * probe.getWorldTransform(), lo, hi);
    ChildLeaves leaves(kids_);
    tree->collideTV(tree->m_root, btDbvtVolume::FromMM(lo, hi), leaves);
  } else {
    for (int i = 0; i < compound->getNumChildShapes(); ++i) kids_.push_back(i);
  }
  for (int i : kids_) {
    contactPair(probe, o, compound->getChildShape(i), ot * compound->getChildTransform(i), i, sink);
    if (sink.satisfied()) return;
  }
}

void PhysicsWorld::contacts(btCollisionObject* probe, ContactSink& sink) {
  const btCollisionShape* ps = probe->getCollisionShape();
  const btTransform& pt = probe->getWorldTransform();
  btVector3 lo, hi;
  ps->getAabb(pt, lo, hi);
  std::vector<btCollisionObject*> found;
  found.swap(candidates_);
  found.clear();
  Candidates cb(found, probe);
  meetings_->aabbTest(lo, hi, cb);  // it holds every object, triggers too
  btCollisionObjectWrapper a(nullptr, ps, probe, pt, -1, -1);
  for (btCollisionObject* o : found)
    if (sink.wants(o)) contactObject(a, o, sink);
  candidates_.swap(found);
}

uint32_t PhysicsWorld::hitsOf(btBroadphasePair& pair, btCollisionObject* trigger, btCollisionObject* other, bool anyChild,
                              std::vector<int>* many) {
  // Neither side moved nor changed shape since the last test: it holds.
  PairMemo memo = memoOf(pair);
  if (!many && memo.tested && ownerOf(trigger)->movedAt <= memo.tested && ownerOf(other)->movedAt <= memo.tested)
    return memo.hits;
  HitSink sink(anyChild, many);
  btCollisionObjectWrapper probe(nullptr, trigger->getCollisionShape(), trigger, trigger->getWorldTransform(), -1, -1);
  contactObject(probe, other, sink);
  // Two triggers: either one's test finding the other is an overlap.
  if (!sink.hits && isTrigger(ownerOf(other)) && !other->getCollisionShape()->isCompound()) {
    btCollisionObjectWrapper back(nullptr, other->getCollisionShape(), other, other->getWorldTransform(), -1, -1);
    contactObject(back, trigger, sink);
  }
  memo.tested = many ? 0 : pass_;
  memo.hits = sink.hits;
  keepMemo(pair, memo);
  return sink.hits;
}

void PhysicsWorld::meet(btBroadphasePair& pair, bool everyone) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!isTrigger(ownerOf(a))) std::swap(a, b);
  ColliderRec& t = *ownerOf(a)->collider;
  PhysOwner* other = ownerOf(b);
  if (!other || !present(t)) return;
  const GameObject* self = t.gameObject();
  auto meets = [&](ColliderRec& r) {
    return &r != &t && present(r) && (everyone || hears(t) || hears(r)) && layersMeet(self->layer, r.gameObject()->layer) &&
           !onOneLine(self, r.gameObject());
  };
  if (other->collider) {
    // An object of its own; a static mesh's children all stand for the mesh.
    ColliderRec& r = *other->collider;
    if (meets(r) && hitsOf(pair, a, b, true, nullptr)) current_.push_back(pairKey(t.id, r.id));
    return;
  }
  BodyRec* body = other->body;
  if (!body || !body->hasShapes || onOneLine(self, body->rb->gameObject)) return;
  if (std::none_of(body->members.begin(), body->members.end(), [&](ColliderRec* m) { return m && meets(*m); })) return;
  // A body's compound: the children it meets, each its own collider.
  auto report = [&](int child) {
    if (ColliderRec* r = recOf(b, child); r && meets(*r)) current_.push_back(pairKey(t.id, r->id));
  };
  if (body->members.size() > 32) {
    manyHits_.clear();
    hitsOf(pair, a, b, false, &manyHits_);
    for (int child : manyHits_) report(child);
    return;
  }
  for (uint32_t hits = hitsOf(pair, a, b, false, nullptr), i = 0; hits; ++i, hits >>= 1)
    if (hits & 1u) report(static_cast<int>(i));
}

void PhysicsWorld::updateTriggers() {
  current_.clear();
  // Pairs where neither object has trigger hooks are left out, unless a behaviour's creation step
  // is due: the first trigger call to its object runs it.
  const bool everyone = scene_.creationPending();
  // The broadphase adds a pair as bounds come to meet; one whose bounds no longer meet goes here
  // (Bullet's own pass for that would also move entries between its trees of still and moving
  // ones, and one that moves now and then would go back and forth, searched afresh each time).
  btOverlappingPairCache* cache = meetings_->getOverlappingPairCache();
  btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
  for (int i = 0; i < pairs.size();) {
    btBroadphasePair& pair = pairs[i];
    const auto* a = static_cast<const btDbvtProxy*>(pair.m_pProxy0);
    const auto* b = static_cast<const btDbvtProxy*>(pair.m_pProxy1);
    if (!Intersect(a->leaf->volume, b->leaf->volume)) {
      cache->removeOverlappingPair(pair.m_pProxy0, pair.m_pProxy1, dispatcher_.get());  // the last one takes its place
      continue;
    }
    meet(pair, everyone);
    ++i;
  }
  // The tree of entries kept in trim as they move, a little each pass, as Bullet's step does.
  meetings_->m_sets[0].optimizeIncremental(1 + meetings_->m_sets[0].m_leaves / 100);
  ++pass_;  // what moves from here on is tested again in the next pass
  std::sort(current_.begin(), current_.end());
  current_.erase(std::unique(current_.begin(), current_.end()), current_.end());

  auto rec = [this](uint32_t id) -> ColliderRec* { return id < recs_.size() ? recs_[id].get() : nullptr; };
  auto mark = [&](const std::vector<uint64_t>& keys, bool on) {
    for (uint64_t k : keys) {
      if (ColliderRec* a = rec(static_cast<uint32_t>(k >> 32))) a->inPair = on;
      if (ColliderRec* b = rec(static_cast<uint32_t>(k))) b->inPair = on;
    }
  };
  mark(pairs_, false);
  mark(current_, true);

  // The comparison: leaves, enters and stays, each in order of the pair.
  leaves_.clear();
  enters_.clear();
  stays_.clear();
  // Room for the most each can hold, so that a frame with more enters or leaves than any before
  // does not allocate: the lists grow only when the lists of pairs themselves outgrow their room.
  leaves_.reserve(pairs_.capacity());
  enters_.reserve(current_.capacity());
  stays_.reserve(std::min(pairs_.capacity(), current_.capacity()));
  std::set_difference(pairs_.begin(), pairs_.end(), current_.begin(), current_.end(), std::back_inserter(leaves_));
  std::set_difference(current_.begin(), current_.end(), pairs_.begin(), pairs_.end(), std::back_inserter(enters_));
  std::set_intersection(current_.begin(), current_.end(), pairs_.begin(), pairs_.end(), std::back_inserter(stays_));
  pairs_.swap(current_);

  // Gameplay runs from here on; it may switch colliders, spawn and query, but frees nothing.
  auto run = [&](const std::vector<uint64_t>& keys, int kind) {
    for (uint64_t k : keys) {
      ColliderRec* a = rec(static_cast<uint32_t>(k >> 32));
      ColliderRec* b = rec(static_cast<uint32_t>(k));
      if (a && b) dispatch(kind, *a, *b);
    }
  };
  run(leaves_, kLeave);
  run(enters_, kEnter);
  run(stays_, kStay);
  if (!departed_.empty()) eraseDeparted();
}

void PhysicsWorld::dispatch(int kind, ColliderRec& a, ColliderRec& b) {
  auto as = [](ColliderRec& r) -> Collider* { return r.collider ? r.collider : r.departed.collider.get(); };
  Collider* ca = as(a);
  Collider* cb = as(b);
  if (!ca || !cb) return;
  if (present(a)) callAll(a.gameObject(), kind, *cb);
  if (present(b)) callAll(b.gameObject(), kind, *ca);
}

void PhysicsWorld::eraseDeparted() {
  std::erase_if(departed_, [this](ColliderRec* r) {
    if (r->inPair) return false;
    retire(recs_[r->id]);
    return true;
  });
}

// --- queries -----------------------------------------------------------------------------------

namespace {

struct SphereQuery : ContactSink {
  SphereQuery(const PhysicsWorld& w, uint32_t mask, std::vector<ColliderRec*>& found)
      : world(w), mask(mask), found(found) {}
  const PhysicsWorld& world;
  uint32_t mask;
  std::vector<ColliderRec*>& found;

  bool takes(const ColliderRec& r) const {
    if (!present(r)) return false;
    const int layer = r.gameObject()->layer;
    return layer >= 0 && layer < 32 && ((mask >> layer) & 1u);
  }
  bool wants(const btCollisionObject* obj) const override {
    PhysOwner* w = ownerOf(obj);
    if (!w) return false;
    if (w->collider) return takes(*w->collider);
    return w->body && w->body->hasShapes;
  }
  void touch(const btCollisionObject* obj, int childIndex, float distance) override {
    if (distance > 0) return;
    ColliderRec* r = world.recOf(obj, childIndex);
    if (r && takes(*r)) found.push_back(r);
  }
};

// Solid things a mover's capsule stops against.
bool blocks(const PhysicsWorld& world, const ColliderRec& self, const ColliderRec& r) {
  if (&r == &self || !present(r) || r.trigger) return false;
  const GameObject* a = self.gameObject();
  const GameObject* b = r.gameObject();
  return world.layersMeet(a->layer, b->layer) && !onOneLine(a, b);
}

bool mayBlock(const PhysicsWorld& world, const ColliderRec& self, const btCollisionObject* obj) {
  if (obj == self.object.get()) return false;
  PhysOwner* w = ownerOf(obj);
  if (!w) return false;
  if (w->collider) return blocks(world, self, *w->collider);
  if (!w->body || !w->body->hasShapes) return false;
  const GameObject* a = self.gameObject();
  const GameObject* b = w->body->rb->gameObject;
  return !onOneLine(a, b);
}

struct SweepTest : btCollisionWorld::ConvexResultCallback {
  SweepTest(const PhysicsWorld& w, const ColliderRec& self, vec3 dir) : world(w), self(self), dir(dir) {}
  const PhysicsWorld& world;
  const ColliderRec& self;
  vec3 dir;
  vec3 normal{0, 0, 0};
  bool found = false;

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return mayBlock(world, self, static_cast<btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& res, bool normalInWorld) override {
    const int index = res.m_localShapeInfo ? res.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* r = world.recOf(res.m_hitCollisionObject, index);
    if (!r || !blocks(world, self, *r)) return m_closestHitFraction;
    vec3 n = toGl(normalInWorld ? res.m_hitNormalLocal
                                : res.m_hitCollisionObject->getWorldTransform().getBasis() * res.m_hitNormalLocal);
    // Touching something it moves away from, or along, does not stop it.
    if (glm::dot(n, dir) >= -1e-4f) return m_closestHitFraction;
    if (res.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = res.m_hitFraction;
      normal = n;
      found = true;
    }
    return m_closestHitFraction;
  }
};

// The deepest overlap of the capsule with something solid, as the push that ends it.
struct PushOut : btCollisionWorld::ContactResultCallback {
  PushOut(const PhysicsWorld& w, const ColliderRec& self) : world(w), self(self) {}
  const PhysicsWorld& world;
  const ColliderRec& self;
  float depth = 0;
  vec3 push{0, 0, 0};
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return mayBlock(world, self, static_cast<btCollisionObject*>(proxy->m_clientObject));
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                           const btCollisionObjectWrapper* w1, int, int i1) override {
    const float d = cp.getDistance();
    if (d >= -1e-4f || -d <= depth) return 0;
    const bool first = w0->getCollisionObject() == self.object.get();
    const btCollisionObjectWrapper* other = first ? w1 : w0;
    int index = first ? i1 : i0;
    if (index < 0) index = other->m_index;
    ColliderRec* r = world.recOf(other->getCollisionObject(), index);
    if (!r || !blocks(world, self, *r)) return 0;
    // The normal on B points from B towards A.
    const vec3 n = toGl(cp.m_normalWorldOnB);
    depth = -d;
    push = (first ? n : -n) * depth;
    return 0;
  }
};

// Solid things between two points, for sight lines: every collider that is not a trigger and not
// in `ignore`'s hierarchy, whatever its layer.
bool within(const GameObject* root, const GameObject* o) {
  for (const GameObject* p = o; p; p = p->parent())
    if (p == root) return true;
  return false;
}

bool blocksSight(const ColliderRec& r, const GameObject* ignore) {
  return present(r) && !r.trigger && !within(ignore, r.gameObject());
}

bool maySight(const btCollisionObject* obj, const GameObject* ignore) {
  PhysOwner* w = ownerOf(obj);
  if (!w) return false;
  if (w->collider) return blocksSight(*w->collider, ignore);
  return w->body && w->body->hasShapes;
}

struct SightSweep : btCollisionWorld::ConvexResultCallback {
  SightSweep(const PhysicsWorld& w, const GameObject* ignore) : world(w), ignore(ignore) {}
  const PhysicsWorld& world;
  const GameObject* ignore;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return maySight(static_cast<btCollisionObject*>(proxy->m_clientObject), ignore);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& res, bool) override {
    const int index = res.m_localShapeInfo ? res.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* r = world.recOf(res.m_hitCollisionObject, index);
    if (r && blocksSight(*r, ignore) && res.m_hitFraction < m_closestHitFraction) m_closestHitFraction = res.m_hitFraction;
    return m_closestHitFraction;
  }
};

struct SightRay : btCollisionWorld::RayResultCallback {
  SightRay(const PhysicsWorld& w, const GameObject* ignore) : world(w), ignore(ignore) {}
  const PhysicsWorld& world;
  const GameObject* ignore;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return maySight(static_cast<btCollisionObject*>(proxy->m_clientObject), ignore);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& res, bool) override {
    const int index = res.m_localShapeInfo ? res.m_localShapeInfo->m_triangleIndex : -1;
    ColliderRec* r = world.recOf(res.m_collisionObject, index);
    if (r && blocksSight(*r, ignore) && res.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = res.m_hitFraction;
      m_collisionObject = res.m_collisionObject;
    }
    return m_closestHitFraction;
  }
};

}  // namespace

const std::vector<Collider*>& PhysicsWorld::overlapSphere(vec3 center, float radius, uint32_t layerMask) {
  flush();
  btSphereShape sphere(std::max(radius, 1e-4f));
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(pose(center, quat(1, 0, 0, 0)));
  std::vector<ColliderRec*>& found = overlapFound_;
  found.clear();
  SphereQuery cb(*this, layerMask, found);
  contacts(&probe, cb);
  std::sort(found.begin(), found.end(), [](ColliderRec* a, ColliderRec* b) { return a->id < b->id; });
  found.erase(std::unique(found.begin(), found.end()), found.end());
  overlapOut_.clear();
  for (ColliderRec* r : found) overlapOut_.push_back(r->collider);
  return overlapOut_;
}

float PhysicsWorld::sightFraction(vec3 from, vec3 to, float radius, const GameObject* ignore) {
  flush();
  if (glm::length(to - from) < 1e-5f) return 1;
  if (radius <= 0) {
    SightRay cb(*this, ignore);
    world_->rayTest(toBt(from), toBt(to), cb);
    return cb.m_closestHitFraction;
  }
  btSphereShape sphere(radius);
  SightSweep cb(*this, ignore);
  world_->convexSweepTest(&sphere, pose(from, quat(1, 0, 0, 0)), pose(to, quat(1, 0, 0, 0)), cb);
  return cb.m_closestHitFraction;
}

void PhysicsWorld::move(CharacterMover& m, vec3 motion) {
  flush();
  auto* r = m.handle;
  Transform& t = m.gameObject->transform;
  m.grounded = false;
  if (!r || !r->registered || !r->object || !m.colliderEnabled) {
    t.translateWorld(motion);
    return;
  }
  if (!r->inWorld) syncOwn(*r);  // switched back on since the last step
  mirrorCapsule(m);
  const mat4 wm = t.worldMatrix();
  const ShapeKey key = keyOf(*r, wm);
  if (!near(key, r->key)) syncOwn(*r);
  const quat rot = t.rotation();
  const vec3 start = vec3(wm * vec4(m.center, 1));
  auto* shape = static_cast<btConvexShape*>(r->shape.get());
  vec3 pos = start;

  // Out of anything it was left inside (something moved into it).
  for (int i = 0; i < 4; ++i) {
    r->object->setWorldTransform(pose(pos, rot));
    PushOut cb(*this, *r);
    world_->contactTest(r->object.get(), cb);
    if (cb.depth <= 0) break;
    pos += cb.push;
    if (cb.push.y > 0.7f * glm::length(cb.push)) m.grounded = true;
  }

  vec3 remaining = motion;
  const float skin = std::max(m.skinWidth, 0.0f);
  for (int i = 0; i < 4; ++i) {
    const float len = glm::length(remaining);
    if (len < 1e-6f) break;
    const vec3 dir = remaining / len;
    // Swept a skin further than it goes, so it stops a skin short of what it meets.
    const float reach = len + skin;
    SweepTest cb(*this, *r, dir);
    world_->convexSweepTest(shape, pose(pos, rot), pose(pos + dir * reach, rot), cb);
    if (!cb.found) {
      pos += remaining;
      break;
    }
    // The skin is kept along the face's normal, whatever the angle of approach.
    const float facing = std::max(-glm::dot(dir, cb.normal), 0.1f);
    const float travel = std::min(len, std::max(0.0f, cb.m_closestHitFraction * reach - skin / facing));
    pos += dir * travel;
    if (cb.normal.y > 0.7f) m.grounded = true;
    vec3 rest = dir * (len - travel);
    rest -= cb.normal * glm::dot(rest, cb.normal);
    remaining = rest;
  }
  t.translateWorld(pos - start);
  r->pos = pos;
  r->rot = rot;
  r->object->setWorldTransform(pose(pos, rot));
  if (r->inWorld) refresh(r->object.get());
}

}  // namespace iron
