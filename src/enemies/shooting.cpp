/*
 * Launches copies of projectile templates and removes short-lived objects. The hero's launcher and
 * the bot both spawn through launchCopy, then push the returned body themselves, one by velocity
 * and the other by impulse. The bot's update refreshes the in-range flag that its repeating Shoot
 * reads, and separately walks its body toward a second target. A shell turns its layer names into
 * a bit mask on loading and uses that mask when it touches something.
 */
#include "enemies/shooting.h"

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

namespace {
// A live copy of a projectile template: templates usually sit hidden under their gun, the copy
// flies free in the scene root.
iron::RigidBody* launchCopy(iron::Scene& scene, iron::RigidBody& tmpl, const iron::vec3* pos, const iron::quat* rot) {
  // Fire passes the muzzle's pose here, while Shoot passes null for both. The result is null if
  // the spawn fails or the copy has no rigid body, and the callers then skip the push.
  iron::GameObject* copy = scene.spawn(*tmpl.gameObject, pos, rot);
  if (!copy) return nullptr;
  if (copy->parent()) {
    copy->setParent(nullptr, true);
    scene.nameUniquely(copy, tmpl.gameObject->name);  // root names stay distinct, so paths stay unique
  }
  copy->setActive(true);
  return copy->get<iron::RigidBody>();
}
}  // namespace

void TankShooting::describe(iron::Fields<TankShooting>& f) {
  f.ref("m_Shell", &TankShooting::m_Shell)
      .ref("m_FireTransform", &TankShooting::m_FireTransform)
      .num("m_MinLaunchForce", &TankShooting::m_MinLaunchForce)
      .ref("FireSound", &TankShooting::FireSound)
      .handler("Fireee", &TankShooting::Fireee)
      .handler("Fire", &TankShooting::Fire);
}

// Fire reads only the current force and refreshes it after a shot. A changed m_MinLaunchForce
// therefore misses the next shot and reaches the one after, unless the component is enabled again
// in between.
void TankShooting::onEnabled() { m_CurrentLaunchForce = m_MinLaunchForce; }

void TankShooting::Fireee() { FireSound.setActive(true); }

void TankShooting::Fire() {
  // Comes before the null checks, so the sound object that Fireee switched on goes off even when
  // nothing can be launched.
  FireSound.setActive(false);
  iron::RigidBody* shell = m_Shell.get();
  iron::Transform* muzzle = m_FireTransform.tf();
  if (!shell || !muzzle) return;
  const iron::vec3 pos = muzzle->position();
  const iron::quat rot = muzzle->rotation();
  if (iron::RigidBody* body = launchCopy(scene(), *shell, &pos, &rot))
    body->setVelocity(m_CurrentLaunchForce * muzzle->forward());
  m_CurrentLaunchForce = m_MinLaunchForce;
}

void BotNormalShooting::describe(iron::Fields<BotNormalShooting>& f) {
  f.ref("player", &BotNormalShooting::player)
      .num("range", &BotNormalShooting::range)
      .num("bulletImpulse", &BotNormalShooting::bulletImpulse)
      .ref("myTransform", &BotNormalShooting::myTransform)
      .ref("Targetplayer", &BotNormalShooting::Targetplayer)
      .num("Range1", &BotNormalShooting::Range1)
      .num("Range2", &BotNormalShooting::Range2)
      .num("Rotationsped", &BotNormalShooting::Rotationsped)
      .num("movespeed", &BotNormalShooting::movespeed)
      .ref("projectile", &BotNormalShooting::projectile);
}

void BotNormalShooting::created() {
  // Drawn once per bot. With 1.4 the shots fall due 2.0, 3.4 and 4.8 s after creation, and bots
  // created together drift apart.
  period_ = engine().random.range(1.0f, 2.0f);
  // Scaled time, and only while this behaviour runs: a bot disabled at its robot's death is silent.
  engine().scheduler.invokeRepeating(this, "Shoot", 2.0f, period_, [this] { Shoot(); });
}

