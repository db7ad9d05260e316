// The submarine's knob: sideways displacement turns it; it runs ahead at twice its speed, or
// astern at its speed while the knob stands low on the screen or near its rest position.
#pragma once

#include "iron/fields.h"

namespace iron {
class CharacterMover;
}

namespace game {

// The submarine's knob by touch, read in the physics step: the touch that grabbed it (by its
// place in the touch list) holds it until no finger is left.
class submarinejoystck : public iron::Component {
 public:
  static void describe(iron::Fields<submarinejoystck>& f);
  static bool isJoyStickTouched;  // the knob is held (shared by every knob of this class)

  iron::ObjRef player, particle, flycamera;
  float playerSpeed = 1.5f;
  float maxJoyDelta = 0.05f;
  bool isMovingBackWard = false;

  void created() override;
  void update() override;
  void physicsStep() override;

  float speedFactor() const { return speed; }

 private:
  void release();
  void placeAndSteer(iron::vec2 pointerPx);
  float speed = 1;
  iron::vec3 joystickOrigionalpos{0, 0, 0};
  iron::vec3 joyDelta{0, 0, 0};
  float distanceSpeed = 0;
  iron::Transform* joyTrans = nullptr;
  iron::CompRef<iron::CharacterMover> controller;
  int touchToWatch = -1;
};

// The submarine's knob by the finger that grabbed it on a phone, or by the mouse elsewhere.
class submarinejoystickmouse : public iron::Component {
 public:
  static void describe(iron::Fields<submarinejoystickmouse>& f);

  iron::ObjRef player, particle, flycamera;
  float playerSpeed = 1.5f;
  float maxJoyDelta = 0.05f;
  bool isMovingBackWard = false;
  bool isJoyStickTouched = false;

  void created() override;
  void update() override;

  float speedFactor() const { return speed; }

 private:
  void release();
  void placeAndSteer(iron::vec2 pointerPx);
  float speed = 1;
  iron::vec3 joystickOrigionalpos{0, 0, 0};
  iron::vec3 joyDelta{0, 0, 0};
  float distanceSpeed = 0;
  iron::Transform* joyTrans = nullptr;
  iron::CompRef<iron::CharacterMover> controller;
  iron::vec3 TouchPosition{0, 0, 0};
  int64_t fingerId = 0;
};

}  // namespace game
