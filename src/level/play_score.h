// A free-play hero's score, shown on the HUD while that hero is out: the metres it covers, the
// seconds it keeps out of the hunters' reach (with the best run since it came out), or the
// attacks it lands on them. Kept only while the scene lasts: nothing is stored.
#pragma once

#include <string>

#include "iron/fields.h"
#include "iron/ui.h"

namespace game {

class PlayScore : public iron::Component {
 public:
  enum class Counts { Distance, Clear, Hits };
  static void describe(iron::Fields<PlayScore>& f);

  std::string counts = "distance";  // "distance", "clear" or "hits"
  iron::ObjRef hero;                // whose play is scored
  iron::RefList hunters;            // what chases it
  iron::CompRef<iron::Text> text;   // where the score is shown
  std::string label = "Score";      // the text's first word
  float reach = 2.2f;               // metres: a hunter this near catches the hero, or is struck
  float strikeCone = 60;            // degrees either side of the hero's heading that an attack covers

  void loaded() override;
  void lateUpdate() override;

  // The score now (whole metres, whole seconds of the current run, or hits) and, for "clear",
  // the best run so far.
  int score() const;
  int best() const { return static_cast<int>(best_); }

 private:
  void measure();
  bool hunterNear(bool inFront) const;
  void show();
  Counts kind_ = Counts::Distance;
  bool placed_ = false;
  iron::vec3 last_{0, 0, 0};
  double metres_ = 0, run_ = 0, best_ = 0;
  double attackUntil_ = 0;  // the hero's attack lock when last seen
  int hits_ = 0;
  int shown_ = -1, shownBest_ = -1;
};

}  // namespace game
