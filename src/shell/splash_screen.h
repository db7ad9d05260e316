// The splash scene: keeps the screen awake, moves on to the menu after half a second, and
// quits if the back key is held.
#pragma once

#include "platform/fields.h"

namespace game {

class SpalshScreen : public iron::Component {
 public:
  static void describe(iron::Fields<SpalshScreen>& f);
  void created() override;
  void update() override;
  void loadMenuLevel();
};

// The menu's typed text: on its last page (in the menu scene only) the continue button replaces
// the next and skip buttons.
class TypewriterContinue : public iron::Component {
 public:
  static void describe(iron::Fields<TypewriterContinue>& f);
  iron::ObjRef continuebtn, nextbtn, skipbtn;
  iron::ObjRef effect;  // the object that carries the typewriter text effect
  void update() override;
};

}  // namespace game
