// The splash scene: keeps the screen awake, moves on to the menu after half a second, and
// quits if the back key is held.
#pragma once

#include "iron/fields.h"

namespace game {

class SpalshScreen : public iron::Component {
 public:
  static void describe(iron::Fields<SpalshScreen>& f);
  void created() override;
  void update() override;
  void loadMenuLevel();

 private:
  int updates_ = 0;  // the menu is prepared on the second, once the splash's first frame is drawn
};

// The menu's typed story: on its last page (in the menu scene only) the continue button replaces
// the next and skip buttons, and continuing puts the story away for the rest of the run.
class TypewriterContinue : public iron::Component {
 public:
  static void describe(iron::Fields<TypewriterContinue>& f);
  static bool told;  // the story was read through once in this run: the menu opens without it

  iron::ObjRef continuebtn, nextbtn, skipbtn;
  iron::ObjRef effect;  // the object that carries the typewriter text effect
  iron::ObjRef story;   // the story panel, hidden by Continue
  void loaded() override;
  void update() override;
  void Continue();
};

}  // namespace game
