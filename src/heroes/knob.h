// What the knob-steered heroes (the joystick walker and the submarine) share: the knob's
// placement within its travel, the held visuals, and the turn-and-move steering.
#pragma once

#include "platform/fields.h"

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

// The effect object shown and the camera's tilt-shift blur on exactly while the knob is held.
void showHeld(const iron::ObjRef& particle, const iron::ObjRef& flycamera, bool held);

// Turns the hero by `turnDegrees` about its current up direction (applied in its own frame) and
// moves its mover along its forward by `distance`.
void steer(iron::Transform& hero, iron::CharacterMover* mover, float turnDegrees, float distance);

}  // namespace game::knob
