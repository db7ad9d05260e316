/*
 * Run presses flip one flag, and update moves the hero while it is up, keeping the joystick's own
 * flag down for the same time. Strikes bypass update: a press plays the clip, sets its speed and
 * raises the static strike flag. Clips are started through the model's player, but speeds are set
 * through robotanim. A separate trigger component logs touches.
 */
#include "heroes/robot_fighter.h"

#include "cameras/kit_routing.h"
#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/object.h"

namespace game {

bool RobotContro::PuchON = false;

void RobotContro::describe(iron::Fields<RobotContro>& f) {
  f.ref("robot", &RobotContro::robot)
      .ref("Robotr", &RobotContro::Robotr)
      .ref("runquad", &RobotContro::runquad)
      .ref("robotanim", &RobotContro::robotanim)
      .flag("abc", &RobotContro::abc)
      .ref("punch", &RobotContro::punch)
      .ref("kick", &RobotContro::kick)
      .ref("run", &RobotContro::run)
      .handler("RunDown", &RobotContro::RunDown)
      .handler("Run", &RobotContro::Run)
      .handler("PunchDown", &RobotContro::PunchDown)
      .handler("Punch", &RobotContro::Punch)
      .handler("KickDown", &RobotContro::KickDown)
      .handler("Kick", &RobotContro::Kick);
}

iron::ClipPlayer* RobotContro::clips() const { return robot.comp<iron::ClipPlayer>(); }

void RobotContro::setSpeed(const char* clip, float speed) const {
  if (iron::ClipPlayer* p = robotanim.get()) p->setSpeed(clip, speed);
}

void RobotContro::update() {
  if (!abc) {
    // Set again on every frame without a run, so the joystick gets its walk back on the first
    // update after the release.
    Joystick::chaal = true;
    return;
  }
  // Running: the joystick must not start its walk clip on top of the run.
  Joystick::chaal = false;
  if (iron::ClipPlayer* p = clips()) p->play("run");
  if (iron::Transform* t = Robotr.tf()) {
    const float dt = engine().time.deltaTime;
    t->translateLocal(iron::kForward * (dt * 20.0f));  // 20 units per second the way it faces
    t->translateWorld(iron::kUp * dt);                  // and a slow rise of 1 unit per second
  }
  setSpeed("run", 1.5f);
}

void RobotContro::RunDown() {
  run.setActive(true);
  abc = true;
  runquad.setActive(true);
}

// Lowers abc so that update stops asking for "run", then puts that clip's speed back from 1.5 to
// 1.
void RobotContro::Run() {
  runquad.setActive(false);
  run.setActive(false);
  abc = false;
  if (iron::ClipPlayer* p = clips()) {
    p->stop("run");
    p->play("idle");
  }
  setSpeed("run", 1.0f);
}

void RobotContro::PunchDown() {
  if (iron::ClipPlayer* p = clips()) p->play("Punch");
  punch.setActive(true);
  // Unlike the speed of "run", this one is not put back on release.
  setSpeed("Punch", 1.5f);
  PuchON = true;
}

// Leaves PuchON raised, so a short tap still counts as a strike after the button is up.
void RobotContro::Punch() { punch.setActive(false); }

void RobotContro::KickDown() {
  kick.setActive(true);
  PuchON = true;
  if (iron::ClipPlayer* p = clips()) p->play("Kick");
  setSpeed("Kick", 2.0f);
}

void RobotContro::Kick() { kick.setActive(false); }

void HitControl::triggerEnter(iron::Collider&) {
  // Only what enters this object's own trigger volume, not the triggers this object enters.
  for (iron::Collider* c : gameObject->getAll<iron::Collider>())
    if (c->isTrigger && c->running()) {
      engine().debugLog("Touched!");
      // One running trigger is enough: an object with three of them still logs a single line per
      // entry.
      return;
    }
}

}  // namespace game
