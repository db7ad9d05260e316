// Navigation on Recast/Detour: a walkable mesh built from the scene's ground and obstacle
// colliders when the scene loads, and agents that move their objects along it.
#pragma once

#include "platform/engine.h"
#include "platform/fields.h"

namespace iron {

// Moves its object toward its destination along the walkable mesh at its speed, turning at
// its angular speed (degrees per second), accelerating at `acceleration`.
class NavAgent : public Component {
 public:
  static void describe(Fields<NavAgent>& f);
  float speed = 3.5f;
  float angularSpeed = 120;
  float acceleration = 8;
  float radius = 0.5f;
  float stoppingDistance = 0;
  void setDestination(vec3 target);
  vec3 destination() const { return destination_; }
  bool hasPath() const { return hasDestination_; }
  void onEnabled() override;
  void onDisabled() override;
  ~NavAgent() override;
  int agentIndex = -1;  // the crowd's agent, or -1

 private:
  vec3 destination_{0, 0, 0};
  bool hasDestination_ = false;
};

class NavSystem : public System {
 public:
  NavSystem();
  ~NavSystem() override;
  void sceneLoaded(Scene& scene) override;
  void sceneUnloading(Scene& scene) override;
  void afterUpdate() override;  // agents move once per frame by the scaled frame time
  int polygonCount() const;
  struct Impl;
  Impl* impl() { return impl_; }

 private:
  Impl* impl_ = nullptr;
};

NavSystem* navigation(Engine& engine);
void registerNavTypes(TypeRegistry& r);

}  // namespace iron
