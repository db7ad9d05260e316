/*
 * Gathers the static variables that the game's classes share into one list of names and addresses,
 * and uses that list to zero them all together. The chosen hero lives in one of them,
 * MainMenu::counter, which selectedHero() reads and preselectHero() writes. Registration of the
 * game's component types is also started here, one group after another.
 */
#include "shell/game_state.h"

#include "cameras/kit_routing.h"
#include "enemies/melee_enemy.h"
#include "heroes/joystick_walker.h"
#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "heroes/submarine.h"
#include "iron/fields.h"
#include "level/briefing.h"
#include "level/player_health.h"
#include "shell/hero.h"
#include "shell/main_menu.h"
#include "shell/mode_menu.h"
#include "shell/settings_panel.h"
#include "shell/splash_screen.h"

namespace game {

iron::StaticList sharedStatics() {
  using iron::StaticVar;
  // The entries point at the live variables, so a write through the list changes the game at once.
  // A static left out of it is not cleared by resetSharedStatics().
  iron::StaticList s = {
      {"MainMenu.counter", &MainMenu::counter},
      {"Joystick.human", &Joystick::human},
      {"Joystick.chaal", &Joystick::chaal},
      {"Minimap.i", &Minimap::i},
      {"EnemyPuch.Counter", &EnemyPuch::Counter},
      {"EnemyPuch.xyz", &EnemyPuch::xyz},
      {"EnemyPuch.diebool", &EnemyPuch::diebool},
      {"EnemyPuch1.diebool", &EnemyPuch1::diebool},
      {"PlayerHealth.playerhealthoff", &PlayerHealth::playerhealthoff},
      {"Level1Instructions.timeron", &Level1Instructions::timeron},
      {"TypewriterContinue.told", &TypewriterContinue::told},
      {"SettingsPanel.showing", &SettingsPanel::showing},
      {"RobotContro.PuchON", &RobotContro::PuchON},
      {"PantharScript.PuchON", &PantharScript::PuchON},
      {"PlayerJoyStickMouse1.isJoyStickTouched", &PlayerJoyStickMouse1::isJoyStickTouched},
      {"submarinejoystck.isJoyStickTouched", &submarinejoystck::isJoyStickTouched},
  };
  const char* flags[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
  // The names count from one and the array from zero: i = 0 pairs "Mainh.one" with flag(1).
  for (int i = 0; i < 12; ++i) s.emplace_back(std::string("Mainh.") + flags[i], Mainh::flag(i + 1));
  return s;
}

HeroSlot selectedHero() { return {MainMenu::counter}; }

void preselectHero(int hero) {
  MainMenu::counter = hero;
  // For a hero that is not a panther, Minimap::i keeps its earlier value.
  if (HeroSlot{hero}.panther()) Minimap::i = hero == kMalePanther ? Minimap::kMalePantherForm : Minimap::kFemalePantherForm;
}

void resetSharedStatics() {
  for (auto& v : sharedStatics()) {
    // The kind tells which of the pointers is the one to write through.
    switch (v.kind) {
      case iron::StaticVar::Bool: *v.b = false; break;
      case iron::StaticVar::Int: *v.i = 0; break;
      case iron::StaticVar::Float: *v.f = 0; break;
    }
  }
}

// A new group needs a declaration here and a call in registerGameTypes().
void registerShellTypes(iron::TypeRegistry& r);
void registerLevelTypes(iron::TypeRegistry& r);
void registerHeroTypes(iron::TypeRegistry& r);
void registerEnemyTypes(iron::TypeRegistry& r);
void registerMissionTypes(iron::TypeRegistry& r);
void registerCameraTypes(iron::TypeRegistry& r);

void registerGameTypes(iron::TypeRegistry& r) {
  registerShellTypes(r);
  registerLevelTypes(r);
  registerHeroTypes(r);
  registerEnemyTypes(r);
  registerMissionTypes(r);
  registerCameraTypes(r);
}

}  // namespace game
