// The 3D view's resolution that keeps the frame rate. Frame intervals are gathered in windows
// (a quarter of a second, at least six frames); a window whose middle frame runs long lowers the
// scale at once, by as much as the overrun asks (a pixel's cost goes with the scale squared), and
// windows that hold the aimed frame time for a while raise it a step. A raise after which frames
// run long again doubles the wait before the next try, so a view on the edge settles instead of
// swinging between two sizes. The screen elements are not scaled: only the 3D view is.
#pragma once

#include <vector>

namespace iron {

class DynamicResolution {
 public:
  // The 3D view keeps at least this many lines along the screen's short side, and never goes
  // below this share of the screen's resolution.
  static constexpr int kFloorLines = 270;
  static constexpr float kMinScale = 0.25f;
  // The lowest scale for a screen of that size in pixels.
  static float floorFor(int width, int height);

  // Takes one frame's interval and the frame time aimed at (seconds); returns the scale for the
  // next frame, between the floor and the ceiling (the player's render scale). A floor above
  // the ceiling gives way to it.
  float frame(double interval, double target, float floor, float ceiling);
  float scale() const { return scale_; }
  // Times the scale changed, for the figures and the tests.
  int changes() const { return changes_; }

 private:
  void setScale(float s, float floor, float ceiling);

  float scale_ = -1;  // not yet set: starts at the ceiling
  std::vector<double> window_;
  double windowTime_ = 0;
  double heldFor_ = 0;       // seconds of windows in a row that held the aimed frame time
  double raiseWait_ = 1.0;   // seconds of them before the next raise
  bool raised_ = false;      // the last change was a raise not yet proven by a window that held
  float beforeRaise_ = 1;    // the scale before that raise
  float failedScale_ = 2;    // the lowest scale a raise reached and ran long at (2: none)
  int changes_ = 0;
};

}  // namespace iron
