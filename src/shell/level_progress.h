// The lock display of the level buttons: levels 2 to 10 stay greyed with a padlock and do not
// take presses until their progress key says they were unlocked.
#pragma once

#include "iron/fields.h"
#include "iron/ui.h"

namespace game {

// Unlocks each level button whose progress key holds its own level number, every frame.
class unlock : public iron::Component {
 public:
  static void describe(iron::Fields<unlock>& f);

  // Lock overlays of level buttons 2 to 10, shown while the level is locked.
  iron::ObjRef level2, level3, level4, level5, level6, level7, level8, level9, level10;
  // Level buttons 2 to 10; their button starts disabled (not interactable) in the scene.
  iron::CompRef<iron::Button> unlevel2, unlevel3, unlevel4, unlevel5, unlevel6, unlevel7, unlevel8, unlevel9, unlevel10;

  void update() override;
};

}  // namespace game
