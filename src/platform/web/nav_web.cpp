// The web build's crowd backend: the same walkable mesh and crowd as the native build's
// (src/platform/nav.cpp), on the WebAssembly build of Recast/Detour that the page loads from npm,
// reached through the bridge in web/nav_bridge.mjs (globalThis.IronNav). The agents' own code is
// shared (nav_agents.cpp); the bridge rasterizes the scene's boxes tile by tile and runs the crowd.
#include <emscripten.h>

#include <cmath>

#include "platform/nav_crowd.h"
#include "iron/scene.h"

namespace iron {

namespace {

constexpr int kTargetValid = 3;  // the crowd's "target valid" state
constexpr unsigned char kWalkable = 63;

// --- the bridge -------------------------------------------------------------------------------

EM_JS(int, navBuild, (const float* verts, int nverts, const int* tris, const unsigned char* areas, int nboxes,
                      const float* lo, const float* hi, const float* s), {
  if (!globalThis.IronNav) return -2;
  const v = HEAPF32.slice(verts >> 2, (verts >> 2) + nverts * 3);
  const t = HEAP32.slice(tris >> 2, (tris >> 2) + nboxes * 36);
  const a = HEAPU8.slice(areas, areas + nboxes * 12);
  const bl = HEAPF32.slice(lo >> 2, (lo >> 2) + nboxes * 3);
  const bh = HEAPF32.slice(hi >> 2, (hi >> 2) + nboxes * 3);
  const f = HEAPF32.slice(s >> 2, (s >> 2) + 20);
  return globalThis.IronNav.build(v, t, a, bl, bh, {
    cs: f[0], ch: f[1], radius: f[2], walkableHeight: f[3], walkableClimb: f[4], walkableRadius: f[5],
    lo: [f[6], f[7], f[8]], hi: [f[9], f[10], f[11]], tw: f[12], th: f[13], tileBits: f[14],
    agentHeight: f[15], agentClimb: f[16], maxSlope: f[17], tileCells: f[18], maxNodes: f[19]
  });
});
// Without the bridge this gives 0, the same as for a mesh with no polygons.
EM_JS(int, navPolygons, (int h), { return globalThis.IronNav ? globalThis.IronNav.polygons(h) : 0; });
EM_JS(void, navFree, (int h), { if (globalThis.IronNav) globalThis.IronNav.free(h); });
EM_JS(int, navMakeCrowd, (int h, int n, float maxRadius), {
  return globalThis.IronNav && globalThis.IronNav.makeCrowd(h, n, maxRadius) ? 1 : 0;
});
// The polygon reference comes back as a double, the plain JavaScript number, and the point goes
// through out. HEAPF32 counts in floats, so the byte address is shifted right by 2. There is no
// check for the bridge here: a caller must hold a handle from a successful build.
EM_JS(double, navNearest, (int h, float px, float py, float pz, float ex, float ey, float ez, float* out), {
  const r = globalThis.IronNav.nearest(h, [px, py, pz], [ex, ey, ez]);
  HEAPF32[(out >> 2) + 0] = r[1];
  HEAPF32[(out >> 2) + 1] = r[2];
  HEAPF32[(out >> 2) + 2] = r[3];
  return r[0];
});
EM_JS(int, navAddAgent, (int h, float x, float y, float z, float radius, float height, float accel, float speed), {
  return globalThis.IronNav.addAgent(h, [x, y, z], [radius, height, accel, speed]);
});
EM_JS(void, navRemoveAgent, (int h, int i), { globalThis.IronNav.removeAgent(h, i); });
EM_JS(void, navUpdateAgent, (int h, int i, float radius, float height, float accel, float speed), {
  globalThis.IronNav.updateAgent(h, i, [radius, height, accel, speed]);
});
// The reference goes back as the double that navNearest produced, so it must still be the same
// whole number.
EM_JS(int, navRequestMove, (int h, int i, double ref, float x, float y, float z), {
  return globalThis.IronNav.requestMoveTarget(h, i, ref, [x, y, z]) ? 1 : 0;
});
EM_JS(void, navResetMove, (int h, int i), { globalThis.IronNav.resetMoveTarget(h, i); });
EM_JS(void, navUpdate, (int h, float dt), { globalThis.IronNav.update(h, dt); });
// Fills ten floats at out, so the caller's buffer must hold that many. An agent the bridge does
// not know returns 0 and leaves the buffer as it was.
EM_JS(int, navAgentState, (int h, int i, float* out), {
  const a = globalThis.IronNav.agent(h, i);
  if (!a) return 0;
  for (let k = 0; k < 10; ++k) HEAPF32[(out >> 2) + k] = a[k];
  return 1;
});

// The 12 triangles' walkable flags by their slope (the native build's Recast marks them itself).
void markWalkable(const std::vector<float>& verts, const std::vector<int>& tris, std::vector<unsigned char>& areas) {
  // The upward part of a unit normal is the cosine of the slope, so comparing cosines spares an
  // acos for each triangle. A flat floor gives 1 and a vertical wall gives 0.
  const float walkableThr = std::cos(kMaxSlope * kDeg2Rad);
  areas.reserve(tris.size() / 3);
  for (size_t t = 0; t + 2 < tris.size(); t += 3) {
    auto at = [&](int i) { return vec3(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]); };
    const vec3 a = at(tris[t]);
    // The winding decides which way the normal points. A triangle wound the other way gets a
    // negative n.y, like the underside of a box.
    const vec3 n = glm::cross(at(tris[t + 1]) - a, at(tris[t + 2]) - a);
    const float len = glm::length(n);
    // A triangle without area has no normal and is marked 0, which also avoids dividing by zero.
    // It still gets an entry, because the flags are matched to the triangles by position.
    areas.push_back(len > 0 && n.y / len > walkableThr ? kWalkable : 0);
  }
}

// The bridge's mesh, query and crowd, by the bridge's handle.
class BridgeCrowd final : public NavCrowd {
 public:
  ~BridgeCrowd() override { freeAll(); }

