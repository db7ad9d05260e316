// The keyboard-and-mouse fighter.
#pragma once

#include "iron/fields.h"

namespace iron {
class ClipPlayer;
class RigidBody;
}  // namespace iron

namespace game {

// Turns the hero by the mouse, walks or runs it by the direction keys relative to its heading
// (Left Shift toggles running), and plays a combo or a punch on the mouse buttons and Space,
// holding the clip choice for a moment after each attack.
class PlayerControl : public iron::Component {
 public:
  static void describe(iron::Fields<PlayerControl>& f);

  float turning = 0;        // degrees of turn per unit of "Mouse X"
  float movementSpeed = 7;  // units per second: 7 walking, 13 running

  void created() override;
  void update() override;
  void MoveFoward(float h, float v);

  bool isRunning() const { return running; }
  double lockedUntil() const { return nextAction; }

 private:
  bool running = false;
  double nextAction = 0;  // game clock up to which no new clip is chosen
  iron::vec3 movement{0, 0, 0};
  iron::CompRef<iron::RigidBody> rb;
  iron::CompRef<iron::ClipPlayer> an;
};

}  // namespace game
