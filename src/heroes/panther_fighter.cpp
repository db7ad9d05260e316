/*
 * Button handlers raise and lower flags, and update turns those flags into clips and movement on
 * every frame. Running shifts the hero's transform directly, while flying adds transform steps for
 * the direction buttons to one mover call for the rest. FlyingOn and FlyingOff swap cameras,
 * panels and the walker along with the fly flag, which gates the later part of update. Strikes
 * bypass update: their handlers play a clip at once and share one static flag.
 */
#include "heroes/panther_fighter.h"

#include "cameras/kit_routing.h"
#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/kits.h"
#include "iron/physics.h"
#include "iron/object.h"

namespace game {

using iron::kForward;
using iron::kRight;
using iron::kUp;
using iron::vec3;

// One flag for all instances, so a release handled by one of them also ends a press made on
// another.
bool PantharScript::PuchON = false;

void PantharScript::describe(iron::Fields<PantharScript>& f) {
  // Each string is given apart from its member pointer, so renaming a C++ member leaves the
  // registered name as it was.
  f.ref("Panthar", &PantharScript::Panthar)
      .ref("PantharHero", &PantharScript::PantharHero)
      .ref("Flycontrol", &PantharScript::Flycontrol)
      .ref("Joystickcontrol", &PantharScript::Joystickcontrol)
      .ref("hudcanvas", &PantharScript::hudcanvas)
      .flag("fly", &PantharScript::fly)
      .flag("operr", &PantharScript::operr)
      .flag("nichay", &PantharScript::nichay)
      .flag("left", &PantharScript::left)
      .flag("right", &PantharScript::right)
      .flag("agay", &PantharScript::agay)
      .flag("pichay", &PantharScript::pichay)
      .flag("abc", &PantharScript::abc)
      .ref("pantharanim", &PantharScript::pantharanim)
      .ref("punch", &PantharScript::punch)
      .ref("kick", &PantharScript::kick)
      .ref("run", &PantharScript::run)
      .ref("flyuppartcile", &PantharScript::flyuppartcile)
      .ref("quadrun", &PantharScript::quadrun)
      .ref("Normalcamera", &PantharScript::Normalcamera)
      .ref("Flycamera", &PantharScript::Flycamera)
      .handler("RunDown", &PantharScript::RunDown)
      .handler("Run", &PantharScript::Run)
      .handler("PunchDown", &PantharScript::PunchDown)
      .handler("Punch", &PantharScript::Punch)
      .handler("KickDown", &PantharScript::KickDown)
      .handler("Kick", &PantharScript::Kick)
      .handler("ComboDown", &PantharScript::ComboDown)
      .handler("comborelase", &PantharScript::comborelase)
      .handler("Ccombo1down", &PantharScript::Ccombo1down)
      .handler("combo1relase", &PantharScript::combo1relase)
      .handler("FlyingOn", &PantharScript::FlyingOn)
      .handler("FlyingOff", &PantharScript::FlyingOff)
      .handler("OperPress", &PantharScript::OperPress)
      .handler("OperRelesase", &PantharScript::OperRelesase)
      .handler("NichayPress", &PantharScript::NichayPress)
      .handler("NichayRelesase", &PantharScript::NichayRelesase)
      .handler("LeftPress", &PantharScript::LeftPress)
      .handler("LeftRelesase", &PantharScript::LeftRelesase)
      .handler("RightPress", &PantharScript::RightPress)
      .handler("RightRelesase", &PantharScript::RightRelesase)
      .handler("AgayPress", &PantharScript::AgayPress)
      .handler("AgayRelesase", &PantharScript::AgayRelesase)
      .handler("PichayPress", &PantharScript::PichayPress)
      .handler("PichayRelesase", &PantharScript::PichayRelesase);
}

iron::ClipPlayer* PantharScript::clips() const { return Panthar.comp<iron::ClipPlayer>(); }

// Does nothing when the model has no clip player, so callers need no test of their own.
void PantharScript::playClip(const char* name) const {
  if (iron::ClipPlayer* p = clips()) p->play(name);
}

void PantharScript::setWalker(bool on) const {
  if (auto* w = PantharHero.comp<iron::WalkController>()) w->setEnabled(on);
}

void PantharScript::update() {
  const iron::Time& time = engine().time;
  const float dt = time.deltaTime;
  iron::InputState& in = engine().input;

  // Running, on the ground or in the air.
  if (abc) {
    // Written on every frame in both branches, so a value set elsewhere lasts only until the next
    // update.
    Joystick::chaal = false;
    playClip("run");
    if (iron::Transform* t = PantharHero.tf()) {
      // Both steps scale with the frame time: a frame of 0.02 s gives 1 unit along the hero's own
      // forward and, below, 0.02 units up in world space.
      t->translateLocal(kForward * (dt * 50.0f));
      t->translateWorld(kUp * dt);
    }
    if (iron::ClipPlayer* p = pantharanim.get()) p->setSpeed("run", 1.7f);
  } else {
    Joystick::chaal = true;
  }
  if (!fly) return;

  iron::CharacterMover* mover = PantharHero.comp<iron::CharacterMover>();
  // The look zone's drag (or the mouse) turns the flyer: 10 degrees per unit, per frame.
  transform().rotateLocal(vec3(0, in.axis("Mouse X") * 10.0f, 0));

  // The step is already a distance for this frame: at 0.02 s it is 0.3 units.
  const float step = 15.0f * dt;  // 15 units per second
  float v = 0;
  if (operr) {
    playClip("flyupp");
    v = step;
  }
  if (nichay) {
    playClip("flyup");
    // Subtracts where the rising branch assigns, so holding both buttons leaves a height change of
    // 0, with "flyup" as the clip asked for last.
    v -= step;
  }
  if (iron::Transform* t = PantharHero.tf()) {
    // These steps follow the hero's own axes and do not pass through the mover. Opposite buttons
    // held together cancel out.
    if (left) t->translateLocal(-kRight * step);
    if (right) t->translateLocal(kRight * step);
    if (agay) t->translateLocal(kForward * step);
    if (pichay) t->translateLocal(-kForward * step);
  }
  // Development keys for rising and sinking.
  if (in.key("Space")) v = step;
  // Space overwrites what the buttons gave, and P subtracts from the result. With Nichay held v is
  // -step, Space turns it into +step, and P brings that to 0.
  if (in.key("P")) v -= step;
  const float x = dt * in.axis("Horizontal") * 15.0f;
  const float z = dt * in.axis("Vertical") * 15.0f;
  // All three parts are distances for this frame, so no further scaling by time belongs here. The
  // vector is turned by this component's own transform, the one rotated above, so the flight
  // follows the look direction.
  if (mover) mover->move(transform().transformDirection(vec3(x, v, z)));
}

void PantharScript::RunDown() {
  quadrun.setActive(true);
  run.setActive(true);
  abc = true;
}

// Lowering abc keeps the next update from asking for "run" again, which would replace the idle
// clip started here.
void PantharScript::Run() {
  quadrun.setActive(false);
  run.setActive(false);
  abc = false;
  if (iron::ClipPlayer* p = clips()) {
    p->stop("run");
    p->play("idle");
  }
  // Undoes the 1.7 that update sets while running, so a later "run" does not inherit it.
  if (iron::ClipPlayer* p = pantharanim.get()) p->setSpeed("run", 1.0f);
}

void PantharScript::PunchDown() {
  playClip("Punch");
  punch.setActive(false);
  PuchON = true;
}

void PantharScript::Punch() {
  PuchON = false;
  punch.setActive(true);
}

void PantharScript::KickDown() {
  kick.setActive(false);
  PuchON = true;
  playClip("Kick");
}

void PantharScript::Kick() {
  PuchON = false;
  kick.setActive(true);
}

void PantharScript::ComboDown() {
  playClip("Combo");
  punch.setActive(false);
  PuchON = true;
  // The sequence is started under a name, the same one comboend uses to stop it. Releasing the
  // button does not cancel it, so the closing kick comes even after a short tap.
  engine().scheduler.start(this, "comboend", comboend());
}

void PantharScript::comborelase() {
  punch.setActive(true);
  PuchON = false;
}

void PantharScript::Ccombo1down() {
  kick.setActive(false);
  PuchON = true;
  playClip("Combo1");
}

void PantharScript::combo1relase() {
  kick.setActive(true);
  PuchON = false;
}

iron::Sequence PantharScript::comboend() {
  // The combo closes with a kick 0.6 s before the default clip would end.
  const iron::ClipPlayer* p = pantharanim.get();
  // A default clip of 2 s gives a wait of 1.4 s. The length comes from the player's default clip,
  // not from "Combo" itself.
  co_await iron::wait((p ? p->defaultClipLength() : 0.0f) - 0.6f);
  // The clip player is looked up again after the wait rather than kept across it.
  playClip("Kick");
  // Presses during the wait add no further kick.
  engine().scheduler.stop(this, "comboend");
}

// Once this or FlyingOff has run, either the walk controller or the flying part of update is on,
// not both. A new way into or out of flight has to switch the whole set.
void PantharScript::FlyingOn() {
  Normalcamera.setActive(false);
  Flycamera.setActive(true);
  playClip("fly");
  hudcanvas.setActive(true);
  Flycontrol.setActive(true);
  Joystickcontrol.setActive(false);
  fly = true;
  setWalker(false);
}

void PantharScript::FlyingOff() {
  Normalcamera.setActive(true);
  Flycamera.setActive(false);
  playClip("idle");
  fly = false;
  hudcanvas.setActive(false);
  setWalker(true);
  Flycontrol.setActive(false);
  Joystickcontrol.setActive(true);
}

void PantharScript::OperPress() {
  operr = true;
  flyuppartcile.setActive(true);
}

// Returns to "fly" because update was asking for "flyupp" on each frame of the hold. With the flag
// down, the next update leaves the new clip alone.
void PantharScript::OperRelesase() {
  playClip("fly");
  flyuppartcile.setActive(false);
  operr = false;
}

void PantharScript::NichayPress() {
  flyuppartcile.setActive(true);
  nichay = true;
}

void PantharScript::NichayRelesase() {
  playClip("fly");
  flyuppartcile.setActive(false);
  nichay = false;
}

// The sideways and forward buttons start no clip, so whatever is playing carries on while update
// moves the hero.
void PantharScript::LeftPress() { left = true; }
void PantharScript::LeftRelesase() { left = false; }
void PantharScript::RightPress() { right = true; }
void PantharScript::RightRelesase() { right = false; }
void PantharScript::AgayPress() { agay = true; }
void PantharScript::AgayRelesase() { agay = false; }
void PantharScript::PichayPress() { pichay = true; }
void PantharScript::PichayRelesase() { pichay = false; }

}  // namespace game
