/*
 * Runs the menu in which the player picks a panther and then a level. The carousel buttons just
 * step the shared static counter; update() turns it into the model on show and the minimap's form.
 * A level button records a scene index and starts a coroutine, which loads that scene after a
 * two-second wait behind the loading panel.
 */
#include "shell/main_menu.h"

#include "cameras/kit_routing.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "shell/hero.h"

namespace game {

int MainMenu::counter = 0;

void MainMenu::describe(iron::Fields<MainMenu>& f) {
  f.ref("Startpanel", &MainMenu::Startpanel)
      .ref("ButtonSoundd", &MainMenu::ButtonSoundd)
      .ref("selectplayer", &MainMenu::selectplayer)
      .ref("robot", &MainMenu::robot)
      .ref("male", &MainMenu::male)
      .ref("female", &MainMenu::female)
      .ref("Playbtn", &MainMenu::Playbtn)
      .ref("SelectLevel", &MainMenu::SelectLevel)
      .ref("Loadingpanel", &MainMenu::Loadingpanel)
      .handler("BtnSound", &MainMenu::BtnSound)
      .handler("Playy", &MainMenu::Playy)
      .handler("BackTostartPanel", &MainMenu::BackTostartPanel)
      .handler("Next", &MainMenu::Next)
      .handler("previous", &MainMenu::previous)
      .handler("StartGame", &MainMenu::StartGame)
      .handler("BackToplayerchooosePanel", &MainMenu::BackToplayerchooosePanel)
      .handler("LevelSelcter", &MainMenu::LevelSelcter)
      .handler("RAte", &MainMenu::RAte)
      .handler("More", &MainMenu::More);
}

void MainMenu::created() {
  // The static outlives the menu object, so without this a new menu would open on the previous
  // choice.
  counter = kMalePanther;  // the carousel's first place
  Startpanel.setActive(true);
}

// The wrap below the first place is tested before the two display blocks, the wrap past the last
// one after them. Stepping back from 2 gives 1, which becomes 3 and shows the female in the same
// frame. Stepping on from 3 gives 4, which matches neither block; it becomes 2 at the end, and the
// male appears one frame later.
void MainMenu::update() {
  // The carousel has two places, male and female; one step before the first or after the last
  // wraps round.
  if (counter == kMalePanther - 1) counter = kFemalePanther;
  if (counter == kMalePanther) {
    robot.setActive(false);
    male.setActive(true);
    female.setActive(false);
    Playbtn.setActive(true);
    Minimap::i = Minimap::kMalePantherForm;
  }
  if (counter == kFemalePanther) {
    robot.setActive(false);
    male.setActive(false);
    female.setActive(true);
    Minimap::i = Minimap::kFemalePantherForm;
    Playbtn.setActive(true);
  }
  if (counter == kFemalePanther + 1) counter = kMalePanther;
}

void MainMenu::BtnSound() {
  // Off and on again: the sound object may still be on from a press that left it so.
  ButtonSoundd.setActive(false);
  ButtonSoundd.setActive(true);
}

void MainMenu::Playy() {
  ButtonSoundd.setActive(false);
  Startpanel.setActive(false);
  selectplayer.setActive(true);
}

void MainMenu::BackTostartPanel() {
  ButtonSoundd.setActive(false);
  Startpanel.setActive(true);
  selectplayer.setActive(false);
}

void MainMenu::Next() {
  ButtonSoundd.setActive(false);
  counter += 1;
}

void MainMenu::previous() {
  ButtonSoundd.setActive(false);
  counter -= 1;
}

void MainMenu::StartGame() {
  ButtonSoundd.setActive(false);
  SelectLevel.setActive(true);
  selectplayer.setActive(false);
}

void MainMenu::BackToplayerchooosePanel() {
  ButtonSoundd.setActive(false);
  Startpanel.setActive(false);
  selectplayer.setActive(true);
  SelectLevel.setActive(false);
}

// `hhh` is a scene index, not a level number: by the level table, level 1 is scene 2.
void MainMenu::LevelSelcter(int hhh) {
  levlcount = hhh;
  Loadingpanel.setActive(true);
  SelectLevel.setActive(false);
  engine().scheduler.start(this, "Loadingg", Loadingg());
}

// A negative index, or one past the end of the catalogue, loads nothing and reports a content
// fault instead.
iron::Sequence MainMenu::Loadingg() {
  co_await iron::wait(2.0f);
  // The level chosen last wins: the index is read now, after the wait.
  if (levlcount >= 0 && static_cast<size_t>(levlcount) < engine().catalogue().scenes.size())
    engine().loadScene(levlcount);
  else
    engine().contentFault("MainMenu.LevelSelcter: scene " + std::to_string(levlcount) + " is not in the catalogue",
                          "MainMenu.levlcount");
}

void MainMenu::RAte() {
  ButtonSoundd.setActive(false);
  engine().openUrl(engine().catalogue().setting("storeUrl"));
}

void MainMenu::More() {
  ButtonSoundd.setActive(false);
  engine().openUrl(engine().catalogue().setting("moreGamesUrl"));
}

}  // namespace game
