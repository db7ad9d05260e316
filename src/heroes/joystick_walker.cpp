/*
 * Lets an on-screen knob steer a hero, in one variant for mouse or finger and one for touches
 * only. Each update shows the held visuals, grabs or releases the knob, and while it is held calls
 * moveJoyStick and then moveHorseWithRotation. That order matters, as the first stores the
 * joyDelta and speed that the second uses. Letting go always pairs release, which sends the knob
 * home, with an idle clip.
 */
#include "heroes/joystick_walker.h"

#include "heroes/knob.h"
#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

using iron::vec2;
using iron::vec3;

namespace {
// Above this height on the screen (normalized) the knob drives forward; below it, backward.
constexpr double kBackwardLine = 0.163301;

iron::CharacterMover* takeMover(const iron::ObjRef& player, iron::CompRef<iron::CharacterMover>& out) {
  iron::CharacterMover* m = player.comp<iron::CharacterMover>();  // logs a missing one once
  // Stored even when null, so a missing mover shows up later as a null peek() handed to
  // knob::steer.
  out.set(m);
  return m;
}
}  // namespace

// --- PlayerJoyStickMouse1 ----------------------------------------------------------------------

bool PlayerJoyStickMouse1::isJoyStickTouched = false;

void PlayerJoyStickMouse1::describe(iron::Fields<PlayerJoyStickMouse1>& f) {
  f.ref("player", &PlayerJoyStickMouse1::player)
      .ref("panthar", &PlayerJoyStickMouse1::panthar)
      .ref("particle", &PlayerJoyStickMouse1::particle)
      .ref("flycamera", &PlayerJoyStickMouse1::flycamera)
      .num("playerSpeed", &PlayerJoyStickMouse1::playerSpeed)
      .num("maxJoyDelta", &PlayerJoyStickMouse1::maxJoyDelta)
      .flag("isrunning", &PlayerJoyStickMouse1::isrunning)
      .flag("isMovingBackWard", &PlayerJoyStickMouse1::isMovingBackWard)
      .handler("runactive", &PlayerJoyStickMouse1::runactive)
      .handler("runUpactive", &PlayerJoyStickMouse1::runUpactive);
}

void PlayerJoyStickMouse1::created() {
  isrunning = false;
  joyTrans = &transform();
  // The home position has to be read before any drag moves the knob, since release returns to it
  // and every placement is measured from it.
  joystickOrigionalpos = joyTrans->localPosition();
  takeMover(player, controller);
}

void PlayerJoyStickMouse1::runactive() { isrunning = true; }
void PlayerJoyStickMouse1::runUpactive() { isrunning = false; }

void PlayerJoyStickMouse1::release() {
  // The flag is static in this class, so one release ends the hold for all instances.
  isJoyStickTouched = false;
  joyTrans->setLocalPosition(joystickOrigionalpos);
}

void PlayerJoyStickMouse1::update() {
  iron::Engine& e = engine();
  const iron::InputState& in = e.input;
  // Held visuals follow the flag as it stood before this frame's input.
  knob::showHeld(particle, flycamera, isJoyStickTouched);

  // Reacts to the key's edges, not its held state. Once moveJoyStick has cleared isrunning,
  // holding Z does not bring it back; it takes a new press or the runactive handler.
  if (in.keyDown("Z"))
    isrunning = true;
  else if (in.keyUp("Z"))
    isrunning = false;

  if (e.platform() == iron::PlatformKind::Phone) {
    knob::followFinger(*this, in.touches(), isJoyStickTouched, TouchPosition, fingerId, [this] {
      release();
      runIdleAnim();
    });
  } else if (in.mouseButtonDown(0)) {
    // A press only starts the hold when it lands on the knob. After that the pointer may leave the
    // knob without losing it.
    if (knob::hits(*this, in.mousePosition())) isJoyStickTouched = true;
  } else if (in.mouseButtonUp(0)) {
    // Every release of the button, wherever the pointer is.
    release();
    runIdleAnim();
  }

  if (!isJoyStickTouched) return;
  // Only the right edge is tested: x equal to screenWidth already lets go.
  if (in.mousePosition().x < static_cast<float>(in.screenWidth)) {
    // moveJoyStick reads the knob's old position for its backward test, and only then does the
    // returned one replace it.
    joyTrans->setLocalPosition(moveJoyStick());
    moveHorseWithRotation();
  } else {
    release();
    runIdleAnim();
  }
}

