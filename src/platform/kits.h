// The ready-made kits the levels use: the on-screen joystick with its walking controller, the
// minimap, and the vehicle kit (a drivable car with its follow camera). The game adds routing
// to the joystick and the minimap through their class-level statics.
#pragma once

#include "platform/fields.h"
#include "platform/ui.h"

namespace iron {

class ClipPlayer;
class Camera;

// The on-screen joystick: a stick that follows its finger within its range, returns to rest on
// release, and feeds "Horizontal" and "Vertical" with its displacement (reference units)
// x 0.0015, clamped to -1..1. With `human`, drags and releases also drive the walk and idle
// clips of `Robot` (unless `chaal` is clear: the hero is running).
class Joystick : public PointerTarget {
 public:
  static void describe(Fields<Joystick>& f);
  static bool human;  // the joystick drives the walk and idle clips of `Robot`
  static bool chaal;  // a drag may start the walk clip (cleared while the hero runs)

  ObjRef Robot;          // the hero model whose clip player gets "walk" and "idle"
  ObjRef stick;          // the knob image that follows the finger
  float range = 110;     // how far the stick travels, reference units
  bool snapToFinger = true;
  vec2 displacement{0, 0};  // reference units from the rest position

  void created() override;
  void pointerDown(int64_t finger, vec2 px) override;
  void pointerDrag(int64_t finger, vec2 px, vec2 delta) override;
  void pointerUp(int64_t finger, vec2 px) override;
  void afterDispatch() override;
  // Hidden (its panel gave way to another): lets go of its finger without routing clips.
  void onDisabled() override;
  bool held() const { return held_; }

 private:
  void moveStick(vec2 px);
  void placeStick();
  ClipPlayer* robotClips();
  float canvasScale() const;
  bool held_ = false;
  int64_t finger_ = 0;
  vec2 origin_{0, 0};      // pixels: where a displacement of zero is
  vec2 restOffset_{0, 0};  // the stick's authored offset
  bool restKnown_ = false;
};

// Moves its object's character mover by the "Horizontal" and "Vertical" axes.
class WalkController : public Component {
 public:
  static void describe(Fields<WalkController>& f);
  float speed = 6;         // units per second at full deflection
  float turnSpeed = 540;   // degrees per second toward the direction of motion
  ObjRef view;             // axes are relative to this camera's heading ("" = world axes)
  float gravity = 20;      // units per second squared while not grounded
  void update() override;
  void onEnabled() override;

 private:
  float fallSpeed_ = 0;
};

// An overhead camera over the followed object, shown in a corner. Follows entry `i` of
// `target`; skips a frame (silently) when the entry or its camera is missing.
class Minimap : public Component {
 public:
  static void describe(Fields<Minimap>& f);
  static int i;  // index into `target`: 0 robot form, 1 car, 2 male panther, 3 female panther

  RefList target;
  ObjRef mapCamera;   // the overhead camera (renders into the minimap's texture)
  float height = 60;  // above the followed object
  void created() override;
  void update() override;
  ObjRef followed;  // the object the map shows, entry `i` of `target`

 private:
  void follow();
};

// The vehicle kit's drivable car: a Bullet rigid body driven by accelerator, brake and steering
// from on-screen buttons (or the arrow keys on desktop). Its engine hum follows its speed.
class VehicleController : public Component {
 public:
  static void describe(Fields<VehicleController>& f);
  float motorForce = 30;   // acceleration at full throttle, units per second squared
  float maxSpeed = 28;     // units per second
  float brakeForce = 40;
  float steerRate = 90;    // degrees per second at full lock and speed
  bool useKeys = true;     // the arrow keys also drive
  float grip = 8;          // how fast sideways sliding dies out, per second
  float wheelRadius = 0.4f;
  float humVolume = 0.6f;
  RefList wheels;          // spun by the car's speed
  ObjRef backLights;       // shown while braking

  void AccelDown();
  void AccelUp();
  void BrakeDown();
  void BrakeUp();
  void LeftDown();
  void LeftUp();
  void RightDown();
  void RightUp();
  void physicsStep() override;
  void update() override;
  void onDisabled() override;
  ~VehicleController() override;
  float speed() const { return speed_; }  // along the car's forward axis, units per second
  bool braking() const { return braking_; }

 private:
  bool accel_ = false, brake_ = false, left_ = false, right_ = false;
  float speed_ = 0;
  bool braking_ = false;
  bool humOn_ = false;
};

// The vehicle kit's follow camera: `distance` behind the car and `height` above it, its heading
// and height following the car's with damping.
class VehicleCamera : public Component {
 public:
  static void describe(Fields<VehicleCamera>& f);
  ObjRef target;
  float distance = 10, height = 5;
  float damping = 3;  // per second: how quickly heading and height catch up with the car's
  float lookHeight = 1;
  void onEnabled() override;
  void lateUpdate() override;

 private:
  bool placed_ = false;
  float yaw_ = 0;     // degrees: the heading the camera looks along
  float height_ = 0;  // world height of the camera
};

void registerKitTypes(TypeRegistry& r);

}  // namespace iron