  // Expects 12 triangles for each box, since navBuild sizes its copies of the indices and flags
  // from the box count alone. Call freeAll() before building again: a successful build overwrites
  // mesh_ without releasing the old handle, and a failed one leaves the members unchanged.
  bool build(Scene& scene, const std::vector<WorldBox>& boxes, const std::vector<float>& verts,
             const std::vector<int>& tris, const MeshPlan& s, bool keepBake) override {
    std::vector<unsigned char> areas;
    markWalkable(verts, tris, areas);
    std::vector<float> boxLo, boxHi;
    for (const WorldBox& b : boxes) {
      boxLo.insert(boxLo.end(), {b.lo.x, b.lo.y, b.lo.z});
      boxHi.insert(boxHi.end(), {b.hi.x, b.hi.y, b.hi.z});
    }
    // navBuild reads these by position, from f[0] for cs to f[19] for the node limit, so a change
    // of order or count must be made in both places. The whole numbers travel as floats, which are
    // exact up to 16777216.
    const float settings[20] = {s.cs,
                                s.ch,
                                s.radius,
                                static_cast<float>(s.walkableHeight),
                                static_cast<float>(s.walkableClimb),
                                static_cast<float>(s.walkableRadius),
                                s.lo.x, s.lo.y, s.lo.z, s.hi.x, s.hi.y, s.hi.z,
                                static_cast<float>(s.tw),
                                static_cast<float>(s.th),
                                static_cast<float>(s.tileBits),
                                kAgentHeight,
                                kAgentClimb,
                                kMaxSlope,
                                static_cast<float>(kTileCells),
                                static_cast<float>(kMaxNodes)};
    // The bridge receives slices, which are copies, so these local vectors may go away once the
    // call returns.
    const int h = navBuild(verts.data(), static_cast<int>(verts.size() / 3), tris.data(), areas.data(),
                           static_cast<int>(boxes.size()), boxLo.data(), boxHi.data(), settings);
    // This test has to come before the general one below, because -2 is negative as well.
    if (h == -2) {
      scene.engine()->warn("navigation is unavailable in this page: the agents do not move");
      return false;
    }
    if (h < 0) {
      scene.engine()->warn("the walkable mesh could not be set up");
      return false;
    }
    if (h == 0) return false;  // nothing walkable
    mesh_ = h;
    polygons_ = navPolygons(h);
    return true;
  }
  // Zeroing the handle makes a second call, such as the destructor's after an explicit one, skip
  // navFree. The crowd flag goes with it, since the crowd is reached through the same handle.
  void freeAll() override {
    if (mesh_ > 0) navFree(mesh_);
    mesh_ = 0;
    crowd_ = false;
    polygons_ = 0;
  }
  int polygons() const override { return polygons_; }
  // A mesh alone still reports None; the source becomes Built once makeCrowd() has succeeded.
  NavSystem::MeshSource source() const override {
    return crowd_ ? NavSystem::MeshSource::Built : NavSystem::MeshSource::None;
  }

  bool makeCrowd(int n, float maxRadius) override {
    crowd_ = navMakeCrowd(mesh_, n, maxRadius) != 0;
    return crowd_;
  }
  bool hasCrowd() const override { return crowd_; }

  // Returns 0 when there is no mesh or no polygon within reach, and then out keeps its old value,
  // so test the result before using the point.
  uint64_t nearest(vec3 p, vec3 ext, vec3& out) const override {
    if (mesh_ <= 0) return 0;
    float f[3];
    const double ref = navNearest(mesh_, p.x, p.y, p.z, ext.x, ext.y, ext.z, f);
    if (ref == 0) return 0;
    out = {f[0], f[1], f[2]};
    return static_cast<uint64_t>(ref);
  }
  // The returned index is what the other agent methods take. They pass mesh_ on unchecked, so they
  // need a built mesh and a crowd first.
  int addAgent(vec3 p, const CrowdParams& q) override {
    return navAddAgent(mesh_, p.x, p.y, p.z, q.radius, q.height, q.acceleration, q.speed);
  }
  void removeAgent(int i) override { navRemoveAgent(mesh_, i); }
  void updateAgent(int i, const CrowdParams& q) override {
    navUpdateAgent(mesh_, i, q.radius, q.height, q.acceleration, q.speed);
  }
  bool requestMove(int i, uint64_t polygon, vec3 t) override {
    // A double holds whole numbers exactly up to 2^53, so a reference from nearest() survives the
    // trip there and back.
    return navRequestMove(mesh_, i, static_cast<double>(polygon), t.x, t.y, t.z) != 0;
  }
  void resetMove(int i) override { navResetMove(mesh_, i); }
  void update(float dt) override { navUpdate(mesh_, dt); }
  // The ten floats are position, velocity and target, three each, then the state of the target at
  // f[9].
  bool agent(int i, CrowdAgentState& out) const override {
    float f[10];
    if (!navAgentState(mesh_, i, f)) return false;
    out.position = {f[0], f[1], f[2]};
    out.velocity = {f[3], f[4], f[5]};
    out.target = {f[6], f[7], f[8]};
    out.targetValid = static_cast<int>(f[9]) == kTargetValid;
    return true;
  }

 private:
  int mesh_ = 0;  // the bridge's handle, 0 for none
  bool crowd_ = false;
  // Read once at build time, so polygons() needs no call into JavaScript.
  int polygons_ = 0;
};

}  // namespace

std::unique_ptr<NavCrowd> makeNavCrowd() { return std::make_unique<BridgeCrowd>(); }

}  // namespace iron
