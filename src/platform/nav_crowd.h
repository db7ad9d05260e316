// Inside the navigation: what the agents' shared code (nav_agents.cpp) asks of a crowd backend.
// The native build's backend is Recast/Detour (nav.cpp); the web build's is the page's
// WebAssembly Recast/Detour reached through its JavaScript bridge (web/nav_web.cpp). Exactly one
// of the two is linked, and it provides makeNavCrowd().
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iron/nav.h"
#include "platform/nav_geometry.h"

namespace iron {

// What the mesh is built for: a man-sized agent that steps over kerbs but not over crates.
inline constexpr float kAgentHeight = 2.0f;
inline constexpr float kAgentClimb = 0.4f;
inline constexpr float kMaxSlope = 45.0f;
inline constexpr int kTileCells = 64;
// Past this many cells the cell size grows, so a huge ground builds in a fraction of a second.
inline constexpr double kMaxCells = 1.0e6;
inline constexpr int kMaxNodes = 2048;

// The scene's tiled mesh: its bounds, cells and tiles, worked out from the boxes and the widest
// agent's radius.
struct MeshPlan {
  vec3 lo{0}, hi{0};  // world bounds of the mesh, with room above the highest box for an agent
  float radius = 0.5f;  // the widest agent's
  float cs = 0.25f, ch = 0.1f;  // cell size and cell height, world units
  int walkableHeight = 0, walkableClimb = 0, walkableRadius = 0;  // in cells
  float tileWorld = 0;  // a tile's side, world units
  int tw = 1, th = 1;   // tiles along x and z
  int tileBits = 0;     // of a polygon reference, for the tile
};
MeshPlan planMesh(const std::vector<WorldBox>& boxes, float maxRadius);

// An agent's parameters as the crowd takes them, brought into the ranges it accepts.
struct CrowdParams {
  float radius = 0.5f, height = 2, acceleration = 8, speed = 3.5f;
};

// An agent as the crowd holds it.
struct CrowdAgentState {
  vec3 position{0};  // on the mesh
  vec3 velocity{0};
  vec3 target{0};
  bool targetValid = false;  // the crowd has a path to `target`
};

// One scene's walkable mesh, its query and the crowd of agents on it.
class NavCrowd {
 public:
  virtual ~NavCrowd() = default;
  // Builds the mesh and its query for `scene` from its boxes and their triangles; false when there
  // is none (nothing walkable, or a failure already told in the game's log). `keepBake`: the bake
  // tool's build, which always builds and keeps the tiles for bakeFile().
  virtual bool build(Scene& scene, const std::vector<WorldBox>& boxes, const std::vector<float>& verts,
                     const std::vector<int>& tris, const MeshPlan& plan, bool keepBake) = 0;
  // Frees the mesh, the query and the crowd.
  virtual void freeAll() = 0;
  // A new scene: what freeAll() frees, and whatever the last scene's build kept.
  virtual void sceneStarts() { freeAll(); }
  virtual int polygons() const = 0;
  virtual NavSystem::MeshSource source() const = 0;
  virtual std::string bakeFile() const { return {}; }

  // A crowd of `capacity` agents on the mesh (any old crowd and its agents go).
  virtual bool makeCrowd(int capacity, float maxRadius) = 0;
  virtual bool hasCrowd() const = 0;
  // The nearest point of the mesh within `halfExtents` of `p`: its polygon, or 0 for none.
  virtual uint64_t nearest(vec3 p, vec3 halfExtents, vec3& out) const = 0;
  // The agent's index, or -1 when the crowd is full.
  virtual int addAgent(vec3 p, const CrowdParams& params) = 0;
  virtual void removeAgent(int index) = 0;
  virtual void updateAgent(int index, const CrowdParams& params) = 0;
  virtual bool requestMove(int index, uint64_t polygon, vec3 target) = 0;
  virtual void resetMove(int index) = 0;
  virtual void update(float dt) = 0;
  virtual bool agent(int index, CrowdAgentState& out) const = 0;
};

// The linked build's backend.
std::unique_ptr<NavCrowd> makeNavCrowd();

struct NavSystem::Impl {
  Engine* engine = nullptr;
  std::unique_ptr<NavCrowd> crowd = makeNavCrowd();
  int capacity = 0;  // of the crowd, 0 without one
  float maxRadius = 0.5f;
  std::vector<NavAgent*> agents;    // enabled agents on running objects, placed or waiting
  std::vector<NavAgent*> stepping;  // the frame's copy of agents (a step may change the list)

  void freeAll() {
    crowd->freeAll();
    capacity = 0;
  }
  bool makeCrowd(int n) {
    if (!crowd->makeCrowd(n, maxRadius)) return false;
    capacity = n;
    return true;
  }
};

}  // namespace iron
