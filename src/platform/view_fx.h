// What the screen shows beyond the scene's own state: the camera views, placed after the late
// steps (CameraView).
#pragma once

#include <vector>

#include "iron/engine.h"

namespace iron {

class CameraView;

class ViewEffects : public System {
 public:
  explicit ViewEffects(Engine& engine) : engine_(engine) {}
  void sceneUnloading(Scene& scene) override;
  void afterLate() override;

  void add(CameraView* v);
  void remove(CameraView* v);

 private:
  Engine& engine_;
  std::vector<CameraView*> views_;
};

ViewEffects* viewEffects(Engine& engine);

}  // namespace iron
