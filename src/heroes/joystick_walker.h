// The knob-steered walker: a knob dragged on the screen turns the hero by its sideways
// displacement and chooses a speed (slow reverse, walk, run) by its displacement and height.
#pragma once

#include <string>
#include <vector>

#include "iron/fields.h"

namespace iron {
class CharacterMover;
}

namespace game {

// The walker's knob on a phone (follows the finger that grabbed it, by id) or with the mouse
// elsewhere; Z works as its run button.
class PlayerJoyStickMouse1 : public iron::Component {
 public:
  static void describe(iron::Fields<PlayerJoyStickMouse1>& f);
  static bool isJoyStickTouched;  // the knob is held (shared by every knob of this class)

  iron::ObjRef player;     // the hero: turned and moved
  iron::ObjRef panthar;    // the hero's model: its clip player plays "fly"
  iron::ObjRef particle;   // shown while held
  iron::ObjRef flycamera;  // its camera's tilt-shift blur is on while held
  float playerSpeed = 0;   // units per second at speed factor 1
  float maxJoyDelta = 0.05f;  // the knob's travel, normalized screen units
  bool isrunning = false;
  bool isMovingBackWard = false;

  void created() override;
  void update() override;

  void runactive();
  void runUpactive();

  iron::vec3 moveJoyStick();
  void moveHorseWithRotation();
  void runWalkAnim(int animIndexX);
  void runIdleAnim();

  float speedFactor() const { return speed; }

 private:
  void release();
  float speed = 1;
  iron::vec3 joystickOrigionalpos{0, 0, 0};
  iron::vec3 joyDelta{0, 0, 0};
  float distanceSpeed = 0;
  iron::Transform* joyTrans = nullptr;
  iron::CompRef<iron::CharacterMover> controller;
  iron::vec3 TouchPosition{0, 0, 0};
  int64_t fingerId = 0;
};

// The walker's knob by touch alone: the touch that grabbed it (by its place in the touch list)
// holds it until no finger is left on the screen.
class PlayerJoyStick : public iron::Component {
 public:
  static void describe(iron::Fields<PlayerJoyStick>& f);

  iron::ObjRef player, panthar, particle, flycamera;
  float playerSpeed = 0;
  float maxJoyDelta = 0.05f;
  bool isrunning = false;
  bool isJoyStickTouched = false;
  std::vector<std::string> AnimationClipsIdle;  // idle clips by index; 1 and 2 are used

  void created() override;
  void update() override;

  void runactive(iron::GameObject* sender);
  void runUpactive(iron::GameObject* sender);
  void runFalseCheck();

  iron::vec3 moveJoyStick(iron::vec2 pointerPx);
  void moveHorseWithRotation();
  void runWalkAnim(int animIndexX);
  void runIdleAnim();

  float speedFactor() const { return speed; }

 private:
  void release();
  float speed = 1;
  bool isMovingBackWard = false;
  iron::vec3 joystickOrigionalpos{0, 0, 0};
  iron::vec3 joyDelta{0, 0, 0};
  float distanceSpeed = 0;
  iron::Transform* joyTrans = nullptr;
  iron::CompRef<iron::CharacterMover> controller;
  int touchToWatch = -1;
  int animIndex = 1;
};

}  // namespace game
