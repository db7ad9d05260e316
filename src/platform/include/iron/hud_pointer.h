// A HUD pointer: shows where something the player is after stands and how far it is, also when
// it is off screen. It points at the nearest running object of `targets` (or, with
// `targetLayer`, the nearest collider's object on that layer within `range`), measured on the
// ground from the first active object of `from` (the hero's forms), as seen through the running
// camera of `views` with the highest depth. On screen the marker stands over the target with its
// arrow pointing down at it; off screen, or behind the view, it stands at the screen's edge in the
// target's direction with its arrow pointing out toward it. The label reads the distance ("84 m").
// Either way the marker keeps clear of the rest of the screen (the minimap, the buttons), at the
// nearest place that is.
#pragma once

#include <string>
#include <vector>

#include "iron/fields.h"
#include "iron/ui.h"

namespace iron {

class HudPointer : public Component {
 public:
  static void describe(Fields<HudPointer>& f);
  RefList targets;          // what is pointed at: the nearest running one
  std::string targetLayer;  // or the nearest collider's object on this layer ("" = `targets`)
  float range = 150;        // how far a layer's targets are looked for, units
  RefList from;             // where distances are measured from: the first active one
  RefList views;            // the cameras the player may be looking through
  ObjRef marker;            // a screen-space UIRect the pointer moves (its object shown and hidden)
  ObjRef arrow;             // a Text: its glyph turns toward the target
  ObjRef label;             // a Text: the distance
  float lift = 2.2f;        // units above the target's origin that the marker points at
  float edge = 0.02f;       // of the screen's height kept clear between the marker and the edge
  bool offScreenOnly = false;  // hidden while the target is in view
  // Screen elements the marker may cover (what keeps clear of it by itself, as the enemy bars
  // do); it keeps clear of every other one drawn, sliding from the edge toward the middle.
  RefList mayCover;

  void loaded() override;
  void lateUpdate() override;

  // Where the marker goes for a point seen from a camera, in normalized screen coordinates (0..1
  // from the bottom-left), kept `half` (normalized half-size of the marker, plus the edge) from
  // the screen's edges; `side` is the arrow's way: 0 down at the target (on screen), 1 right,
  // 2 up, 3 left, 4 down toward a target off the bottom edge.
  struct Placement {
    vec2 at{0.5f, 0.5f};
    int side = 0;
    bool onScreen = false;
  };
  static Placement place(vec3 point, vec3 eye, quat look, float fovDegrees, float aspect, vec2 half);

  // The target pointed at in the last frame, or null; its distance in whole units.
  GameObject* pointedAt() const;
  int distance() const { return shownMetres_; }

 private:
  // The place nearest `at` where the marker, `half` pixels each way, covers no element drawn in
  // the last frame (normalized); `at` itself when it is clear or nothing is.
  vec2 clearOf(vec2 at, vec2 half);
  GameObject* origin() const;
  GameObject* nearest(vec3 from);
  const class Camera* camera() const;
  void show(bool on);
  uint32_t mask_ = 0;
  ObjectId pointed_;
  int shownMetres_ = -1;
  int shownSide_ = -1;
  std::vector<Rect> blockers_;  // scratch
};

}  // namespace iron
