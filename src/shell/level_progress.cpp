#include "shell/level_progress.h"

#include <iterator>

#include "iron/engine.h"
#include "iron/object.h"
#include "shell/levels.h"

namespace game {

namespace {
// Overlay and button of level N, for N = 2 to 10 (level 1 has no lock).
struct LockSlot {
  iron::ObjRef unlock::*overlay;
  iron::CompRef<iron::Button> unlock::*button;
};
constexpr LockSlot kSlots[] = {
    {&unlock::level2, &unlock::unlevel2}, {&unlock::level3, &unlock::unlevel3}, {&unlock::level4, &unlock::unlevel4},
    {&unlock::level5, &unlock::unlevel5}, {&unlock::level6, &unlock::unlevel6}, {&unlock::level7, &unlock::unlevel7},
    {&unlock::level8, &unlock::unlevel8}, {&unlock::level9, &unlock::unlevel9}, {&unlock::level10, &unlock::unlevel10},
};
static_assert(std::size(kSlots) == std::size(kLevels) - 1, "a lock for every level but the first");
}  // namespace

void unlock::describe(iron::Fields<unlock>& f) {
  f.ref("level2", &unlock::level2)
      .ref("level3", &unlock::level3)
      .ref("level4", &unlock::level4)
      .ref("level5", &unlock::level5)
      .ref("level6", &unlock::level6)
      .ref("level7", &unlock::level7)
      .ref("level8", &unlock::level8)
      .ref("level9", &unlock::level9)
      .ref("level10", &unlock::level10)
      .ref("unlevel2", &unlock::unlevel2)
      .ref("unlevel3", &unlock::unlevel3)
      .ref("unlevel4", &unlock::unlevel4)
      .ref("unlevel5", &unlock::unlevel5)
      .ref("unlevel6", &unlock::unlevel6)
      .ref("unlevel7", &unlock::unlevel7)
      .ref("unlevel8", &unlock::unlevel8)
      .ref("unlevel9", &unlock::unlevel9)
      .ref("unlevel10", &unlock::unlevel10);
}

void unlock::update() {
  // Each level's lock reads its own key, afresh every frame, so a key stored while the level
  // select is shown takes effect in the next frame. Nothing here locks a level again.
  iron::Prefs& prefs = engine().prefs();
  for (const Level& level : kLevels) {
    if (!*level.progressKey || !levelUnlocked(prefs, level)) continue;
    const LockSlot& s = kSlots[level.number - 2];
    (this->*s.overlay).setActive(false);
    if (iron::Button* b = (this->*s.button).get()) b->setEnabled(true);
  }
}

}  // namespace game
