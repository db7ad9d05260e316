/*
 * Drives three enemy behaviours through engine callbacks. The range volume rides on its enemy and,
 * as the hero or car crosses it, swaps clips, buttons and the follower switch, with the static
 * EnemyPuch::diebool gating it. The robot's health is a small relay: a Fire contact raises a flag,
 * physicsStep subtracts while it is up, a timed sequence lowers it, and update shows the number
 * and starts the death. The agent enemy re-aims at the hero each frame and picks speed and clip by
 * distance.
 */
#include "enemies/enemy_life.h"

#include "enemies/melee_enemy.h"
#include "enemies/shooting.h"
#include "iron/engine.h"
#include "iron/format.h"
#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

void EnemyRange::describe(iron::Fields<EnemyRange>& f) {
  f.ref("Enemy", &EnemyRange::Enemy)
      .ref("RobotToggleButton", &EnemyRange::RobotToggleButton)
      .ref("CarToggleButton", &EnemyRange::CarToggleButton)
      .ref("Enemyy", &EnemyRange::Enemyy);
}

void EnemyRange::update() {
  if (iron::ClipPlayer* e = Enemy.get()) transform().setPosition(e->transform().position());
  // The first EnemyPuch death (or the hero's defeat) takes every range volume away.
  if (EnemyPuch::diebool) scene().destroy(gameObject);
}

void EnemyRange::setMoverCollider(bool on) {
  if (iron::CharacterMover* m = Enemyy.comp<iron::CharacterMover>()) m->colliderEnabled = on;
}

void EnemyRange::triggerEnter(iron::Collider& other) {
  const std::string& tag = other.gameObject->tag;
  // diebool is static, so one dying EnemyPuch blocks this branch in every range volume, and the
  // buttons stay as they are.
  if (tag == "Player" && !EnemyPuch::diebool) {
    RobotToggleButton.setActive(false);
    if (iron::ClipPlayer* e = Enemy.get()) {
      follower_.set(this, e->gameObject, true);
      e->play("running_inPlace");
      e->stop("punching");
    }
  }
  if (tag == "car") {
    CarToggleButton.setActive(false);
    // The collider goes off even while diebool is set, but triggerLeave turns it back on only when
    // diebool is clear.
    setMoverCollider(false);
  }
}

void EnemyRange::triggerLeave(iron::Collider& other) {
  const std::string& tag = other.gameObject->tag;
  if (tag == "Player" && !EnemyPuch::diebool) {
    RobotToggleButton.setActive(true);
    if (iron::ClipPlayer* e = Enemy.get()) {
      follower_.set(this, e->gameObject, false);
      e->play("neutral_idle");
      e->stop("running_inPlace");
    }
  }
  if (tag == "car" && !EnemyPuch::diebool) {
    CarToggleButton.setActive(true);
    setMoverCollider(true);
  }
}

void EnmyLife::describe(iron::Fields<EnmyLife>& f) {
  f.ref("Enemy", &EnmyLife::Enemy)
      .ref("EnemyRobot", &EnmyLife::EnemyRobot)
      .ref("Enmyhelth", &EnmyLife::Enmyhelth)
      .num("healthh", &EnmyLife::healthh)
      .flag("healtyh", &EnmyLife::healtyh);
}

void EnmyLife::triggerEnter(iron::Collider& other) {
  // Only raises the flag. Another Fire contact while it is already up changes nothing and does not
  // extend the running drain.
  if (other.gameObject->tag == "Fire") healtyh = true;
}

void EnmyLife::physicsStep() {
  if (!healtyh) return;
  // The lerp from 0 by dt gives 15 * dt: a 0.02 s step takes 0.3, so a full 3 s drain costs about
  // 45 and leaves 55 of 100.
  healthh -= iron::lerp(0.0f, 15.0f, engine().time.dt());
  // Every step of the drain starts a copy; the first to finish ends the drain 3 s after the hit.
  engine().scheduler.start(this, "GGG", GGG());
}

