// The timed levels' briefing and countdown.
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"
#include "iron/ui.h"

namespace game {

// The briefing panel of a timed level: its OK button runs a five-second cinematic camera, then
// hands over to the hero's play camera, controls and HUD and starts the countdown.
class Level1Instructions : public iron::Component {
 public:
  static void describe(iron::Fields<Level1Instructions>& f);
  static bool timeron;  // the level countdown is running

  iron::ObjRef InstructionPanel, minimap, pausebtn, moviecamera;
  iron::RefList RobotControl;      // the hero's control object, per hero
  iron::RefList PathPlayerCamera;  // the hero's play camera, per hero; its camera is enabled at play
  iron::RefList Canvases;          // the hero's control canvas, per hero
  iron::ObjRef gangstaer;          // the level's opponent, activated at play
  iron::ObjRef Timer;              // the countdown object

  void created() override;
  void OkBtn();

 private:
  iron::Sequence abc();
};

// The level countdown: shows the seconds left (red under ten) and loses the level when they run
// out.
class Timer : public iron::Component {
 public:
  static void describe(iron::Fields<Timer>& f);

  float timer = 0;                 // seconds left (scaled time); the start value is per level
  iron::CompRef<iron::Text> Text;  // the countdown display
  iron::ObjRef gameoverpanel, Img;
  iron::ObjRef RobotCanvas, pantharcanvas, femalepantharcanvas;

  void update() override;

 private:
  void Resettimre();
};

}  // namespace game
