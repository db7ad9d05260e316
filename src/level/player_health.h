// The hero's health bar and defeat, and the chase's failure trigger.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"
#include "iron/ui.h"

namespace game {

// The hero's health bar: every enemy strike takes a little off; an empty bar runs the defeat
// (death clip on a defeat camera at half speed, then the fail panel over a frozen game).
class PlayerHealth : public iron::Component {
 public:
  static void describe(iron::Fields<PlayerHealth>& f);
  static bool playerhealthoff;  // the hero is being defeated (the enemies dance)

  iron::CompRef<iron::Image> PlayrHealth;  // the health bar; its fill is the health, 0 to 1
  iron::ObjRef robot;                      // the hero model, whose clip player plays "death"
  iron::ObjRef Controls, Failpanel, minimap, cameraclas;
  iron::ObjRef maincamera;  // carries the level's main camera, off while the defeat camera shows
  // The hero's other form, in play from the level's start, shares this bar and filled it then:
  // this one, coming into play later (at the first change of form), leaves the bar as it is, so
  // a change of form never heals.
  bool sharesBar = false;

  void created() override;
  void update() override;
  void triggerEnter(iron::Collider& other) override;

 private:
  iron::Sequence Over();
  bool defeated_ = false;  // the defeat step ran: it runs once per level
};

// Fails a chase level at once when the chased car reaches this trigger volume.
class Gameover : public iron::Component {
 public:
  static void describe(iron::Fields<Gameover>& f);
  iron::ObjRef Fail, VehConstroller, RobotController, Minimap;
  void triggerEnter(iron::Collider& other) override;
};

}  // namespace game
