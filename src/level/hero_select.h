// Which of a level's heroes is in play.
#pragma once

#include "iron/fields.h"

namespace game {

// Puts one hero of the level in play and takes the others out: on creation the hero chosen in
// the menu (entry MainMenu::counter - 1 of `heroes`), and later the entry a button picks.
class HeroSelect : public iron::Component {
 public:
  static void describe(iron::Fields<HeroSelect>& f);

  iron::RefList heroes;        // the heroes' root objects, one per entry
  iron::ObjRef panel;          // hidden once a button has picked a hero (a chooser panel)
  bool pickOnCreation = true;  // on creation, put the menu's hero in play

  void created() override;
  // Button handler: puts entry `index` of `heroes` in play and hides `panel`.
  void Pick(int index);

 private:
  void show(int index);
};

}  // namespace game
