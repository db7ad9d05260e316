#include "shell/game_state.h"

#include "iron/fields.h"
#include "iron/kits.h"
#include "enemies/melee_enemy.h"
#include "heroes/joystick_walker.h"
#include "heroes/panther_fighter.h"
#include "heroes/robot_fighter.h"
#include "heroes/submarine.h"
#include "level/briefing.h"
#include "level/player_health.h"
#include "iron/services.h"
#include "shell/main_menu.h"
#include "shell/mode_menu.h"
#include "shell/settings_panel.h"
#include "shell/splash_screen.h"

namespace game {

iron::StaticList sharedStatics() {
  using iron::StaticVar;
  iron::StaticList s = {
      {"MainMenu.counter", StaticVar::Int, &MainMenu::counter},
      {"Joystick.human", StaticVar::Bool, &iron::Joystick::human},
      {"Joystick.chaal", StaticVar::Bool, &iron::Joystick::chaal},
      {"Minimap.i", StaticVar::Int, &iron::Minimap::i},
      {"EnemyPuch.Counter", StaticVar::Int, &EnemyPuch::Counter},
      {"EnemyPuch.xyz", StaticVar::Bool, &EnemyPuch::xyz},
      {"EnemyPuch.diebool", StaticVar::Bool, &EnemyPuch::diebool},
      {"EnemyPuch1.diebool", StaticVar::Bool, &EnemyPuch1::diebool},
      {"PlayerHealth.playerhealthoff", StaticVar::Bool, &PlayerHealth::playerhealthoff},
      {"Level1Instructions.timeron", StaticVar::Bool, &Level1Instructions::timeron},
      {"TypewriterContinue.told", StaticVar::Bool, &TypewriterContinue::told},
      {"SettingsPanel.showing", StaticVar::Bool, &SettingsPanel::showing},
      {"RobotContro.PuchON", StaticVar::Bool, &RobotContro::PuchON},
      {"PantharScript.PuchON", StaticVar::Bool, &PantharScript::PuchON},
      {"PlayerJoyStickMouse1.isJoyStickTouched", StaticVar::Bool, &PlayerJoyStickMouse1::isJoyStickTouched},
      {"submarinejoystck.isJoyStickTouched", StaticVar::Bool, &submarinejoystck::isJoyStickTouched},
  };
  const char* flags[] = {"one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven", "twelve"};
  for (int i = 0; i < 12; ++i) s.push_back({std::string("Mainh.") + flags[i], StaticVar::Bool, Mainh::flag(i + 1)});
  return s;
}

void preselectHero(int hero) {
  MainMenu::counter = hero;
  if (hero == 2 || hero == 3) iron::Minimap::i = hero;
}

void resetSharedStatics() {
  for (auto& v : sharedStatics()) {
    switch (v.kind) {
      case iron::StaticVar::Bool: *static_cast<bool*>(v.ptr) = false; break;
      case iron::StaticVar::Int: *static_cast<int*>(v.ptr) = 0; break;
      case iron::StaticVar::Float: *static_cast<float*>(v.ptr) = 0; break;
    }
  }
}

std::string progressKey(int level) { return "levelunlock" + std::to_string(level); }

bool levelUnlocked(iron::Prefs& prefs, int level) { return level <= 1 || prefs.get(progressKey(level)) == level; }

void storeProgressForScene(iron::Prefs& prefs, int sceneIndex) {
  if (sceneIndex >= 2 && sceneIndex <= 10) prefs.set(progressKey(sceneIndex), sceneIndex);
}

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