iron::Sequence EnmyLife::GGG() {
  co_await iron::wait(3.0f);
  healtyh = false;
  engine().scheduler.stop(this, "GGG");
}

void EnmyLife::update() {
  if (iron::Text3D* t = Enmyhelth.get()) t->text = iron::formatWhole(healthh);
  // From here on everything repeats each frame while health is at or below zero, so each step must
  // bear repetition. Every such frame starts another Complete, and the earliest one removes the
  // robot 5 s after the first.
  if (healthh > 0) return;
  healtyh = false;
  if (iron::Animator* a = Enemy.get()) {
    a->setBool("death", true);
    a->setBool("idle", false);
  }
  if (BotNormalShooting* gun = robotGun()) gun->setEnabled(false);
  engine().scheduler.start(this, "Complete", Complete());
}

// Finds the gun once by an explicit-stack walk over the robot's tree and keeps it in gun_.
// Children are pushed in order and popped from the end, so among several guns the one under the
// last child wins. Null means no robot or no gun, and update then skips the disabling.
BotNormalShooting* EnmyLife::robotGun() {
  iron::GameObject* robot = EnemyRobot.get();
  if (!robot) return nullptr;
  if (BotNormalShooting* cached = gun_.peek()) return cached;
  // The robot's gun: on the robot itself, or on the part of it that aims.
  std::vector<iron::GameObject*> stack{robot};
  while (!stack.empty()) {
    iron::GameObject* o = stack.back();
    stack.pop_back();
    if (auto* g = o->get<BotNormalShooting>()) {
      gun_.set(g);
      return g;
    }
    for (iron::GameObject* c : o->children()) stack.push_back(c);
  }
  engine().contentFault(scene().file() + ": " + gameObject->path() + ": EnmyLife.EnemyRobot carries no BotNormalShooting",
                        "EnmyLife.gun|" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  return nullptr;
}

iron::Sequence EnmyLife::Complete() {
  co_await iron::wait(5.0f);
  if (iron::GameObject* robot = EnemyRobot.get()) scene().destroy(robot);
  engine().scheduler.stop(this, "Complete");
}

void EnemyControl::describe(iron::Fields<EnemyControl>& f) {}

void EnemyControl::loaded() {
  player.site = {this, "player"};
  player.set(scene().findWithTag("Player"));
  nav = gameObject->get<iron::NavAgent>();
  if (!nav)
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": EnemyControl needs a NavAgent on its object",
                          "EnemyControl.nav|" + std::to_string(reinterpret_cast<uintptr_t>(this)));
}

void EnemyControl::created() {
  // update needs the clock to be strictly past this value, so the first choice comes once the
  // clock has moved on.
  nextAction = engine().time.clock;
  an = gameObject->get<iron::ClipPlayer>();
  if (an) an->crossFade("running_inPlace");
}

void EnemyControl::update() {
  iron::Transform* p = player.tf();
  if (!p || !nav) return;
  const iron::vec3 target = p->position();
  // Set before the hold test below, so the agent keeps tracking the hero during a punch.
  nav->setDestination(target);
  const float m = glm::length(transform().position() - target);
  const double now = engine().time.clock;
  if (now <= nextAction) return;
  const char* clip;
  // Both limits are inclusive: 2 punches, 5 walks, 7 still walks, 9 runs. Only the punch sets a
  // hold: chosen at clock 10, it blocks new choices up to and including 12. Walking and running
  // are chosen afresh each frame.
  if (m <= 2) {
    nav->speed = 1;
    nav->angularSpeed = 50;
    clip = "punching";
    nextAction = now + 2;  // no new choice while the punch lands
  } else if (m <= 7) {
    nav->speed = 3;
    nav->angularSpeed = 200;
    clip = "walking";
  } else {
    nav->speed = 5;
    nav->angularSpeed = 200;
    clip = "running_inPlace";
  }
  if (an) an->crossFade(clip);
}

}  // namespace game
