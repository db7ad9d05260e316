// The register of the game's shared state: every class-level static that behaviours of
// different classes meet through (level progress is in shell/levels.h).
#pragma once

#include <string>
#include <vector>

#include "iron/statics.h"

namespace iron {
class Scene;
class TypeRegistry;
}  // namespace iron

namespace game {

// Every shared static by its "Class.field" name, for the state file and the digest.
iron::StaticList sharedStatics();
// Puts every shared static back to its process-start value (false or 0).
void resetSharedStatics();
// A hero picked before the game starts (a run started at a level), as the hero carousel would
// leave it: the selected hero, and the minimap's view of a panther.
void preselectHero(int hero);

// Rules of the game's own content that the content checker also enforces.
std::vector<std::string> checkSceneRules(iron::Scene& scene);

// Every behaviour class of the game, folder by folder.
void registerGameTypes(iron::TypeRegistry& r);

}  // namespace game
