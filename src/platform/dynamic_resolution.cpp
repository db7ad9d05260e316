#include "platform/dynamic_resolution.h"

#include <algorithm>
#include <cmath>

namespace iron {

namespace {

constexpr double kWindowSeconds = 0.25;
constexpr size_t kWindowFrames = 6;
constexpr double kRunsLong = 1.2;   // a window's middle frame above this many aimed frame times
constexpr double kHolds = 1.08;     // ... at most this many holds the frame rate
constexpr float kRaiseStep = 1.1f;
constexpr float kLargestDrop = 0.7f;  // one window lowers the scale by at most this factor
constexpr float kSmallestDrop = 0.95f;
constexpr double kFirstWait = 1.0, kLongestWait = 16.0;
constexpr float kQuantum = 1.0f / 40.0f;  // scales are kept to steps of this (fewer new targets)

}  // namespace

float DynamicResolution::floorFor(int width, int height) {
  const int lines = std::min(width, height);
  if (lines <= 0) return 1;
  return std::clamp(static_cast<float>(kFloorLines) / static_cast<float>(lines), kMinScale, 1.0f);
}

void DynamicResolution::setScale(float s, float floor, float ceiling) {
  s = std::round(s / kQuantum) * kQuantum;
  s = std::clamp(s, std::min(floor, ceiling), ceiling);
  if (s != scale_) ++changes_;
  scale_ = s;
}

float DynamicResolution::frame(double interval, double target, float floor, float ceiling) {
  ceiling = std::clamp(ceiling, kMinScale, 1.0f);
  floor = std::clamp(floor, kMinScale, 1.0f);
  if (scale_ < 0) scale_ = ceiling;
  // A lower ceiling (the player's setting) or a higher floor (a smaller screen) acts at once.
  if (scale_ > ceiling || scale_ < std::min(floor, ceiling)) setScale(scale_, floor, ceiling);
  if (!(interval > 0) || !(target > 0)) return scale_;

  window_.push_back(interval);
  windowTime_ += interval;
  if (window_.size() < kWindowFrames || windowTime_ < kWindowSeconds) return scale_;
  // The middle frame of the window: a single long frame (a load, a stall) moves nothing.
  const auto mid = window_.begin() + static_cast<std::ptrdiff_t>(window_.size() / 2);
  std::nth_element(window_.begin(), mid, window_.end());
  const double typical = *mid;
  const double span = windowTime_;
  window_.clear();
  windowTime_ = 0;

  if (typical > target * kRunsLong) {
    heldFor_ = 0;
    if (raised_) {
      // The last raise was one too many: back to where it held, and a longer wait before this
      // scale is tried again.
      raised_ = false;
      failedScale_ = scale_;
      raiseWait_ = std::min(kLongestWait, raiseWait_ * 2);
      setScale(beforeRaise_, floor, ceiling);
    } else {
      const float drop = std::clamp(static_cast<float>(std::sqrt(target / typical)), kLargestDrop, kSmallestDrop);
      setScale(scale_ * drop, floor, ceiling);
    }
  } else if (typical <= target * kHolds) {
    if (raised_ && scale_ >= failedScale_) {
      failedScale_ = 2;  // the scale that ran long before holds now
      raiseWait_ = kFirstWait;
    }
    raised_ = false;
    heldFor_ += span;
    const float next = std::max(scale_ * kRaiseStep, scale_ + kQuantum);
    const double wait = next >= failedScale_ - kQuantum * 0.5f ? raiseWait_ : kFirstWait;
    if (heldFor_ >= wait && scale_ < ceiling) {
      heldFor_ = 0;
      beforeRaise_ = scale_;
      setScale(next, floor, ceiling);
      raised_ = scale_ != beforeRaise_;
    }
  } else {
    heldFor_ = 0;  // a little long: neither way
  }
  return scale_;
}

}  // namespace iron
