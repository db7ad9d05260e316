// Navigation on Recast/Detour: a walkable mesh built from the scene's ground and obstacle
// colliders when the scene loads, and agents that move their objects along it.
#pragma once

#include <string>
#include <vector>

#include "iron/engine.h"
#include "iron/fields.h"

namespace iron {

class NavSystem;

// Moves its object toward its destination along the walkable mesh at its speed, turning at
// its angular speed (degrees per second), accelerating at `acceleration`.
class NavAgent : public Component {
 public:
  static void describe(Fields<NavAgent>& f);
  float speed = 3.5f;         // units per second
  float angularSpeed = 120;   // degrees per second
  float acceleration = 8;     // units per second squared
  float radius = 0.5f;
  float height = 2;
  float stoppingDistance = 0;  // stops this far short of the destination
  void setDestination(vec3 target);
  vec3 destination() const { return destination_; }
  bool hasPath() const { return hasDestination_; }
  // Forgets the destination; the agent slows to a stop.
  void resetPath();
  // World velocity of the last move, units per second.
  vec3 velocity() const { return velocity_; }
  // Straight-line distance left to the destination (0 without one).
  float remainingDistance() const;
  void onEnabled() override;
  void onDisabled() override;
  ~NavAgent() override;
  int agentIndex = -1;  // the crowd's agent, or -1

 private:
  friend class NavSystem;
  vec3 destination_{0, 0, 0};
  bool hasDestination_ = false;
  // The navigation's bookkeeping.
  NavSystem* system_ = nullptr;
  vec3 lastWritten_{0, 0, 0};  // where the agent last put its object (a different one: teleported)
  float baseOffset_ = 0;       // the object's height above the mesh where it was placed
  bool requested_ = false;     // the crowd has the current destination
  bool stopped_ = false;       // came within stoppingDistance of it
  vec3 requestedAt_{0, 0, 0};
  float paramSpeed_ = -1, paramAccel_ = -1, paramRadius_ = -1, paramHeight_ = -1;
  vec3 velocity_{0, 0, 0};
  bool faultShown_ = false;
};

// The scene's walkable mesh and the crowd of agents on it. Built at scene load from the
// solid box colliders and static meshes (not triggers, not bodies that physics moves), or read
// from the scene's baked-mesh file when that was baked from the very same input; a scene
// without agents builds nothing.
class NavSystem : public System {
 public:
  NavSystem();
  ~NavSystem() override;
  void sceneLoaded(Scene& scene) override;
  void sceneUnloading(Scene& scene) override;
  void afterUpdate() override;  // agents move once per frame by the scaled frame time
  int polygonCount() const;
  // Where the current scene's walkable mesh came from: none, built at load, or read from the
  // scene's baked-mesh file (content/<scene>.nav, written by the nav_bake tool).
  enum class MeshSource { None, Built, Baked };
  MeshSource meshSource() const;
  // Set by the bake tool: always build, and keep the built tiles for bakeFile().
  bool keepBake = false;
  // The baked-mesh file of the mesh built last (empty unless keepBake was set and a mesh was built).
  std::string bakeFile() const;
  // The baked-mesh file of a content-relative scene file ("scenes/level10.json": "scenes/level10.nav").
  static std::string bakePath(const std::string& sceneFile);
  // The nearest point of the walkable mesh within `halfExtents` of `p`; false if none.
  bool nearestPoint(vec3 p, vec3 halfExtents, vec3& out) const;
  struct Impl;
  Impl* impl() { return impl_; }

  void attach(NavAgent* a);
  void detach(NavAgent* a);

 private:
  bool place(NavAgent* a, vec3 p);
  void removeFromCrowd(NavAgent* a);
  bool growCrowd();
  Impl* impl_ = nullptr;
};

NavSystem* navigation(Engine& engine);
void registerNavTypes(TypeRegistry& r);

}  // namespace iron