vec3 PlayerJoyStickMouse1::moveJoyStick() {
  iron::Engine& e = engine();
  const vec2 px = e.platform() == iron::PlatformKind::Phone ? vec2(TouchPosition) : e.input.mousePosition();
  const knob::Placement p = knob::place(knob::normalized(e, px), joystickOrigionalpos, maxJoyDelta);
  joyDelta = p.joyDelta;
  distanceSpeed = p.distance;
  // The backward line is an absolute height, tested where the knob stood before this placement.
  isMovingBackWard = static_cast<double>(joyTrans->localPosition().y) < kBackwardLine;

  // Widened so the limits compare in double. A float 0.04 is slightly under the double 0.04 and so
  // counts as below it.
  const double d = distanceSpeed;
  // A short pull or a low knob backs up at half speed and cancels running. Otherwise 0.05 gives
  // speed 1, and any distance gives 3 while running. Without running, a pull beyond 0.07 matches
  // no branch, so speed and clip stay as they were.
  if (d < 0.04 || isMovingBackWard) {
    isrunning = false;
    speed = -0.5f;
    runWalkAnim(0);
  } else if (d <= 0.07 && !isrunning) {
    speed = 1;
  } else if (isrunning) {
    speed = 3;
    runWalkAnim(2);
  }
  return p.knob;
}

void PlayerJoyStickMouse1::moveHorseWithRotation() {
  iron::Transform* hero = player.tf();
  // The turn scales with speed and flips with its sign: a joyDelta.z of 0.05 gives 2 at speed 1, 6
  // when running and -1 when backing up.
  if (!hero) return;
  // The turn is per frame; the move is per second.
  knob::steer(*hero, controller.peek(), joyDelta.z * speed * 40.0f, engine().time.deltaTime * playerSpeed * speed);
}

void PlayerJoyStickMouse1::runWalkAnim(int animIndexX) {
  iron::ClipPlayer* clips = panthar.comp<iron::ClipPlayer>();
  if (!clips) return;
  // Each index plays the same clip, and only its rate differs. Index 2 without isrunning does
  // nothing.
  if (animIndexX == 0 || animIndexX == 1) {
    clips->setSpeed("fly", 1);
    clips->play("fly");
  } else if (animIndexX == 2 && isrunning) {
    clips->setSpeed("fly", 2);
    clips->play("fly");
  }
}

void PlayerJoyStickMouse1::runIdleAnim() {
  // Sets no rate, so the clip keeps the one runWalkAnim gave it last, for example 2 after a run.
  if (iron::ClipPlayer* clips = panthar.comp<iron::ClipPlayer>()) clips->play("fly");
}

// --- PlayerJoyStick ----------------------------------------------------------------------------

void PlayerJoyStick::describe(iron::Fields<PlayerJoyStick>& f) {
  f.ref("player", &PlayerJoyStick::player)
      .ref("panthar", &PlayerJoyStick::panthar)
      .ref("particle", &PlayerJoyStick::particle)
      .ref("flycamera", &PlayerJoyStick::flycamera)
      .num("playerSpeed", &PlayerJoyStick::playerSpeed)
      .num("maxJoyDelta", &PlayerJoyStick::maxJoyDelta)
      .flag("isrunning", &PlayerJoyStick::isrunning)
      .flag("isJoyStickTouched", &PlayerJoyStick::isJoyStickTouched)
      .texts("AnimationClipsIdle", &PlayerJoyStick::AnimationClipsIdle)
      .handler("runactive", &PlayerJoyStick::runactive)
      .handler("runUpactive", &PlayerJoyStick::runUpactive)
      .handler("runFalseCheck", &PlayerJoyStick::runFalseCheck);
}

// Leaves isrunning alone, so here the value from the scene file stands.
void PlayerJoyStick::created() {
  joyTrans = &transform();
  joystickOrigionalpos = joyTrans->localPosition();
  takeMover(player, controller);
}

void PlayerJoyStick::runactive(iron::GameObject*) {
  isrunning = true;
  // Picks the entry of AnimationClipsIdle that the next runIdleAnim plays, not a clip to start
  // now.
  animIndex = 2;
}

