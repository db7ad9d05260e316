#include "enemies/melee_enemy.h"

// The heroes' struck flags and the defeat flag, read and (the robot's) cleared here.
#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "level/player_health.h"
#include "iron/engine.h"
#include "iron/format.h"
#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "shell/hero.h"
#include "shell/main_menu.h"

namespace game {

int EnemyPuch::Counter = 0;
bool EnemyPuch::xyz = false;
bool EnemyPuch::diebool = false;
bool EnemyPuch1::diebool = false;

template <class T>
void MeleeEnemy::describeShared(iron::Fields<T>& f) {
  using B = MeleeEnemy;
  f.template ref<iron::ClipPlayer>("Enemy", static_cast<iron::CompRef<iron::ClipPlayer> T::*>(&B::Enemy))
      .template ref<iron::Text3D>("Enmyhelth", static_cast<iron::CompRef<iron::Text3D> T::*>(&B::Enmyhelth))
      .num("healthh", static_cast<float T::*>(&B::healthh))
      .flag("healtyh", static_cast<bool T::*>(&B::healtyh))
      .list("target", static_cast<iron::RefList T::*>(&B::target))
      .flag("hit", static_cast<bool T::*>(&B::hit))
      .ref("RobotToggleButton", static_cast<iron::ObjRef T::*>(&B::RobotToggleButton))
      .ref("CarToggleButton", static_cast<iron::ObjRef T::*>(&B::CarToggleButton));
}

void EnemyPuch::describe(iron::Fields<EnemyPuch>& f) { describeShared(f); }
void EnemyPuch1::describe(iron::Fields<EnemyPuch1>& f) { describeShared(f); }

bool EnemyPuch::reach(int hero, float& striking, float& chaseFrom) const {
  // The female panther (3) fights at the male panther's reach: with none she could never land
  // a blow on these enemies.
  if (HeroSlot{hero}.panther())
    striking = 3.5f;
  else if (HeroSlot{hero}.robot())
    striking = 2.5f;
  else
    return false;
  chaseFrom = striking;
  return true;
}

bool EnemyPuch1::reach(int, float& striking, float& chaseFrom) const {
  striking = 3.0f;
  chaseFrom = 3.0f;
  return true;
}

void MeleeEnemy::created() {
  onCreated();
  Targetplayer.site = {this, "Targetplayer"};
  if (iron::GameObject* hero = target.at(selectedHero().index())) Targetplayer.set(hero);
}

void MeleeEnemy::physicsStep() {
  if (healtyh) healthh -= iron::lerp(0.0f, drainRate(), engine().time.dt());
}

void MeleeEnemy::strike() {
  iron::ClipPlayer* clips = Enemy.get();
  if (!clips) return;
  lookAt_.set(this, clips->gameObject, true);
  hit = true;
  follower_.set(this, clips->gameObject, false);
  clips->play("punching");
  clips->setSpeed("punching", 1.5f);
}

void MeleeEnemy::chase() {
  iron::ClipPlayer* clips = Enemy.get();
  if (!clips) return;
  lookAt_.set(this, clips->gameObject, false);
  hit = false;
  healtyh = false;
  follower_.set(this, clips->gameObject, true);
  RobotContro::PuchON = false;
  clips->stop("punching");
  clips->play("running_inPlace");
}

void MeleeEnemy::update() {
  if (iron::Text3D* t = Enmyhelth.get()) t->text = iron::formatWhole(healthh);
  bool& holding = dying();

  // Distance test: at exactly the striking reach both rules apply, the chase last.
  float reachR = 0, chaseFrom = 0;
  if (reach(MainMenu::counter, reachR, chaseFrom)) {
    if (iron::Transform* hero = Targetplayer.tf()) {
      const float d = glm::length(hero->position() - transform().position());
      if (d <= reachR && !holding) strike();
      if (chaseFrom <= d && d <= 10.0f && !holding) chase();
    }
  }

  // Victory dance while the hero is being defeated.
  if (holding && PlayerHealth::playerhealthoff) {
    if (iron::ClipPlayer* clips = Enemy.get()) {
      clips->play("dance");
      clips->stop("punching");
      clips->stop("running_inPlace");
    }
  }

  // Death, repeated every frame of the dying period.
  if (healthh <= 0) {
    onDeathFrame();
    holding = true;
    healtyh = false;
    if (iron::ClipPlayer* clips = Enemy.get()) {
      clips->play("die");
      clips->stop("running_inPlace");
      clips->stop("punching");
      follower_.set(this, clips->gameObject, false);
      if (iron::BoxCollider* body = clips->gameObject->get<iron::BoxCollider>()) body->setEnabled(true);
    }
    // The first frame of the death: a strong rumble, once, and the wait before the body goes
    // (one for the whole dying period, timed from its first frame).
    if (!engine().scheduler.isRunning(this, "Complete")) {
      engine().vibrate(1.0f, 0.3f);
      engine().scheduler.start(this, "Complete", Complete());
    }
  }
}

void MeleeEnemy::triggerEnter(iron::Collider& other) {
  const std::string& tag = other.gameObject->tag;
  if (tag == "playerpunch") {
    if (hit && (RobotContro::PuchON || PantharScript::PuchON)) healtyh = true;
  } else if (tag == "Player") {
    if (!dying()) {
      if (iron::ClipPlayer* clips = Enemy.get()) {
        clips->play("punching");
        clips->setSpeed("punching", 1.5f);
      }
    }
  }
}

void MeleeEnemy::triggerLeave(iron::Collider& other) {
  if (other.gameObject->tag == "playerpunch" && !dying()) healtyh = false;
}

iron::Sequence MeleeEnemy::Complete() {
  co_await iron::wait(2.5f);
  onCounted();
  CarToggleButton.setActive(true);
  RobotToggleButton.setActive(true);
  scene().destroy(gameObject);
  dying() = false;
}

}  // namespace game
