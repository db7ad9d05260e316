// The robot hero's fight controls (run, punch, kick) and a trigger that logs what touches it.
#pragma once

#include "iron/fields.h"

namespace iron {
class ClipPlayer;
class Collider;
}  // namespace iron

namespace game {

// Runs the robot forward while the run button is held, plays its strikes and raises the struck
// flag that the enemies require before the robot's striking collider hurts them.
class RobotContro : public iron::Component {
 public:
  static void describe(iron::Fields<RobotContro>& f);
  // Set by every punch and kick press; the enemies clear it (never this class).
  static bool PuchON;

  iron::ObjRef robot;    // the model whose clip player plays "run", "idle", "Punch", "Kick"
  iron::ObjRef Robotr;   // moved while running
  iron::ObjRef runquad;  // shown while run is held
  iron::CompRef<iron::ClipPlayer> robotanim;  // where the clips' playback speeds are set
  bool abc = false;      // run is held
  iron::ObjRef punch, kick, run;  // shown from each button's press until its release

  void update() override;

  void RunDown();
  void Run();
  void PunchDown();
  void Punch();
  void KickDown();
  void Kick();

 private:
  iron::ClipPlayer* clips() const;
  void setSpeed(const char* clip, float speed) const;
};

// Writes "Touched!" to the debug log whenever another collider enters its trigger volume.
class HitControl : public iron::Component {
 public:
  static void describe(iron::Fields<HitControl>& f) {}
  void triggerEnter(iron::Collider& other) override;
};

}  // namespace game
