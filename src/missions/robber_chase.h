// The chase missions: the opening cut-in with its briefing, the chased car's health bar and its
// win, and the hideout trigger that turns the chase into a fight.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"
#include "iron/ui.h"

namespace game {

// The cut-in: once a robber reaches the car, the robbers vanish, the car smokes and drives
// off, then the game pauses on the chase briefing.
class Robber : public iron::Component {
 public:
  static void describe(iron::Fields<Robber>& f);
  iron::ObjRef Robber1, Robber2;   // the robber figures
  iron::ObjRef smokeparticle;      // smoke at the car
  iron::ObjRef Tyreparticle;       // tyre smoke at the car
  iron::ObjRef car;                // the chased car, with a disabled AgentTraffic
  iron::ObjRef RobotController;    // the hero's robot control object, hidden during the cut-in
  iron::ObjRef MovieCam;           // the cut-in camera
  iron::ObjRef ChaseCArHelath;     // the chased car's health-bar display
  iron::ObjRef Tyre, Tyre1;        // two wheels, each with a disabled Rotation
  iron::ObjRef minimap;
  iron::ObjRef RobotCanvas;        // the hero's on-screen robot controls
  iron::ObjRef InstructionPanel;   // briefing panel with an OK button
  iron::CompRef<iron::Text> InstructiuonText;

  void created() override;
  void triggerEnter(iron::Collider& other) override;
  void OkBtn();

 private:
  iron::Sequence smokeOn();
};

// The chased car's health: "Fire" hits take 0.05 off its bar, "enemypunch" hits 0.02; an empty
// bar wins the chase.
class ChaseCarLife : public iron::Component {
 public:
  static void describe(iron::Fields<ChaseCarLife>& f);
  iron::CompRef<iron::Image> CarLife;  // fill amount 0..1 is the car's health
  iron::ObjRef Completedpanel;
  iron::ObjRef VehConstroller;   // the hero's car control object
  iron::ObjRef RobotController;  // the hero's robot control object

  void update() override;
  void triggerEnter(iron::Collider& other) override;

 private:
  bool progressStored_ = false;
};

// The hideout: the chased car arriving here vanishes, the enemy robots come out and the game
// pauses on the fight briefing.
class ChaseTOFight : public iron::Component {
 public:
  static void describe(iron::Fields<ChaseTOFight>& f);
  iron::ObjRef EnemyRobot;  // the enemy robots of the fight, inactive until the car arrives
  iron::ObjRef enemycar;    // the chased car
  iron::ObjRef garage;      // carries a box collider that starts disabled
  iron::ObjRef InstructionPanel;
  iron::CompRef<iron::Text> InstructiuonText;

  void triggerEnter(iron::Collider& other) override;
  void OkBtn();
};

}  // namespace game
