// The menu's living backdrop: a camera that glides between the shots of the 3D stage behind the
// panels, parts of the stage shown only while a panel is, and panels that ease into place.
#pragma once

#include "iron/fields.h"

namespace game {

// Moves `camera` toward the shot of the first of `panels` that is shown (shots[i] for
// panels[i]), or toward shots[0] while none is; the first frame starts on its shot. A shot is
// any object, so one that turns (a Rotation) makes the camera orbit.
class MenuStage : public iron::Component {
 public:
  static void describe(iron::Fields<MenuStage>& f);
  iron::ObjRef camera;
  iron::RefList shots, panels;
  float glide = 3;  // per second: the share of the way closed each second, as a rate

  void lateUpdate() override;

 private:
  bool placed_ = false;
};

// Keeps its object's children active exactly while any of `objects` is shown: the panther on
// the carousel's turntable, the cameras that paint the level tiles' pictures.
class ActiveWith : public iron::Component {
 public:
  static void describe(iron::Fields<ActiveWith>& f);
  iron::RefList objects;

  void lateUpdate() override;
};

// Eases its screen element into place each time it is shown: from `from` (reference units off
// its place) and back, over `seconds`, fast at first and settling. Hidden, it leaves the way it
// came over `outSeconds`, fading, as a picture that takes no fingers.
class PanelEase : public iron::Component {
 public:
  static void describe(iron::Fields<PanelEase>& f);
  iron::vec2 from{0, -60};
  float seconds = 0.3f;
  float outSeconds = 0.2f;

  void onEnabled() override;
  void onDisabled() override;
  void update() override;

 private:
  iron::vec2 rest_{0, 0};
  bool haveRest_ = false;
  float t_ = 0;
};

}  // namespace game
