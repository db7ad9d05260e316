// The melee enemy robots: they chase the hero along their path, punch within reach, lose health
// while the hero's strikes land, show it above their heads and die, the EnemyPuch kind adding
// one to the level's kill count 2.5 s later.
#pragma once

#include <string>

#include "enemies/component_switch.h"
#include "iron/anim.h"
#include "iron/fields.h"
#include "iron/render.h"
#include "iron/scheduler.h"

namespace game {

// What the two enemy classes share: fields, steps and clips. The class-specific parts (shared
// flags, drain rate, reach, kill count) come from the subclass.
class MeleeEnemy : public iron::Component {
 public:
  iron::CompRef<iron::ClipPlayer> Enemy;  // the model's clip player; its object carries LookAtt, AgentTraffic, box collider
  iron::CompRef<iron::Text3D> Enmyhelth;  // health shown above the head
  float healthh = 100;                    // current health
  bool healtyh = false;                   // being hit: health drains every physics step
  iron::RefList target;                   // the hero of each hero number, in hero-number order
  iron::ObjRef Targetplayer;              // the hero whose distance is measured; taken on creation
  bool hit = false;                       // striking: only then can a hero strike start the drain
  iron::ObjRef RobotToggleButton;         // transformation button of the robot controls
  iron::ObjRef CarToggleButton;           // transformation button of the car controls

  void created() override;
  void update() override;
  void physicsStep() override;
  void triggerEnter(iron::Collider& other) override;
  void triggerLeave(iron::Collider& other) override;

 protected:
  template <class T>
  static void describeShared(iron::Fields<T>& f);

  // The class's own shared hold flag (an enemy of the class is dying).
  virtual bool& dying() const = 0;
  // Health lost per second while hit.
  virtual float drainRate() const = 0;
  // Striking reach for the selected hero; false when the class has none for that hero.
  virtual bool reach(int hero, float& striking, float& chaseFrom) const = 0;
  // Extra steps of the class: creation before the target is taken, the death flag of the kill
  // camera, and the kill count.
  virtual void onCreated() {}
  virtual void onDeathFrame() {}
  virtual void onCounted() {}

 private:
  void strike();
  void chase();
  iron::Sequence Complete();

  ComponentSwitch lookAt_{"LookAtt"};
  ComponentSwitch follower_{"AgentTraffic"};
};

// A melee enemy robot whose kills count toward the level's win (25 health per second while hit).
class EnemyPuch : public MeleeEnemy {
 public:
  static void describe(iron::Fields<EnemyPuch>& f);
  static int Counter;    // EnemyPuch kills in this level
  static bool xyz;       // an EnemyPuch enemy is dying: the level controller's kill camera
  static bool diebool;   // an EnemyPuch enemy is dying, or the hero is being defeated

 protected:
  bool& dying() const override { return diebool; }
  float drainRate() const override { return 25.0f; }
  bool reach(int hero, float& striking, float& chaseFrom) const override;
  void onCreated() override { Counter = 0; }
  void onDeathFrame() override { xyz = true; }
  void onCounted() override { Counter += 1; }
};

// A tougher melee enemy robot (35 health per second while hit, reach 3) whose kills are not
// counted.
class EnemyPuch1 : public MeleeEnemy {
 public:
  static void describe(iron::Fields<EnemyPuch1>& f);
  static bool diebool;  // an EnemyPuch1 enemy is dying

 protected:
  bool& dying() const override { return diebool; }
  float drainRate() const override { return 35.0f; }
  bool reach(int hero, float& striking, float& chaseFrom) const override;
};

}  // namespace game
