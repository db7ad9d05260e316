// Small scenes for the enemies' and missions' tests: a temporary content folder that also holds
// the game's enemy clips, and helpers to hand a behaviour a contact from a tagged collider.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "iron/anim.h"
#include "iron/physics.h"
#include "support/test_support.h"

namespace enemy_tests {

inline std::string gameContent(const std::string& rel) {
  return testing_support::readFile(IRONSHIFT_TEST_DIR "/../content/" + rel);
}

// A content folder with the game's clip and sound files, so scenes can play the enemies' clips.
inline void addClips(testing_support::TempContent& c) {
  c.file("clips/enemies.json", gameContent("clips/enemies.json"));
  c.file("clips/enemies_shooter.json", gameContent("clips/enemies_shooter.json"));
  c.file("sounds/blast.wav", gameContent("sounds/blast.wav"));
}

// The collider of a tagged object, to hand to a behaviour's trigger hooks. Test scenes keep
// these objects far from everything, so physics itself reports nothing for them.
inline iron::Collider& contact(testing_support::TestGame& g, const std::string& path) {
  iron::GameObject* o = g.find(path);
  EXPECT_NE(o, nullptr) << path;
  iron::Collider* c = o ? o->get<iron::Collider>() : nullptr;
  EXPECT_NE(c, nullptr) << path << " has no collider";
  return *c;
}

// Tagged stand-ins for contacts: a strike, the hero's body, the car, a shot, an enemy punch.
inline const char* kContacts = R"(
  {"name": "Strike", "tag": "playerpunch", "position": [0, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "HeroBody", "tag": "Player", "position": [50, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "CarBody", "tag": "car", "position": [100, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Shot", "tag": "Fire", "position": [150, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Punch", "tag": "enemypunch", "position": [200, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
  {"name": "Other", "tag": "Untagged", "position": [250, 1000, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]})";

// The parts the melee clips move, without shapes.
inline const char* kSkeleton = R"({"name": "Model", "children": [
  {"name": "Torso", "children": [{"name": "Head"}, {"name": "ShoulderL"}, {"name": "ShoulderR"}]},
  {"name": "HipL"}, {"name": "HipR"}]})";

inline bool playing(iron::GameObject* o, const char* clip) {
  auto* p = o ? o->get<iron::ClipPlayer>() : nullptr;
  return p && p->isPlaying(clip);
}

}  // namespace enemy_tests
