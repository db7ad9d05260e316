// Everything that launches or carries a projectile: the hero's shell launcher, the enemy
// shooting bot, the shell's blast, and the two timers that remove short-lived objects.
#pragma once

#include <string>
#include <vector>

#include "iron/audio.h"
#include "iron/fields.h"
#include "iron/particles.h"
#include "iron/physics.h"

namespace game {

// The hero's shell launcher: one shell per press of the fire control, at the launch speed.
class TankShooting : public iron::Component {
 public:
  static void describe(iron::Fields<TankShooting>& f);
  iron::CompRef<iron::RigidBody> m_Shell;  // the shell template
  iron::ObjRef m_FireTransform;            // muzzle: position, rotation, launch direction (+Z)
  float m_MinLaunchForce = 15;             // launch speed, world units per second
  iron::ObjRef FireSound;                  // fire-sound object

  void onEnabled() override;
  void Fireee();
  void Fire();

 private:
  float m_CurrentLaunchForce = 15;
};

// An enemy gun that aims at its target within range and fires on a cadence, its body turning
// toward and closing in on its own target.
class BotNormalShooting : public iron::Component {
 public:
  static void describe(iron::Fields<BotNormalShooting>& f);
  iron::ObjRef player;        // what the gun aims and fires at
  float range = 50;           // firing range from the gun, world units
  float bulletImpulse = 100;
  iron::ObjRef myTransform;   // the bot's body, which turns and moves
  iron::ObjRef Targetplayer;  // what the body approaches
  float Range1 = 10;          // approach band, lower bound
  float Range2 = 10;          // approach band, upper bound
  float Rotationsped = 3;     // body turn interpolation factor per second
  int movespeed = 3;          // advance speed, whole world units per second
  iron::CompRef<iron::RigidBody> projectile;  // the projectile template

  void created() override;
  void update() override;
  bool inRange() const { return onRange; }
  float period() const { return period_; }

 private:
  void Shoot();
  bool onRange = false;
  float stop = 3;
  float period_ = 0;  // seconds between shots, drawn once from 1..2
};

// The shell's blast when it touches anything: pushes the bodies around it, bursts, and destroys
// a "Cool" object it touched.
class ShellExplosion : public iron::Component {
 public:
  static void describe(iron::Fields<ShellExplosion>& f);
  std::vector<std::string> m_TankMask;  // layer names the blast reaches
  iron::CompRef<iron::ParticleEmitter> m_ExplosionParticles;
  float m_ExplosionForce = 1000;
  float m_ExplosionRadius = 5;
  iron::CompRef<iron::AudioSource> m_ShootingAudio;

  void loaded() override;
  void triggerEnter(iron::Collider& other) override;

 private:
  uint32_t mask_ = 0;
};

// Removes its object once it has lived more than 0.75 s.
class rocketLifetime : public iron::Component {
 public:
  static void describe(iron::Fields<rocketLifetime>& f);
  void update() override;

 private:
  float lifeTime = 0;
};

// Removes its object `timer` seconds after creation.
class Destroyy : public iron::Component {
 public:
  static void describe(iron::Fields<Destroyy>& f);
  float timer = 1;  // seconds of scaled time
  void created() override;
};

}  // namespace game
