// The scenes of the game in build order, and its one table of levels: where each level is, the
// progress key that opens it and the hero a run started at it plays. Nothing else in the game
// writes a level's scene index or its key.
#pragma once

#include "shell/hero.h"

namespace iron {
class Prefs;
}

namespace game {

inline constexpr int kSplashScene = 0;
inline constexpr int kMenuScene = 1;
inline constexpr int kFreePlayScene = 12;  // no level: nothing completes it, nothing stores progress

// What a chase level's briefing tells the player.
enum class Chase { None, Robbers, Gangsters };

struct Level {
  int scene;    // its scene index
  int number;   // as the level select shows it; also the kills that win a fight
  // Holds `number` once the level is open; the win of the level before stores it. Level 1 is
  // open from the start and has none ("").
  const char* progressKey;
  HeroSlot hero;  // played when a run starts at the level (no menu before it): the carousel's first
  Chase chase;
};

inline constexpr Level kLevels[] = {
    {2, 1, "", {kMalePanther}, Chase::None},
    {3, 2, "levelunlock2", {kMalePanther}, Chase::None},
    {4, 3, "levelunlock3", {kMalePanther}, Chase::Robbers},
    {5, 4, "levelunlock4", {kMalePanther}, Chase::Robbers},
    {6, 5, "levelunlock5", {kMalePanther}, Chase::Robbers},
    {7, 6, "levelunlock6", {kMalePanther}, Chase::Gangsters},
    {8, 7, "levelunlock7", {kMalePanther}, Chase::Gangsters},
    {9, 8, "levelunlock8", {kMalePanther}, Chase::Gangsters},
    {10, 9, "levelunlock9", {kMalePanther}, Chase::None},
    {11, 10, "levelunlock10", {kMalePanther}, Chase::None},
};

// The level played in scene `scene`; null for the splash, the menu and free play.
const Level* levelInScene(int scene);
// The level after `level`; null after the last.
const Level* levelAfter(const Level& level);
// Level 1, or a level whose key holds its number.
bool levelUnlocked(iron::Prefs& prefs, const Level& level);
// The win of the level in scene `scene` opens the next one: its key gets its number. Winning the
// last level, or a scene that is no level, stores nothing.
void storeProgressForScene(iron::Prefs& prefs, int scene);
// The hero of a run that starts at `scene` (a level's, or the carousel's first elsewhere).
HeroSlot startingHero(int scene);

}  // namespace game
