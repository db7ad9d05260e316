// The game's routing of the engine's on-screen joystick and minimap (iron::Joystick,
// iron::Minimap), and the class-level statics it runs on.
#pragma once

namespace game {

// Added to every on-screen joystick: its drags and releases drive the walk and idle clips of the
// joystick's `Robot`, unless the hero is running.
struct Joystick {
  static bool human;  // routing on; set by every joystick's creation, cleared by nothing
  // A drag may start the walk clip. Set by every joystick's creation; the fighters clear it in
  // every frame their run button is held and set it in every other.
  static bool chaal;
};

// Added to every minimap: the entry of its `target` list (one per hero form) that it follows.
struct Minimap {
  enum Form { kRobotForm = 0, kCarForm = 1, kMalePantherForm = 2, kFemalePantherForm = 3 };
  // A Form, or anything else (nothing followed). Written by the hero carousel and the car-robot
  // transformation; a level starts with what an earlier scene left.
  static int i;
};

// Hands the kits the routing above (with the game's types).
void routeKits();

}  // namespace game
