/*
 * Finds levels in kLevels by scene index and reads or writes their unlock keys in the preferences.
 */
#include "shell/levels.h"

#include <iterator>

#include "iron/services.h"

namespace game {

const Level* levelInScene(int scene) {
  for (const Level& l : kLevels)
    if (l.scene == scene) return &l;
  return nullptr;
}

const Level* levelAfter(const Level& level) {
  // Steps to the neighbouring array element, so `level` must be an entry of kLevels itself, not a
  // copy.
  const Level* next = &level + 1;
  return next < std::end(kLevels) ? next : nullptr;
}

bool levelUnlocked(iron::Prefs& prefs, const Level& level) {
  return !*level.progressKey || prefs.get(level.progressKey) == level.number;
}

void storeProgressForScene(iron::Prefs& prefs, int scene) {
  const Level* won = levelInScene(scene);
  // Winning scene 4 (level 3) stores 4 under levelunlock4.
  if (const Level* next = won ? levelAfter(*won) : nullptr) prefs.set(next->progressKey, next->number);
}

HeroSlot startingHero(int scene) {
  const Level* l = levelInScene(scene);
  return l ? l->hero : HeroSlot{kMalePanther};
}

}  // namespace game
