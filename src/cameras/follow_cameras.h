// Cameras that follow, circle or keep an offset to a target, and models that face the hero.
#pragma once

#include "iron/fields.h"

namespace game {

// A damped chase camera: a fixed distance behind the target and a height above it, turning
// with the target's heading.
class Cam : public iron::Component {
 public:
  static void describe(iron::Fields<Cam>& f);
  iron::ObjRef target;
  float distance = 10;        // behind the target, horizontally
  float height = 5;           // above the target
  float heightDamping = 2;    // per second
  float rotationDamping = 3;  // per second
  void lateUpdate() override;
};

// Circles a target while looking at it (the car camera during the change into the robot).
class CameraClass : public iron::Component {
 public:
  static void describe(iron::Fields<CameraClass>& f);
  iron::ObjRef target;
  void created() override;
  void physicsStep() override;

 private:
  iron::vec3 temp{10, 8, 0};  // start offset from the target, world axes
  float speed = 12;           // sideways, units per second
};

// Keeps the offset to a target that it had when it started.
class CameraFollow : public iron::Component {
 public:
  static void describe(iron::Fields<CameraFollow>& f);
  iron::ObjRef player;
  void created() override;
  void lateUpdate() override;

 private:
  iron::vec3 offset{0, 0, 0};
};

// Turns its object to face the hero chosen in the character menu.
class LookAtt : public iron::Component {
 public:
  static void describe(iron::Fields<LookAtt>& f);
  iron::RefList Robot;  // one per hero, in the order of the hero number
  iron::ObjRef Player;  // what is faced; the scene's value stays when the list has no entry
  void created() override;
  void update() override;
};

// A camera rig's settings with no behaviour of its own.
class CameraControl : public iron::Component {
 public:
  static void describe(iron::Fields<CameraControl>& f);
  iron::ObjRef player;
  iron::vec3 offset{0, 0, 0};
  iron::vec3 rotationoffset{0, 0, 0};
};

}  // namespace game
