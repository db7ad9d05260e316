// Time as the behaviours see it. Fixed once per frame at step 1 with the time scale then in force.
#pragma once

#include <cstdint>

namespace iron {

struct Time {
  float timeScale = 1.0f;     // global, set directly by behaviours; acts from the next frame
  float deltaTime = 0;        // scaled frame time, seconds
  float unscaledDeltaTime = 0;
  float fixedDeltaTime = 0.02f;  // one physics step of game time
  double clock = 0;           // scaled seconds since start
  double realTime = 0;        // unscaled seconds since start
  uint64_t frame = 0;
  bool inFixedStep = false;
  // The frame time a behaviour should use: the fixed step inside a physics step.
  float dt() const { return inFixedStep ? fixedDeltaTime : deltaTime; }
};

}  // namespace iron
