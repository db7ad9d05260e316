// What the knob-steered heroes (the joystick walker and the submarine) share: how a finger grabs
// the knob, its placement within its travel, the held visuals, and the turn-and-move steering.
#pragma once

#include <vector>

#include "iron/fields.h"
#include "iron/input.h"

namespace iron {
class CharacterMover;
class Engine;
class UIRect;
}  // namespace iron

namespace game::knob {

// The knob placed toward a pointer (normalized screen units), clamped to `maxJoyDelta` of rest.
struct Placement {
  iron::vec3 knob{0, 0, 0};
  iron::vec3 joyDelta{0, 0, 0};  // (-(knob.y - rest.y), 0, knob.x - rest.x)
  float distance = 0;            // of the knob from rest
};
Placement place(iron::vec2 pointer, iron::vec3 rest, float maxJoyDelta);

// A pixel position in normalized screen units.
iron::vec2 normalized(iron::Engine& e, iron::vec2 px);

// The knob's own hit-testable screen element, or null.
iron::UIRect* element(const iron::Component& self);
bool hits(const iron::Component& self, iron::vec2 px);

// By touch alone: while the knob is not held, the first touch on it grabs it, kept by its place in
// the touch list. True in the frame in which no finger is left while it is held: the caller lets
// it go (and forgets `touchToWatch`).
bool grabByPlace(const iron::Component& self, const std::vector<iron::Touch>& touches, bool& held, int& touchToWatch);

// By a finger on a phone: the knob is held this frame only while a finger is on it (`at` is where,
// `finger` which). When the finger that grabbed it ends, `finger` is forgotten and `lifted` runs
// (at once, so a later touch in the list may grab the knob again).
template <class Lifted>
void followFinger(const iron::Component& self, const std::vector<iron::Touch>& touches, bool& held, iron::vec3& at,
                  int64_t& finger, Lifted&& lifted) {
  held = false;
  for (const iron::Touch& t : touches) {
    if (!held && hits(self, t.position)) {
      at = iron::vec3(t.position, 0);
      held = true;
      finger = t.fingerId;
    }
    if (t.phase == iron::TouchPhase::Ended && t.fingerId == finger) {
      finger = -1;
      lifted();
    }
  }
}

// The effect object shown and the camera's tilt-shift blur on exactly while the knob is held.
void showHeld(const iron::ObjRef& particle, const iron::ObjRef& flycamera, bool held);

// Turns the hero by `turnDegrees` about its current up direction (applied in its own frame) and
// moves its mover along its forward by `distance`.
void steer(iron::Transform& hero, iron::CharacterMover* mover, float turnDegrees, float distance);

}  // namespace game::knob
