#include "platform/view_fx.h"

#include <algorithm>

#include "iron/camera_view.h"

namespace iron {

void ViewEffects::sceneUnloading(Scene&) { views_.clear(); }

void ViewEffects::add(CameraView* v) {
  if (std::find(views_.begin(), views_.end(), v) == views_.end()) views_.push_back(v);
}

void ViewEffects::remove(CameraView* v) { std::erase(views_, v); }

void ViewEffects::afterLate() {
  const float realDt = engine_.time.unscaledDeltaTime;
  for (size_t i = 0; i < views_.size(); ++i) views_[i]->place(realDt);
}

ViewEffects* viewEffects(Engine& engine) { return engine.system<ViewEffects>(); }

}  // namespace iron
