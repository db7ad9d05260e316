// Teaching by doing: a level's tips, each a prompt for one control that shows the first time
// that control matters ("Drag the stick", "Tap PUNCH" as a robot comes in reach), one at a time,
// and goes when the player uses the control or after a while. A tip seen is kept in the player's
// settings by its key, so it shows once. The card points at its control from a free place of the
// screen, never over a control or the middle of the screen where the fight is, and takes no
// finger. The pause panel's controls card lists every control of the hero in play.
#pragma once

#include <string>
#include <vector>

#include "iron/fields.h"
#include "iron/ui.h"

namespace game {

// One prompt, a child of the level's Tips.
class Tip : public iron::Component {
 public:
  static void describe(iron::Fields<Tip>& f);
  std::string key;          // its name in the settings' tips seen ("punch")
  iron::RefList controls;   // what it points at: the first one on the screen (a control per hero form)
  std::string title;        // "Tap PUNCH"
  std::string line;         // what the control does
  // When it comes, once its control is on the screen and the tip `after` (if any) went, here or
  // before: "start" (then), "near" (one of `near` within `reach` of the hero) or "far" (none is,
  // and one is about).
  std::string when = "start";
  iron::RefList near;
  float reach = 4;
  std::string after;
  float delay = 0;      // seconds from that moment
  float seconds = 10;   // how long it stays if the control is not used
  float width = 440;    // the card's width, reference units

  enum class State { Waiting, Shown, Gone };
  State state = State::Waiting;
  float waited = 0;  // seconds since its moment came
  float shown = 0;   // seconds on the screen
};

class Tips : public iron::Component {
 public:
  static void describe(iron::Fields<Tips>& f);
  iron::RefList from;  // the hero's forms: distances are measured from the first active one
  // The card (a screen-space element with the texts `title` and `line`), the arrow beside it
  // and the ring around the control.
  iron::ObjRef card, ring, arrow;
  iron::CompRef<iron::Text> title, line, arrowText;

  void created() override;
  void lateUpdate() override;

  // The tip on the screen, or null.
  Tip* showing() const;

  // Where a card of `size` pixels goes to point at `control` on a screen of `screen` pixels, kept
  // inside `safe`: the free place nearest to the control, clear of every rectangle of `taken`
  // and of the middle of the screen. `arrow` is the arrow's rectangle beside the card on the
  // control's side (or on the other way toward it), `side` its way (0 right, 1 up, 2 left, 3 down);
  // false when no place is free.
  struct Placement {
    iron::Rect card, arrow;
    int side = 0;
  };
  static bool place(const iron::Rect& control, iron::vec2 size, float arrowSize, iron::vec2 screen,
                    const iron::Rect& safe, const std::vector<iron::Rect>& taken, Placement& out);
  // Whether a placement is clear of the middle, the control's ring and every rectangle of `taken`.
  static bool free(const Placement& p, const iron::Rect& control, const iron::Rect& middle,
                   const std::vector<iron::Rect>& taken);
  // The middle of the screen kept clear for the fight; `narrow`: only the hero's own part of it.
  static iron::Rect middle(iron::vec2 screen, bool narrow);

 private:
  std::vector<Tip*> tips_;
  iron::ObjectId pointedAt_;       // the control the shown tip points at
  std::vector<iron::Rect> taken_;  // scratch: the screen's elements other than the tips'
  iron::Rect placedFor_;           // the control's rectangle the card was last placed for
  iron::vec2 placedScreen_{0, 0};
  Placement placed_;
  bool placedOk_ = false;
  bool placedNarrow_ = false;  // placed out of the hero's part of the middle only
  float pulse_ = 0;
  float retry_ = 0;  // real seconds since the card was last placed

  bool seen(const Tip& t) const;
  void finish(Tip& t);
  const iron::UIRect* controlShown(const Tip& t) const;
  bool moment(const Tip& t) const;
  bool used(const Tip& t, const iron::UIRect& control) const;
  void show(Tip* t, const iron::UIRect* control);
  void collectTaken();
  static bool placeOutOf(const iron::Rect& middle, const iron::Rect& control, iron::vec2 size, float arrowSize,
                         iron::vec2 screen, const iron::Rect& safe, const std::vector<iron::Rect>& taken, Placement& out);
  // Whether an element of a canvas drawn over `mine` (a panel) meets the area.
  bool coveredAbove(const iron::Canvas* mine, const iron::Rect& area) const;
};

// The pause panel's controls card: the section of the hero form in play (sections[i] while
// forms[i] is active), opened from the pause panel and closed back to it. "Tips again" lets
// every tip show once more.
class ControlsCard : public iron::Component {
 public:
  static void describe(iron::Fields<ControlsCard>& f);
  iron::ObjRef panel, pause;
  iron::RefList sections, forms;
  iron::CompRef<iron::Text> said;  // the tips button's label: it tells that the tips will show again
  std::string saidText = "The tips will show again";

  void Open();
  void Close();
  void TipsAgain();

 private:
  std::string asked_;  // the label as the card was opened
};

}  // namespace game
