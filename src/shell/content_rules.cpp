// Rules of the game's own content that the content checker enforces on top of the loader's:
// every level can be won by kills, and every per-hero list has an entry for each hero.
#include <map>

#include "iron/content.h"
#include "iron/scene.h"
#include "shell/game_state.h"
#include "shell/hero.h"
#include "shell/levels.h"

namespace game {

namespace {

// Lists indexed by the hero number - 1, by class and field.
const std::map<std::string, std::vector<std::string>>& perHeroLists() {
  static const std::map<std::string, std::vector<std::string>> m = {
      {"Genral", {"cameraclas", "maincamera"}},
      {"Level1Instructions", {"RobotControl", "PathPlayerCamera", "Canvases"}},
      {"LookAtt", {"Robot"}},
      {"AgentTraffic", {"path"}},
      {"EnemyPuch", {"target"}},
      {"EnemyPuch1", {"target"}},
  };
  return m;
}

size_t listSize(iron::Component& c, const iron::FieldInfo& f) {
  std::vector<const iron::ObjRef*> refs;
  if (f.refs) f.refs(c, refs);
  return refs.size();
}

}  // namespace

std::vector<std::string> checkSceneRules(iron::Scene& scene) {
  std::vector<std::string> out;
  // The rules hold for the level scenes of the game: those that a level controller runs.
  const Level* level = levelInScene(scene.index());
  bool controlled = false;
  scene.forEachObject([&](iron::GameObject& o) {
    for (auto& c : o.components()) controlled |= c->typeName() == "Genral";
  });
  if (!level || !controlled) return out;
  const int k = level->number;  // won at k kills

  // Per-hero lists need entries for heroes 1, 2 and 3.
  scene.forEachObject([&](iron::GameObject& o) {
    for (auto& c : o.components()) {
      auto it = perHeroLists().find(c->typeName());
      if (it == perHeroLists().end() || !c->type()) continue;
      for (auto& field : it->second)
        if (const iron::FieldInfo* f = c->type()->field(field); f && listSize(*c, *f) < kHeroCount)
          out.push_back(scene.file() + ": " + o.path() + ": " + c->typeName() + "." + field + " has " +
                        std::to_string(listSize(*c, *f)) + " entries; each of the heroes 1, 2 and 3 needs one");
    }
  });

  // Kills that count: every EnemyPuch resets the count when it first wakes, so the enemies that
  // are awake at the start, and each group that wakes later, must number k by themselves.
  std::map<iron::GameObject*, int> groups;  // the outermost inactive ancestor, or null for awake ones
  scene.forEachObject([&](iron::GameObject& o) {
    for (auto& c : o.components()) {
      if (c->typeName() != "EnemyPuch") continue;
      iron::GameObject* sleeper = nullptr;
      for (iron::GameObject* a = &o; a; a = a->parent())
        if (!a->activeSelf()) sleeper = a;
      ++groups[sleeper];
    }
  });
  const auto why = [&](const std::string& who, int n) {
    out.push_back(scene.file() + ": level " + std::to_string(k) + " is won at " + std::to_string(k) + " kills, but " +
                  who + " number " + std::to_string(n));
  };
  bool lateGroup = false;
  for (auto& [group, n] : groups) {
    if (!group) continue;
    lateGroup = true;
    if (n < k) why("the melee enemies that wake with " + group->path(), n);
  }
  if (!lateGroup && groups[nullptr] < k) why("the melee enemies of the scene", groups[nullptr]);
  return out;
}

}  // namespace game
