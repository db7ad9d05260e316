// The melee enemies' range volumes, the shooting robots' health, and the navigation-agent enemy.
#pragma once

#include "enemies/component_switch.h"
#include "enemies/shooting.h"
#include "iron/anim.h"
#include "iron/fields.h"
#include "iron/nav.h"
#include "iron/render.h"
#include "iron/scheduler.h"

namespace game {

// The range volume of a melee enemy: wakes it when the hero comes near, sends it back to idle
// when the hero leaves, hides the transformation buttons meanwhile, and goes away as soon as
// an EnemyPuch enemy is dying.
class EnemyRange : public iron::Component {
 public:
  static void describe(iron::Fields<EnemyRange>& f);
  iron::CompRef<iron::ClipPlayer> Enemy;  // the enemy model's clip player; its object carries AgentTraffic
  iron::ObjRef RobotToggleButton;
  iron::ObjRef CarToggleButton;
  iron::ObjRef Enemyy;  // the enemy body with a character mover, made passable for the hero's car

  void update() override;
  void triggerEnter(iron::Collider& other) override;
  void triggerLeave(iron::Collider& other) override;

 private:
  void setMoverCollider(bool on);
  ComponentSwitch follower_{"AgentTraffic"};
};

// The health of a shooting robot: each "Fire" hit drains it for 3 s (15 per second); at zero
// the robot takes its death pose, stops shooting and is removed 5 s later.
class EnmyLife : public iron::Component {
 public:
  static void describe(iron::Fields<EnmyLife>& f);
  iron::CompRef<iron::Animator> Enemy;  // flags "death" and "idle"
  iron::ObjRef EnemyRobot;              // carries its BotNormalShooting; destroyed at the end
  iron::CompRef<iron::Text3D> Enmyhelth;
  float healthh = 100;
  bool healtyh = false;  // being hit: health drains every physics step

  void update() override;
  void physicsStep() override;
  void triggerEnter(iron::Collider& other) override;

 private:
  iron::Sequence GGG();
  iron::Sequence Complete();
  BotNormalShooting* robotGun();
  iron::CompRef<BotNormalShooting> gun_;
};

// An enemy on the walkable mesh that always heads for the hero, running, walking or punching
// by distance, with 2 s between punches.
class EnemyControl : public iron::Component {
 public:
  static void describe(iron::Fields<EnemyControl>& f);
  iron::ObjRef player;  // the object tagged "Player", found when loaded
  double nextAction = 0;  // game clock before which no new choice is made

  void loaded() override;
  void created() override;
  void update() override;
  iron::NavAgent* agent() const { return nav; }

 private:
  iron::NavAgent* nav = nullptr;
  iron::ClipPlayer* an = nullptr;
};

}  // namespace game
