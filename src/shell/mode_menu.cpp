/*
 * Runs the menu that leads from the start panel through a choice of four modes to one of twelve
 * levels. A level button sets its own flag among twelve shared statics, clears the others and
 * starts a coroutine. After two seconds the coroutine reads the flags again and loads the scene
 * whose index is the flag's number. The back key opens the exit dialog unless the settings panel
 * is showing.
 */
#include "shell/mode_menu.h"

#include "iron/content.h"
#include "iron/engine.h"
#include "shell/settings_panel.h"

namespace game {

bool Mainh::one = false, Mainh::two = false, Mainh::three = false, Mainh::four = false, Mainh::five = false,
     Mainh::six = false, Mainh::seven = false, Mainh::eight = false, Mainh::nine = false, Mainh::ten = false,
     Mainh::eleven = false, Mainh::twelve = false;

// Lets the code address the twelve named flags by number: 1 gives `one`, 12 gives `twelve`.
// Outside that range the result is null, and the callers in this class dereference it unchecked,
// so they must stay within 1 to 12.
bool* Mainh::flag(int k) {
  // The order is the numbering; moving an entry would make a button load another level's scene.
  static bool* const flags[12] = {&one,   &two,   &three, &four, &five,   &six,
                                  &seven, &eight, &nine,  &ten,  &eleven, &twelve};
  return k >= 1 && k <= 12 ? flags[k - 1] : nullptr;
}

void Mainh::describe(iron::Fields<Mainh>& f) {
  f.ref("Startpanel", &Mainh::Startpanel)
      .ref("ButtonSoundd", &Mainh::ButtonSoundd)
      .ref("Loadingpanel", &Mainh::Loadingpanel)
      .ref("SelectLevel", &Mainh::SelectLevel)
      .ref("firstmode", &Mainh::firstmode)
      .ref("secondmode", &Mainh::secondmode)
      .ref("thirdmode", &Mainh::thirdmode)
      .ref("fourthmode", &Mainh::fourthmode)
      .ref("ExitPanel", &Mainh::ExitPanel)
      .handler("BtnSound", &Mainh::BtnSound)
      .handler("Playy", &Mainh::Playy)
      .handler("BackTostartPanel", &Mainh::BackTostartPanel)
      .handler("Mode1", &Mainh::Mode1)
      .handler("Mode2", &Mainh::Mode2)
      .handler("Mode3", &Mainh::Mode3)
      .handler("Mode4", &Mainh::Mode4)
      .handler("Backbuton", &Mainh::Backbuton)
      .handler("Mode1level1", &Mainh::Mode1level1)
      .handler("Mode1level2", &Mainh::Mode1level2)
      .handler("Mode1level3", &Mainh::Mode1level3)
      .handler("Mode2level1", &Mainh::Mode2level1)
      .handler("Mode2level2", &Mainh::Mode2level2)
      .handler("Mode2level3", &Mainh::Mode2level3)
      .handler("Mode3level1", &Mainh::Mode3level1)
      .handler("Mode3level2", &Mainh::Mode3level2)
      .handler("Mode3level3", &Mainh::Mode3level3)
      .handler("Mode4level1", &Mainh::Mode4level1)
      .handler("Mode4level2", &Mainh::Mode4level2)
      .handler("Mode4level3", &Mainh::Mode4level3)
      .handler("RAte", &Mainh::RAte)
      .handler("More", &Mainh::More)
      .handler("YesExit", &Mainh::YesExit)
      .handler("NoExit", &Mainh::NoExit);
}

void Mainh::update() {
  // The settings panel, when open, stands over every menu panel and takes the back key itself.
  if (engine().input.backPressed() && !SettingsPanel::showing) ExitPanel.setActive(true);
}

void Mainh::BtnSound() {
  // Off and on again: the sound object may still be on from a press that left it so.
  ButtonSoundd.setActive(false);
  ButtonSoundd.setActive(true);
}

// SelectLevel holds the choice of modes here; the levels themselves are on the four mode panels.
void Mainh::Playy() {
  SelectLevel.setActive(true);
  ButtonSoundd.setActive(false);
  Startpanel.setActive(false);
}

void Mainh::BackTostartPanel() {
  ButtonSoundd.setActive(false);
  Startpanel.setActive(true);
  SelectLevel.setActive(false);
}

// Each mode button swaps the mode choice for that mode's own level panel, and Backbuton() reverses
// whichever of them was pressed.
void Mainh::Mode1() {
  SelectLevel.setActive(false);
  firstmode.setActive(true);
}
void Mainh::Mode2() {
  SelectLevel.setActive(false);
  secondmode.setActive(true);
}
void Mainh::Mode3() {
  SelectLevel.setActive(false);
  thirdmode.setActive(true);
}
void Mainh::Mode4() {
  SelectLevel.setActive(false);
  fourthmode.setActive(true);
}

// Hides the four mode panels without asking which one is open, so one handler serves the back
// button of each.
void Mainh::Backbuton() {
  firstmode.setActive(false);
  secondmode.setActive(false);
  thirdmode.setActive(false);
  fourthmode.setActive(false);
  SelectLevel.setActive(true);
}

// `k` is both the flag's number and the scene index. Mode2level1 passes 4, which leaves `four` as
// the one flag set and leads to scene 4. Clearing the others matters, because the flags are static
// and keep the level chosen before.
void Mainh::startLevel(int k) {
  for (int i = 1; i <= 12; ++i) *flag(i) = (i == k);
  Loadingpanel.setActive(true);
  engine().scheduler.start(this, "Loadingg", Loadingg());
}

// The numbers run on through the modes as (mode - 1) * 3 + level, so Mode3level2 passes 8.
void Mainh::Mode1level1() { startLevel(1); }
void Mainh::Mode1level2() { startLevel(2); }
void Mainh::Mode1level3() { startLevel(3); }
void Mainh::Mode2level1() { startLevel(4); }
void Mainh::Mode2level2() { startLevel(5); }
void Mainh::Mode2level3() { startLevel(6); }
void Mainh::Mode3level1() { startLevel(7); }
void Mainh::Mode3level2() { startLevel(8); }
void Mainh::Mode3level3() { startLevel(9); }
void Mainh::Mode4level1() { startLevel(10); }
void Mainh::Mode4level2() { startLevel(11); }
void Mainh::Mode4level3() { startLevel(12); }

iron::Sequence Mainh::Loadingg() {
  firstmode.setActive(false);
  secondmode.setActive(false);
  thirdmode.setActive(false);
  fourthmode.setActive(false);
  // The choice is not handed to the coroutine; it lives in the flags, so a change made to them
  // during this wait counts.
  co_await iron::wait(2.0f);
  // Every flag is read afresh; the scan does not stop at the first one set.
  for (int k = 1; k <= 12; ++k) {
    if (!*flag(k)) continue;
    // A catalogue of 12 scenes ends at index 11, so k = 12 would report a fault.
    if (static_cast<size_t>(k) < engine().catalogue().scenes.size())
      engine().loadScene(k);
    else
      engine().contentFault("Mainh.Loadingg: scene " + std::to_string(k) + " is not in the catalogue", "Mainh.scene");
  }
  // The flags stay set after the load; the next startLevel() rewrites them.
  engine().scheduler.stop(this, "Loadingg");
}

void Mainh::RAte() {
  ButtonSoundd.setActive(false);
  engine().openUrl(engine().catalogue().setting("storeUrl"));
}

void Mainh::More() {
  ButtonSoundd.setActive(false);
  engine().openUrl(engine().catalogue().setting("moreGamesUrl"));
}

void Mainh::YesExit() { engine().quit(); }
void Mainh::NoExit() { ExitPanel.setActive(false); }

}  // namespace game
