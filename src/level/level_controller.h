// The controller of a level scene: the win rule, the slow-motion kill camera, the win sequence
// that shows the complete panel and stores progress, the pause and complete panels' handlers,
// and the car-robot transformation (level/transformation.cpp).
#pragma once

#include "iron/fields.h"
#include "iron/scheduler.h"

namespace game {

class Genral : public iron::Component {
 public:
  static void describe(iron::Fields<Genral>& f);

  iron::ObjRef CArcontroler, RobotControler, Caranimation, Robotanimation, Robot, CAr, HudCanvas, RobotParent, CarCamera,
      RobotCamera, completepanel, pausepanel, BtnAudio, CarCanvas, RobotCanvas, backlights, RobotCameRotate,
      pantharcanvas, femalepantharcanvas;
  iron::RefList cameraclas;  // kill cameras, one per hero
  iron::RefList maincamera;  // main cameras, one per hero, each with a camera component
  iron::ObjRef Toggle, Minimap;

  void created() override;
  void update() override;

  // Pause and complete panels, sounds and lights.
  void Pausee();
  void Resum();
  void Restart();
  void Mainmenu();
  void Next();
  void ToggleSound();
  void LightUP();
  void LightDOWN();
  // The car-robot transformation (transformation.cpp).
  void CarToRobot();
  void RobotToCar();

 private:
  iron::Sequence blue();
  iron::Sequence Complete();
  iron::Sequence TransformToRobot();
  iron::Sequence TransformToCar();
};

}  // namespace game
