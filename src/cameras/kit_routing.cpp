#include "cameras/kit_routing.h"

#include "iron/anim.h"
#include "iron/kits.h"

namespace game {

bool Joystick::human = false;
bool Joystick::chaal = false;
int Minimap::i = 0;

namespace {

class Routing : public iron::KitRouting {
 public:
  void joystickCreated(iron::Joystick&) override {
    Joystick::human = true;
    Joystick::chaal = true;
  }

  // The hero walks while the stick is dragged; a running hero's clip is left alone. `chaal` is
  // read twice, as the two steps are written.
  void joystickDragged(iron::Joystick& j) override {
    if (!Joystick::human) return;
    if (Joystick::chaal)
      if (iron::ClipPlayer* clips = j.robotClips()) {
        clips->stop("idle");
        clips->play("walk");
      }
    if (!Joystick::chaal)
      if (iron::ClipPlayer* clips = j.robotClips()) {
        clips->stop("idle");
        clips->stop("walk");
      }
  }

  void joystickReleased(iron::Joystick& j) override {
    if (!Joystick::human) return;
    if (iron::ClipPlayer* clips = j.robotClips()) {
      clips->play("idle");
      clips->stop("walk");
    }
  }

  int minimapEntry(const iron::Minimap&) override { return Minimap::i; }
};

}  // namespace

void routeKits() {
  static Routing routing;
  iron::setKitRouting(&routing);
}

}  // namespace game
