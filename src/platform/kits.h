// The ready-made kits the levels use: the on-screen joystick with its walking controller, and
// the minimap. The game adds routing to both through their class-level statics.
#pragma once

#include "platform/fields.h"
#include "platform/ui.h"

namespace iron {

// The on-screen joystick: a stick that follows its finger within its range and feeds the
// "Horizontal" and "Vertical" axes.
class Joystick : public PointerTarget {
 public:
  static bool human;  // drive the walk and idle clips of `Robot`
  static bool chaal;  // a drag may start the walk clip (clear while the hero runs)
};

// An overhead camera over the followed object, shown in a corner.
class Minimap : public Component {
 public:
  static int i;  // index into `target` of the object followed
};

}  // namespace iron
