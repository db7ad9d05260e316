// Stand-in until the Bullet world lands.
#include "platform/physics.h"

namespace iron {

RigidBody* Collider::attachedBody() const { return nullptr; }
void Collider::onEnabled() {}
void Collider::onDisabled() {}
Collider::~Collider() = default;
void BoxCollider::describe(Fields<BoxCollider>& f) { f.flag("isTrigger", &BoxCollider::isTrigger).vec("center", &BoxCollider::center).vec("size", &BoxCollider::size); }
void SphereCollider::describe(Fields<SphereCollider>& f) { f.flag("isTrigger", &SphereCollider::isTrigger).vec("center", &SphereCollider::center).num("radius", &SphereCollider::radius); }
void CapsuleCollider::describe(Fields<CapsuleCollider>& f) { f.flag("isTrigger", &CapsuleCollider::isTrigger).vec("center", &CapsuleCollider::center).num("radius", &CapsuleCollider::radius).num("height", &CapsuleCollider::height); }
void StaticMeshCollider::describe(Fields<StaticMeshCollider>& f) {}
void RigidBody::describe(Fields<RigidBody>& f) { f.num("mass", &RigidBody::mass).flag("useGravity", &RigidBody::useGravity).flag("isKinematic", &RigidBody::isKinematic); }
vec3 RigidBody::velocity() const { return {0, 0, 0}; }
void RigidBody::setVelocity(vec3) {}
vec3 RigidBody::angularVelocity() const { return {0, 0, 0}; }
void RigidBody::addForce(vec3) {}
void RigidBody::addImpulse(vec3) {}
void RigidBody::moveTo(vec3 p) { transform().setPosition(p); }
void RigidBody::moveRotation(quat q) { transform().setRotation(q); }
void RigidBody::addExplosionForce(float, vec3, float) {}
void CharacterMover::describe(Fields<CharacterMover>& f) { f.num("radius", &CharacterMover::radius).num("height", &CharacterMover::height); }
void CharacterMover::move(vec3 m) { transform().translateWorld(m); }
PhysicsSystem::PhysicsSystem() = default;
PhysicsSystem::~PhysicsSystem() = default;
void PhysicsSystem::sceneLoaded(Scene&) {}
void PhysicsSystem::sceneUnloading(Scene&) {}
void PhysicsSystem::fixedStep(float) {}
void PhysicsSystem::afterFixedSteps(float) {}
std::vector<Collider*> PhysicsSystem::overlapSphere(vec3, float, uint32_t) { return {}; }
PhysicsSystem* physics(Engine& e) { return e.system<PhysicsSystem>(); }
void registerPhysicsTypes(TypeRegistry& r) {
  r.add<BoxCollider>("BoxCollider");
  r.add<SphereCollider>("SphereCollider");
  r.add<CapsuleCollider>("CapsuleCollider");
  r.add<StaticMeshCollider>("StaticMeshCollider");
  r.add<RigidBody>("RigidBody");
  r.add<CharacterMover>("CharacterMover");
}

}  // namespace iron
