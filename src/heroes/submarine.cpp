/*
 * Two knob components steer a hero by the same path: settle whether the knob is held, place it
 * toward the pointer, pick a speed factor, then turn and move. The first does this in physicsStep
 * and leaves only the held visuals to update, while the second does everything in update. created
 * must run before the rest, because it stores the knob's transform and rest position, which
 * release and placeAndSteer use untested.
 */
#include "heroes/submarine.h"

#include "heroes/knob.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/object.h"

namespace game {

using iron::vec2;
using iron::vec3;

namespace {
// Astern below these heights on the screen (normalized), or within this distance of rest.
constexpr double kAsternLineTouch = 0.27;
// Lower than the touch line, so the same height can mean different things: a knob at 0.2, far
// enough from rest, goes astern by touch but ahead here.
constexpr double kAsternLineMouse = 0.15;
// The knob cannot go farther from rest than maxJoyDelta, so a travel below 0.03 would leave no way
// to go ahead.
constexpr double kAsternDistance = 0.03;

// Places the knob toward the pointer and chooses ahead (2) or astern (-1).
float placeKnob(iron::Engine& e, iron::Transform& knobT, vec3 rest, float maxJoyDelta, vec2 pointerPx, double line,
                vec3& joyDelta, float& distance, bool& backward) {
  const knob::Placement p = knob::place(knob::normalized(e, pointerPx), rest, maxJoyDelta);
  joyDelta = p.joyDelta;
  distance = p.distance;
  // Reads the height before the knob is moved below, so the line is tested against where the
  // previous call left it, or the rest position after a release.
  backward = static_cast<double>(knobT.localPosition().y) < line;
  knobT.setLocalPosition(p.knob);
  // Either condition alone gives -1. Above the line, a distance of 0.02 goes astern with backward
  // still false, while 0.04 goes ahead at 2, twice the astern speed.
  return backward || static_cast<double>(distance) < kAsternDistance ? -1.0f : 2.0f;
}
}  // namespace

// --- submarinejoystck --------------------------------------------------------------------------

bool submarinejoystck::isJoyStickTouched = false;

void submarinejoystck::describe(iron::Fields<submarinejoystck>& f) {
  f.ref("player", &submarinejoystck::player)
      .ref("particle", &submarinejoystck::particle)
      .ref("flycamera", &submarinejoystck::flycamera)
      .num("playerSpeed", &submarinejoystck::playerSpeed)
      .num("maxJoyDelta", &submarinejoystck::maxJoyDelta)
      .flag("isMovingBackWard", &submarinejoystck::isMovingBackWard);
}

void submarinejoystck::created() {
  joyTrans = &transform();
  // Whatever position the knob has at this moment becomes its rest, the centre for clamping and
  // the place release returns it to.
  joystickOrigionalpos = joyTrans->localPosition();
  controller.set(player.comp<iron::CharacterMover>());
}

void submarinejoystck::release() {
  isJoyStickTouched = false;
  joyTrans->setLocalPosition(joystickOrigionalpos);
}

void submarinejoystck::update() { knob::showHeld(particle, flycamera, isJoyStickTouched); }

void submarinejoystck::physicsStep() {
  iron::Engine& e = engine();
  const auto& touches = e.input.touches();
  if (knob::grabByPlace(*this, touches, isJoyStickTouched, touchToWatch)) {
    release();
    // The index means nothing once the knob is let go; the next grab sets it anew.
    touchToWatch = -1;
    e.debugLog("JoystickTouch");
  }

  // The empty test also guards the read of the first touch below.
  if (!isJoyStickTouched || touches.empty()) return;
  if (touches[0].position.x < static_cast<float>(e.input.screenWidth)) {
    // The list may have shrunk since the grab: with index 1 and one touch left, this step is
    // skipped but the knob stays held.
    if (touchToWatch < 0 || static_cast<size_t>(touchToWatch) >= touches.size()) return;
    placeAndSteer(touches[static_cast<size_t>(touchToWatch)].position);
  } else {
    release();
  }
}

void submarinejoystck::placeAndSteer(vec2 pointerPx) {
  iron::Engine& e = engine();
  // With dt 0.02 and playerSpeed 10, the move below is 0.4 units ahead or 0.2 astern. A sideways
  // displacement of 0.05 turns the hero by 0.5 degrees.
  speed = placeKnob(e, *joyTrans, joystickOrigionalpos, maxJoyDelta, pointerPx, kAsternLineTouch, joyDelta,
                    distanceSpeed, isMovingBackWard);
  // Per physics step: 10 degrees per unit of sideways displacement, the same way ahead and astern.
  if (iron::Transform* hero = player.tf())
    knob::steer(*hero, controller.peek(), joyDelta.z * 10.0f, e.time.dt() * playerSpeed * speed);
}

// --- submarinejoystickmouse --------------------------------------------------------------------

void submarinejoystickmouse::describe(iron::Fields<submarinejoystickmouse>& f) {
  f.ref("player", &submarinejoystickmouse::player)
      .ref("particle", &submarinejoystickmouse::particle)
      .ref("flycamera", &submarinejoystickmouse::flycamera)
      .num("playerSpeed", &submarinejoystickmouse::playerSpeed)
      .num("maxJoyDelta", &submarinejoystickmouse::maxJoyDelta)
      .flag("isMovingBackWard", &submarinejoystickmouse::isMovingBackWard)
      .flag("isJoyStickTouched", &submarinejoystickmouse::isJoyStickTouched);
}

void submarinejoystickmouse::created() {
  joyTrans = &transform();
  joystickOrigionalpos = joyTrans->localPosition();
  controller.set(player.comp<iron::CharacterMover>());
}

void submarinejoystickmouse::release() {
  isJoyStickTouched = false;
  joyTrans->setLocalPosition(joystickOrigionalpos);
}

void submarinejoystickmouse::update() {
  iron::Engine& e = engine();
  const iron::InputState& in = e.input;
  // Runs before the input is read, so the effect and blur follow the held state left by the
  // previous frame.
  knob::showHeld(particle, flycamera, isJoyStickTouched);

  if (e.platform() == iron::PlatformKind::Phone) {
    knob::followFinger(*this, in.touches(), isJoyStickTouched, TouchPosition, fingerId, [&] {
      release();
      e.debugLog("JoystickTouch");
    });
  } else if (in.mouseButtonDown(0)) {
    // Only the press has to land on the knob; after that the pointer may leave it and still steer
    // until the button goes up.
    if (knob::hits(*this, in.mousePosition())) isJoyStickTouched = true;
  } else if (in.mouseButtonUp(0)) {
    release();
  }

  if (!isJoyStickTouched) return;
  // With a width of 1920, a mouse x of 1919 still steers and 1920 lets go.
  if (in.mousePosition().x < static_cast<float>(in.screenWidth))
    placeAndSteer(e.platform() == iron::PlatformKind::Phone ? vec2(TouchPosition) : in.mousePosition());
  else
    release();
}

void submarinejoystickmouse::placeAndSteer(vec2 pointerPx) {
  iron::Engine& e = engine();
  // Shares placeKnob with the touch knob but passes the lower astern line. A sideways displacement
  // of 0.05 turns the hero by 1.5 degrees per frame.
  speed = placeKnob(e, *joyTrans, joystickOrigionalpos, maxJoyDelta, pointerPx, kAsternLineMouse, joyDelta,
                    distanceSpeed, isMovingBackWard);
  // Per frame: 30 degrees per unit of sideways displacement.
  if (iron::Transform* hero = player.tf())
    knob::steer(*hero, controller.peek(), joyDelta.z * 30.0f, e.time.deltaTime * playerSpeed * speed);
}

}  // namespace game
