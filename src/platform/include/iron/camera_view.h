// Where a camera is drawn from. A camera rig (a chase camera, a circling camera, a camera the
// hero carries) keeps the position its rule gives; a CameraView on a child of the rig's object
// is where the view is drawn from: pulled in front of anything solid between the hero and the
// rig, eased back out when the way clears, and in a fight raised and turned so that the enemy
// in reach shows beside the hero. The views are placed after every late step (ViewEffects).
#pragma once

#include "iron/fields.h"

namespace iron {

class Camera;
class Engine;

// Keeps a view in front of what is solid between it and the point it watches: pulled in at
// once, eased back out.
struct SightProbe {
  float radius = 0.4f;       // how far the view keeps from what it meets
  float minDistance = 1.0f;  // never nearer the watched point than this
  float easeOut = 3;         // per second, back out once the way is clear
  float distance = -1;       // from the watched point now (below 0: not placed since a reset)
  // Where the view goes instead of `wanted`, watching `point`; `ignore`'s hierarchy (the hero)
  // never blocks. `dt` in real seconds.
  vec3 place(Engine& engine, vec3 point, vec3 wanted, const GameObject* ignore, float dt);
  void reset() { distance = -1; }
};

class CameraView : public Component {
 public:
  static void describe(Fields<CameraView>& f);
  ObjRef target;             // what the view keeps in sight (the hero)
  float lookHeight = 1;      // the watched point: this far above the target
  // Aims at the watched point itself instead of along the rig (a rig that turns to its target
  // only now and then, as the circling camera does in its physics steps).
  bool lookAtTarget = false;
  float radius = 0.4f;
  float minDistance = 1;
  float easeOut = 3;
  // A fight: the nearest object on `frameLayer` within `frameReach` of the target (its topmost
  // object on that layer), the nearest the target faces first, is framed with the hero: the view swings round the hero until the
  // enemy stands at least `frameSwing` degrees off the line behind the hero, rises by
  // `frameRaise` and aims `frameLean` of the way from the hero toward the enemy. "" frames
  // nothing.
  std::string frameLayer;
  float frameReach = 6;
  float frameSwing = 40;
  float frameRaise = 1.5f;
  float frameLean = 0.45f;
  float frameEase = 3;       // per second, in and out of the fight's framing

  void onEnabled() override;
  void onDisabled() override;
  // Places the view for this frame, after the rig has placed its camera.
  void place(float dt);
  // The enemy framed now (for tests), or null.
  GameObject* framed() const;
  // The point the view watched when last placed, and the hero's topmost object.
  vec3 watched() const { return watched_; }
  GameObject* hero() const;

 private:
  GameObject* nearestInReach(const Transform& hero) const;
  SightProbe probe_;
  float wantedSwing(vec3 point, vec3 eye, vec3 enemy);
  float frame_ = 0;  // 0..1: how far into the fight's framing
  float swing_ = 0;  // degrees swung round the hero now
  float side_ = 1;   // the side the framed enemy is kept on
  vec3 focus_{0, 0, 0};
  vec3 watched_{0, 0, 0};
  ObjectId framed_;
};

// The pose a camera is drawn from: its running CameraView child's, or its own.
struct ViewPose {
  vec3 position;
  quat rotation;
  mat4 world;
  const CameraView* view = nullptr;  // the view it is drawn from, if any
};
ViewPose viewPose(const Camera& camera);

}  // namespace iron