void BotNormalShooting::update() {
  iron::Transform& gun = transform();
  if (iron::Transform* p = player.tf()) {
    const iron::vec3 target = p->position();
    // The limit is exclusive. Without a player object the flag keeps its last value, and Shoot
    // goes on using it.
    onRange = glm::length(gun.position() - target) < range;
    if (onRange) gun.lookAt(target);
  }
  iron::Transform* body = myTransform.tf();
  iron::Transform* goal = Targetplayer.tf();
  if (!body || !goal) return;
  const float dt = engine().time.dt();
  const iron::vec3 to = goal->position() - body->position();
  // A plain distance, not a squared one, so it compares directly with Range1, Range2 and stop.
  const float d2 = glm::length(to);
  auto turn = [&] {
    const iron::quat rot = body->rotation();
    body->setRotation(iron::turnTowards(rot, to, Rotationsped * dt));
  };
  // With the default 10, 10 and stop 3: beyond 10 the body does nothing, at exactly 10 it only
  // turns, at 6 it turns and advances, and at 3 or less it only turns. Range1 itself belongs to
  // this first branch as long as Range2 is not smaller.
  if (Range1 <= d2 && d2 <= Range2) {
    turn();
  } else if (stop < d2 && d2 <= Range1) {
    turn();
    // Moves along the body's own forward after the turn, so a body still turning walks in a curve
    // instead of straight at the goal.
    body->translateWorld(body->forward() * static_cast<float>(movespeed) * dt);
  } else if (d2 <= stop) {
    turn();
  }
}

void BotNormalShooting::Shoot() {
  // A beat that falls out of range is dropped, not saved up for later.
  if (!onRange) return;
  iron::RigidBody* tmpl = projectile.get();
  if (!tmpl) return;
  iron::RigidBody* body = launchCopy(scene(), *tmpl, nullptr, nullptr);
  if (!body) return;
  body->addImpulse(bulletImpulse * transform().forward());
  scene().destroy(body->gameObject, 2.0f);
}

void ShellExplosion::describe(iron::Fields<ShellExplosion>& f) {
  f.texts("m_TankMask", &ShellExplosion::m_TankMask)
      .ref("m_ExplosionParticles", &ShellExplosion::m_ExplosionParticles)
      .num("m_ExplosionForce", &ShellExplosion::m_ExplosionForce)
      .num("m_ExplosionRadius", &ShellExplosion::m_ExplosionRadius)
      .ref("m_ShootingAudio", &ShellExplosion::m_ShootingAudio);
}

void ShellExplosion::loaded() {
  mask_ = 0;
  for (const std::string& name : m_TankMask) {
    const int l = engine().catalogue().layer(name);
    // The mask has 32 bits, and a shift outside 0..31 would be undefined. Layers 8 and 10 give 256
    // + 1024 = 1280. A bad name is reported and skipped while the others still count.
    if (l >= 0 && l < 32)
      mask_ |= 1u << l;
    else
      engine().contentFault(scene().file() + ": " + gameObject->path() + ": ShellExplosion.m_TankMask names no layer \"" +
                                name + "\"",
                            "ShellExplosion.mask|" + name);
  }
}

void ShellExplosion::triggerEnter(iron::Collider& other) {
  const iron::vec3 centre = transform().position();
  if (iron::PhysicsSystem* ph = iron::physics(engine())) {
    // A body with several colliders in range is pushed once per collider.
    for (iron::Collider* c : ph->overlapSphere(centre, m_ExplosionRadius, mask_))
      if (iron::RigidBody* body = c->attachedBody()) body->addExplosionForce(m_ExplosionForce, centre, m_ExplosionRadius);
  }
  if (iron::ParticleEmitter* blast = m_ExplosionParticles.get()) {
    // The blast outlives the shell: it bursts where the shell was and goes after its duration.
    iron::GameObject* fx = blast->gameObject;
    // Must happen before the shell is destroyed below, or the blast would go with its parent.
    if (fx->parent()) fx->setParent(nullptr, true);
    fx->setActive(true);
    blast->play();
    scene().destroy(fx, blast->duration);
  }
  // The lines after this still read the shell's own members, so they rely on destroy not freeing
  // the component at once.
  scene().destroy(gameObject);
  if (other.gameObject->tag == "Cool") {
    if (iron::AudioSource* a = m_ShootingAudio.get()) a->play();
    scene().destroy(other.gameObject);
  }
}

void rocketLifetime::describe(iron::Fields<rocketLifetime>& f) {}

void rocketLifetime::update() {
  lifeTime += engine().time.dt();
  // Strictly greater: with 0.25 s frames the third reaches 0.75 and the object stays, and the
  // fourth removes it.
  if (lifeTime > 0.75f) scene().destroy(gameObject);
}

void Destroyy::describe(iron::Fields<Destroyy>& f) { f.num("timer", &Destroyy::timer); }

// The timer is read once here, so changing it later does not move the removal.
void Destroyy::created() { scene().destroy(gameObject, timer); }

}  // namespace game
