/*
 * Keeps the hero's health as the fill of a bar image: trigger contacts lower it, and update
 * watches for it to reach zero and starts the defeat sequence. Two static flags, one here and one
 * in EnemyPuch, stay raised from that moment until the sequence ends. The chase's failure trigger
 * is separate and freezes the game at once, with no sequence.
 */
#include "level/player_health.h"

#include "enemies/melee_enemy.h"
#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/object.h"

namespace game {

bool PlayerHealth::playerhealthoff = false;

namespace {
constexpr float kStrikeDamage = 0.005f;  // of a full bar, per enemy strike
constexpr float kDefeatSeconds = 2.7f;   // scaled seconds of the death clip before the fail panel

void setCamera(const iron::ObjRef& ref, bool on) {
  if (auto* cam = ref.comp<iron::Camera>()) cam->setEnabled(on);
}
}  // namespace

void PlayerHealth::describe(iron::Fields<PlayerHealth>& f) {
  f.ref("PlayrHealth", &PlayerHealth::PlayrHealth)
      .ref("robot", &PlayerHealth::robot)
      .ref("Controls", &PlayerHealth::Controls)
      .ref("Failpanel", &PlayerHealth::Failpanel)
      .ref("minimap", &PlayerHealth::minimap)
      .ref("cameraclas", &PlayerHealth::cameraclas)
      .ref("maincamera", &PlayerHealth::maincamera)
      .flag("sharesBar", &PlayerHealth::sharesBar);
}

void PlayerHealth::created() {
  iron::Image* bar = PlayrHealth.get();
  if (bar && !sharesBar) bar->setFill(1);
}

void PlayerHealth::triggerEnter(iron::Collider& other) {
  if (other.gameObject->tag != "enemypunch") return;
  // 32-bit arithmetic, and the image keeps the value at 0 or above: 200 strikes leave a sliver,
  // the 201st empties a full bar.
  if (iron::Image* bar = PlayrHealth.get()) bar->setFill(bar->fill() - kStrikeDamage);
  engine().vibrate(0.6f, 0.15f);  // the hero feels the blow
}

void PlayerHealth::update() {
  iron::Image* bar = PlayrHealth.get();
  // The exact comparison relies on the image holding the fill at 0 rather than below it. defeated_
  // is needed because the bar stays empty: without it the sequence would be started again in later
  // frames.
  if (!bar || defeated_ || bar->fill() != 0.0f) return;
  defeated_ = true;
  playerhealthoff = true;
  EnemyPuch::diebool = true;
  Controls.setActive(false);
  engine().time.timeScale = 0.5f;
  engine().scheduler.start(this, "Over", Over());
}

// The wait runs in scaled time, so at half speed 2.7 seconds last about 5.4 real ones. Time may be
// frozen only after it, since at scale 0 the wait would not end.
iron::Sequence PlayerHealth::Over() {
  if (auto* clips = robot.comp<iron::ClipPlayer>()) clips->play("death");
  cameraclas.setActive(true);
  setCamera(maincamera, false);
  co_await iron::wait(kDefeatSeconds);
  engine().pauseAudio();
  cameraclas.setActive(false);
  playerhealthoff = false;
  setCamera(maincamera, true);
  minimap.setActive(false);
  Failpanel.setActive(true);
  engine().time.timeScale = 0;
  EnemyPuch::diebool = false;
}

void Gameover::describe(iron::Fields<Gameover>& f) {
  f.ref("Fail", &Gameover::Fail)
      .ref("VehConstroller", &Gameover::VehConstroller)
      .ref("RobotController", &Gameover::RobotController)
      .ref("Minimap", &Gameover::Minimap);
}

void Gameover::triggerEnter(iron::Collider& other) {
  // Other colliders entering the volume are ignored; only the tag decides.
  if (other.gameObject->tag != "ChaseCar") return;
  Fail.setActive(true);
  Minimap.setActive(false);
  VehConstroller.setActive(false);
  RobotController.setActive(false);
  engine().time.timeScale = 0;
}

}  // namespace game
