/*
 * Turns mouse and key input into heading, clip choice and movement for one hero. Each update
 * rotates the hero first, then picks a clip and speed unless an attack still holds them, and last
 * hands the raw axes to MoveFoward, which uses the new heading and speed. The nextAction clock is
 * the only lock, and it covers clip and speed but neither turning nor moving.
 */
#include "heroes/forward_mover.h"

#include <cmath>

#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

using iron::vec3;

void PlayerControl::describe(iron::Fields<PlayerControl>& f) {
  f.num("turning", &PlayerControl::turning).num("movementSpeed", &PlayerControl::movementSpeed);
}

void PlayerControl::created() {
  // Overrides whatever speed the scene file gave.
  movementSpeed = 7;
  nextAction = engine().time.clock;
  // Binds a component of the hero's own object and reports a missing one. The hero still runs
  // without it, as later uses check for null.
  auto own = [this](auto& ref, auto* c, const char* field) {
    ref.site() = {this, field};
    ref.set(c);
    if (!c)
      engine().contentFault(scene().file() + ": " + gameObject->path() + ": PlayerControl needs a " + field +
                                " on its own object",
                            "PlayerControl." + std::string(field) + ":" + gameObject->path());
  };
  own(rb, gameObject->get<iron::RigidBody>(), "RigidBody");
  own(an, gameObject->get<iron::ClipPlayer>(), "ClipPlayer");
}

void PlayerControl::update() {
  iron::Engine& e = engine();
  const iron::InputState& in = e.input;
  if (in.keyDown("LeftShift")) running = !running;
  // "Mouse X" is already an amount per frame.
  transform().rotateLocal(vec3(0, in.axis("Mouse X") * turning, 0));
  const float h = in.axisRaw("Horizontal");
  const float v = in.axisRaw("Vertical");

  const double clock = e.time.clock;
  iron::ClipPlayer* clips = an.peek();
  auto fade = [clips](const char* name) {
    if (clips) clips->crossFade(name);
  };
  if (clock > nextAction) {
    // Tested first, so button 1 wins when both buttons go down in the same frame.
    if (in.mouseButtonDown(1)) {
      // The whole combo.
      if (clips) clips->setTime("Combo", 0);
      nextAction = clock + 0.75;
      fade("Combo");
      running = false;
      movementSpeed = 7;
    } else if (in.mouseButtonDown(0)) {
      // The combo's second part, from 0.75 s into the clip.
      if (clips) clips->setTime("Combo", 0.75f);
      nextAction = clock + 0.5;
      fade("Combo");
      running = false;
      movementSpeed = 7;
    } else if (in.keyDown("Space")) {
      // Unlike the combos, the punch leaves running set, so speed 13 returns once the 0.7 s are
      // over and a direction is held.
      fade("Punch");
      movementSpeed = 7;
      nextAction = clock + 0.7;
    } else if (h == 0 && v == 0) {
      fade("idle");
    } else if (running) {
      movementSpeed = 13;
      fade("run");
    } else {
      movementSpeed = 7;
      fade("walk");
    }
  }
  MoveFoward(h, v);
}

void PlayerControl::MoveFoward(float h, float v) {
  movement = vec3(h, 0, v);
  // Keeps diagonals from being faster: (1, 0, 1) becomes about (0.71, 0, 0.71). A zero vector is
  // skipped because normalizing it would divide by zero.
  if (glm::length(movement) > 0) movement = glm::normalize(movement);
  // The input turned by the hero's heading: "Vertical" is its forward, "Horizontal" its right.
  const float theta = transform().eulerAngles().y * (3.1415927f / 180.0f);
  const float s = std::sin(theta), c = std::cos(theta);
  // At a heading of 90 degrees s is 1 and c is 0, so forward input (0, 0, 1) becomes (1, 0, 0),
  // the hero's own forward.
  const vec3 direction(s * movement.z + c * movement.x, 0, c * movement.z - s * movement.x);
  movement = direction * movementSpeed * engine().time.deltaTime;
  if (iron::RigidBody* body = rb.peek()) body->moveTo(transform().position() + movement);
}

}  // namespace game
