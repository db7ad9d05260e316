// The behaviour classes of this folder, as the scene files name them.
#include "level/briefing.h"
#include "level/fight_hud.h"
#include "level/hero_select.h"
#include "level/hit_feedback.h"
#include "level/level_controller.h"
#include "level/play_score.h"
#include "level/player_health.h"
#include "level/tips.h"
#include "iron/fields.h"

namespace game {

// The string is what a scene file matches, and it is independent of the C++ name: renaming a class
// here must leave its string alone, or existing scenes no longer find it. Gameover is declared in
// player_health.h, beside PlayerHealth.
void registerLevelTypes(iron::TypeRegistry& r) {
  r.add<Genral>("Genral");
  r.add<PlayerHealth>("PlayerHealth");
  r.add<Gameover>("Gameover");
  r.add<Level1Instructions>("Level1Instructions");
  r.add<Timer>("Timer");
  r.add<HeroSelect>("HeroSelect");
  r.add<HitFeedback>("HitFeedback");
  r.add<FightHud>("FightHud");
  r.add<PlayScore>("PlayScore");
  r.add<Tip>("Tip");
  r.add<Tips>("Tips");
  r.add<ControlsCard>("ControlsCard");
}

}  // namespace game
