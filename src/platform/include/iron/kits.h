// The ready-made kits the levels use: the on-screen joystick with its walking controller, the
// minimap, and the vehicle kit (a drivable car with its follow camera). A game adds routing to
// the joystick and the minimap through KitRouting; the kits keep none of its state.
#pragma once

#include "iron/camera_view.h"
#include "iron/fields.h"
#include "iron/ui.h"

namespace iron {

class ClipPlayer;
class Camera;
class Joystick;
class Minimap;

// What a game adds to the on-screen joystick and the minimap: the kits call it at these moments
// and leave the rest to it. Set once, with the game's types; without one, the joystick drives no
// clips and the minimap follows the first entry of its list.
class KitRouting {
 public:
  virtual ~KitRouting() = default;
  virtual void joystickCreated(Joystick& joystick) {}
  // A drag of the held stick, before the stick moves.
  virtual void joystickDragged(Joystick& joystick) {}
  // The finger lifted, before the stick goes back to rest.
  virtual void joystickReleased(Joystick& joystick) {}
  // The entry of the minimap's `target` to follow now; one that is not an entry follows nothing.
  virtual int minimapEntry(const Minimap& minimap) { return 0; }
};
// The routing the kits call from now on (null: none). It must outlive every scene.
void setKitRouting(KitRouting* routing);

// The on-screen joystick: a stick that follows its finger within its range, returns to rest on
// release, and feeds "Horizontal" and "Vertical" with its displacement (reference units)
// x 0.0015, clamped to -1..1. Its routing may drive the clips of `Robot` on drags and releases.
// A floating joystick takes a finger anywhere on its area (its children's hit areas included)
// and centres its ring and stick where the finger landed; they go back to their place when it
// lifts.
class Joystick : public PointerTarget {
 public:
  static void describe(Fields<Joystick>& f);

  ObjRef Robot;          // the hero model whose clips the routing drives
  ObjRef stick;          // the knob image that follows the finger
  ObjRef ring;           // the base drawn round the stick (moves with it when floating)
  float range = 110;     // how far the stick travels, reference units
  bool snapToFinger = true;
  bool floating = false;
  vec2 displacement{0, 0};  // reference units from the rest position

  void created() override;
  void pointerDown(int64_t finger, vec2 px) override;
  void pointerDrag(int64_t finger, vec2 px, vec2 delta) override;
  void pointerUp(int64_t finger, vec2 px) override;
  void afterDispatch() override;
  bool pressed() const override { return held_; }
  // Hidden (its panel gave way to another): lets go of its finger without routing clips.
  void onDisabled() override;
  bool held() const { return held_; }
  // The clip player of `Robot` or of a part below it; null without one (an unset `Robot` is a
  // content fault, logged once).
  ClipPlayer* robotClips();

 private:
  struct Placed {
    vec2 rest{0, 0};  // its authored offset
    bool known = false;
  };
  void moveStick(vec2 px);
  void place();
  void letGo();
  static void placeAt(const ObjRef& ref, Placed& p, vec2 offset);
  float canvasScale() const;
  bool held_ = false;
  int64_t finger_ = 0;
  vec2 origin_{0, 0};  // pixels: where a displacement of zero is
  vec2 shift_{0, 0};   // reference units: how far a floating ring moved to the finger
  Placed stickPlace_, ringPlace_;
};

// Walks its object's character mover by the "Horizontal" and "Vertical" axes. The stick points
// at a direction on the ground seen from the view as it is drawn (a camera's CameraView child):
// up walks away from the camera, right to the screen's right. Past a dead zone the walk speeds
// up with the push; the walker turns toward its way at a capped rate. The view's heading is
// taken when a push begins and kept until the stick is back at rest, so a camera that swings
// round behind the walker does not steer it. When a strike button goes down with a target
// within reach, the walker turns to the nearest.
class WalkController : public Component {
 public:
  static void describe(Fields<WalkController>& f);
  float speed = 4.5f;       // units per second at a full push
  float turnSpeed = 720;    // degrees per second toward the way of walking
  float fullPush = 0.225f;  // axis length of a full push (the stick's range x 0.0015)
  float deadZone = 0.1f;    // the part of a full push that counts as rest
  ObjRef view;              // the camera the stick is read against, as drawn ("" = world axes)
  float gravity = 20;       // units per second squared while not grounded
  RefList strikes;          // buttons whose press is a strike
  std::vector<std::string> targetLayers;  // what a strike turns to
  float reach = 3;                        // how near a target must be, units
  float strikeTurnSpeed = 1440;           // degrees per second while turning to it
  void loaded() override;
  void update() override;
  void onEnabled() override;

  // The way the stick points on the ground (unit length, or zero at rest) and how hard, 0..1.
  struct Push {
    vec3 way{0, 0, 0};
    float amount = 0;
  };
  Push push() const { return push_; }

 private:
  void readStick();
  void watchStrikes();
  void turn(vec3 toward, float maxDegrees);
  float fallSpeed_ = 0;
  bool pushing_ = false;
  float viewYaw_ = 0;  // degrees: the view's heading when this push began
  Push push_;
  uint32_t targetMask_ = 0;
  std::vector<bool> strikeHeld_;
  ObjectId facing_;        // the target turned to after a strike
  float facingLeft_ = 0;   // seconds the turn to it may still take
};

// An overhead camera over the followed object, shown in a corner. Follows the entry of `target`
// that its routing names; skips a frame (silently) when the entry or its camera is missing.
class Minimap : public Component {
 public:
  static void describe(Fields<Minimap>& f);

  RefList target;
  ObjRef mapCamera;   // the overhead camera (renders into the minimap's texture)
  float height = 60;  // above the followed object
  void created() override;
  void update() override;
  ObjRef followed;  // the object the map shows, the routing's entry of `target`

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
// and height following the car's with damping; pulled in front of anything solid in between.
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
  SightProbe probe_;
};

void registerKitTypes(TypeRegistry& r);

}  // namespace iron