void PlayerJoyStick::runUpactive(iron::GameObject*) {
  isrunning = false;
  animIndex = 1;
}

void PlayerJoyStick::runFalseCheck() {
  isrunning = false;
  animIndex = 1;
}

void PlayerJoyStick::release() {
  isJoyStickTouched = false;
  joyTrans->setLocalPosition(joystickOrigionalpos);
}

void PlayerJoyStick::update() {
  const iron::InputState& in = engine().input;
  const auto& touches = in.touches();
  knob::showHeld(particle, flycamera, isJoyStickTouched);

  // True means the hold is over. The watched index is then reset to -1, which the range check
  // further down also treats as no finger.
  if (knob::grabByPlace(*this, touches, isJoyStickTouched, touchToWatch)) {
    release();
    touchToWatch = -1;
    runIdleAnim();
  }

  if (!isJoyStickTouched || touches.empty()) return;
  if (touches[0].position.x < static_cast<float>(in.screenWidth)) {
    // The grabbing finger lifted while another stays down: hold on, but place nothing.
    if (touchToWatch < 0 || static_cast<size_t>(touchToWatch) >= touches.size()) return;
    // touchToWatch is an index into this frame's touch list, and the check above keeps it in
    // range.
    joyTrans->setLocalPosition(moveJoyStick(touches[static_cast<size_t>(touchToWatch)].position));
    moveHorseWithRotation();
  } else {
    release();
    runIdleAnim();
  }
}

vec3 PlayerJoyStick::moveJoyStick(vec2 pointerPx) {
  const knob::Placement p = knob::place(knob::normalized(engine(), pointerPx), joystickOrigionalpos, maxJoyDelta);
  joyDelta = p.joyDelta;
  distanceSpeed = p.distance;
  isMovingBackWard = static_cast<double>(joyTrans->localPosition().y) < kBackwardLine;

  const double d = distanceSpeed;
  // Needs agreement between distance, height and run state. A pull of 0.02 above the line, or of
  // 0.06 below it, matches nothing without running, and neither does running below the line. In
  // those cases speed and clip carry over from the previous frame, and isrunning is never cleared
  // here.
  if (d < 0.04 && isMovingBackWard && !isrunning) {
    speed = -0.5f;
    runWalkAnim(0);
  } else if (d >= 0.04 && !isMovingBackWard && !isrunning) {
    speed = 1;
    runWalkAnim(1);
  } else if (isrunning && !isMovingBackWard) {
    speed = 3;
    runWalkAnim(2);
  }
  return p.knob;
}

void PlayerJoyStick::moveHorseWithRotation() {
  iron::Transform* hero = player.tf();
  if (!hero) return;
  // Same scheme as the other knob with a factor of 35: a joyDelta.z of 0.04 turns by 1.4 at speed
  // 1 and by 4.2 at speed 3.
  knob::steer(*hero, controller.peek(), joyDelta.z * speed * 35.0f, engine().time.deltaTime * playerSpeed * speed);
}

void PlayerJoyStick::runWalkAnim(int animIndexX) {
  // Running requests count only while isrunning holds. Indices 0, 1 and 2 all lead to the same
  // clip, with no rate set.
  if (animIndexX == 2 && !isrunning) return;
  if (animIndexX < 0 || animIndexX > 2) return;
  if (iron::ClipPlayer* clips = panthar.comp<iron::ClipPlayer>()) clips->play("fly");
}

void PlayerJoyStick::runIdleAnim() {
  if (animIndex >= 0 && static_cast<size_t>(animIndex) < AnimationClipsIdle.size()) {
    // Idle clips play on the player object, whereas runWalkAnim uses the one on panthar.
    if (iron::ClipPlayer* clips = player.comp<iron::ClipPlayer>()) clips->play(AnimationClipsIdle[static_cast<size_t>(animIndex)]);
  } else {
    engine().contentFault(scene().file() + ": " + gameObject->path() +
                              ": PlayerJoyStick.AnimationClipsIdle has no entry " + std::to_string(animIndex),
                          "PlayerJoyStick.AnimationClipsIdle:" + gameObject->path());
  }
  // Steps to the next idle clip even after a missing entry was reported. From 0 it goes to 1, then
  // alternates between 2 and 1, so entry 0 does not come round again.
  animIndex = animIndex == 2 ? 1 : animIndex + 1;
}

}  // namespace game
