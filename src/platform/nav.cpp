// The native build's crowd backend: the walkable mesh is a tiled Detour mesh rasterized from the
// scene's solid boxes, or read from the scene's baked-mesh file when that was made from the same
// boxes; agents are a dtCrowd, stepped once per frame by the scaled frame time (nav_agents.cpp).

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "iron/content.h"
#include "platform/nav_crowd.h"
#include "iron/scene.h"

namespace iron {

namespace {

// One tile of the mesh: rasterize the boxes that reach it, filter, carve by the agent radius,
// and turn the walkable area into Detour polygons. Null when the tile holds nothing walkable.
unsigned char* buildTile(rcContext& ctx, const MeshPlan& s, int tx, int tz, vec3 origin, float yLo, float yHi,
                         const std::vector<WorldBox>& boxes, const std::vector<float>& verts,
                         const std::vector<int>& tris, const std::vector<unsigned char>& areas, int& dataSize) {
  rcConfig cfg{};
  cfg.cs = s.cs;
  cfg.ch = s.ch;
  cfg.walkableSlopeAngle = kMaxSlope;
  cfg.walkableHeight = s.walkableHeight;
  cfg.walkableClimb = s.walkableClimb;
  cfg.walkableRadius = s.walkableRadius;
  cfg.maxEdgeLen = static_cast<int>(12.0f / s.cs);
  cfg.maxSimplificationError = 1.3f;
  cfg.minRegionArea = 8 * 8;
  cfg.mergeRegionArea = 20 * 20;
  cfg.maxVertsPerPoly = 6;
  cfg.tileSize = kTileCells;
  // The tile is rasterized with a margin of neighbouring ground, so the erosion and the regions at
  // its edge see what lies beyond it and adjacent tiles meet. A walkable radius of 2 cells gives a
  // margin of 5, thus a grid 10 cells wider each way than the tile.
  cfg.borderSize = cfg.walkableRadius + 3;
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.tileSize + cfg.borderSize * 2;
  cfg.detailSampleDist = s.cs * 6;
  cfg.detailSampleMaxError = s.ch;
  const float tileWorld = kTileCells * s.cs;
  cfg.bmin[0] = origin.x + tx * tileWorld - cfg.borderSize * s.cs;
  cfg.bmin[1] = yLo;
  cfg.bmin[2] = origin.z + tz * tileWorld - cfg.borderSize * s.cs;
  cfg.bmax[0] = origin.x + (tx + 1) * tileWorld + cfg.borderSize * s.cs;
  cfg.bmax[1] = yHi;
  cfg.bmax[2] = origin.z + (tz + 1) * tileWorld + cfg.borderSize * s.cs;

  rcHeightfield* hf = rcAllocHeightfield();
  rcCompactHeightfield* chf = nullptr;
  rcContourSet* cset = nullptr;
  rcPolyMesh* pmesh = nullptr;
  rcPolyMeshDetail* dmesh = nullptr;
  unsigned char* data = nullptr;
  // Each exit after this point runs it, with whatever has been allocated so far: the Recast free
  // functions accept null. data is left out, as it is the result the caller takes over.
  auto cleanup = [&] {
    rcFreeHeightField(hf);
    rcFreeCompactHeightfield(chf);
    rcFreeContourSet(cset);
    rcFreePolyMesh(pmesh);
    rcFreePolyMeshDetail(dmesh);
  };
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    cleanup();
    return nullptr;
  }
  bool any = false;
  for (size_t i = 0; i < boxes.size(); ++i) {
    const WorldBox& b = boxes[i];
    if (b.hi.x < cfg.bmin[0] || b.lo.x > cfg.bmax[0] || b.hi.z < cfg.bmin[2] || b.lo.z > cfg.bmax[2]) continue;
    any = true;
    // Box i owns twelve consecutive triangles, so tris must hold 36 indices and areas 12 entries
    // per box, in the order of boxes: box 2 starts at index 72 and area 24.
    rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), &tris[i * 36], &areas[i * 12], 12, *hf,
                         cfg.walkableClimb);
  }
  if (!any) {
    cleanup();
    return nullptr;
  }
  // The order counts: this first filter makes low steps above walkable ground walkable, and the
  // next two take away ledges and places without headroom. Run last, it could bring back spans
  // they had removed.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  chf = rcAllocCompactHeightfield();
  // Each call reads what the one before it left in chf, and the || chain stops at the first
  // failure. Eroding by the agent radius lets the agent be treated as a point later: a centre on
  // the mesh keeps its body off the walls.
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf) ||
      !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf) ||
      !rcBuildLayerRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea)) {
    cleanup();
    return nullptr;
  }
  cset = rcAllocContourSet();
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset) || cset->nconts == 0) {
    cleanup();
    return nullptr;
  }
  pmesh = rcAllocPolyMesh();
  dmesh = rcAllocPolyMeshDetail();
  // Vertex indices are 16 bits wide in Recast and Detour, with 0xffff reserved as the empty mark,
  // hence the limit on nverts. The detail mesh adds sampled heights to the polygons, so it needs
  // both pmesh and chf.
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh) || pmesh->npolys == 0 ||
      pmesh->nverts >= 0xffff || !dmesh ||
      !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
    cleanup();
    return nullptr;
  }
  // The default query filter skips polygons without flags: every walkable polygon gets flag 1.
  for (int i = 0; i < pmesh->npolys; ++i) {
    pmesh->flags[i] = 1;
    pmesh->areas[i] = 0;
  }
  dtNavMeshCreateParams p{};
  p.verts = pmesh->verts;
  p.vertCount = pmesh->nverts;
  p.polys = pmesh->polys;
  p.polyAreas = pmesh->areas;
  p.polyFlags = pmesh->flags;
  p.polyCount = pmesh->npolys;
  p.nvp = pmesh->nvp;
  p.detailMeshes = dmesh->meshes;
  p.detailVerts = dmesh->verts;
  p.detailVertsCount = dmesh->nverts;
  p.detailTris = dmesh->tris;
  p.detailTriCount = dmesh->ntris;
  p.walkableHeight = kAgentHeight;
  p.walkableRadius = s.radius;
  p.walkableClimb = kAgentClimb;
  p.tileX = tx;
  p.tileY = tz;
  p.tileLayer = 0;
  // rcBuildContours has taken the margin off the bounds that pmesh carries, so these are the
  // tile's own edges and line up with the grid of the mesh.
  rcVcopy(p.bmin, pmesh->bmin);
  rcVcopy(p.bmax, pmesh->bmax);
  p.cs = cfg.cs;
  p.ch = cfg.ch;
  p.buildBvTree = true;
  if (!dtCreateNavMeshData(&p, &data, &dataSize)) data = nullptr;
  cleanup();
  return data;
}

// --- the baked mesh -------------------------------------------------------------------------------
// A scene's baked-mesh file holds the Detour tiles that the build below makes from the scene's
// boxes, with a hash of everything the build reads (triangles, areas, settings, the format), so a
// bake is used only for the very input it was made from. Little-endian:
//   "IRNAVBK1", u64 input hash, u32 tile count,
//   per tile: i32 tile x, i32 tile z, u32 byte count, the tile's bytes as dtCreateNavMeshData made them,
//   u64 checksum of all the bytes before it.

// Bump when the build changes in a way the hashed input does not show (buildTile's settings).
constexpr uint64_t kBakeFormat = 1;
constexpr char kBakeMagic[8] = {'I', 'R', 'N', 'A', 'V', 'B', 'K', '1'};
// A sanity bound on one tile's bytes (the game's largest tile is a few tens of kilobytes).
constexpr uint32_t kMaxTileBytes = 64u << 20;

// A fast 64-bit hash of bytes, eight at a time (not for security: for staleness and damage).
struct Hasher {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  void bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    while (n >= 8) {
      uint64_t w;
      std::memcpy(&w, b, 8);
      word(w);
      b += 8;
      n -= 8;
    }
    // At most 7 bytes remain, so length and bytes fit in one word: "ab" gives 0x626102, the count
    // 2 lowest, then 0x61 and 0x62. A word is added even for an empty tail.
    uint64_t tail = n;  // the length of the tail, so "ab" and "ab\0" differ
    for (size_t i = 0; i < n; ++i) tail |= uint64_t(b[i]) << (8 * (i + 1));
    word(tail);
  }
  void word(uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  template <class T>
  void value(const T& v) {
    bytes(&v, sizeof v);
  }
};

struct BakedTile {
  int tx = 0, tz = 0;
  std::vector<unsigned char> data;
};

// Reads a value at `at`, false past the end.
template <class T>
bool readAt(const std::string& s, size_t& at, T& out) {
  // The size is tested first because the subtraction would wrap on a shorter string, and at +
  // sizeof(T) is avoided because it could overflow. On failure at and out stay as they were.
  if (s.size() < sizeof(T) || at > s.size() - sizeof(T)) return false;
  std::memcpy(&out, s.data() + at, sizeof(T));
  at += sizeof(T);
  return true;
}

// A tile's bytes hold what their header says, and every index in them points inside the tile,
// so Detour never reads past them (a damaged tile that passes the checksum is still refused).
bool tileSound(const unsigned char* d, uint32_t size, int tx, int tz, std::string& why) {
  if (size < sizeof(dtMeshHeader)) return (why = "a tile is shorter than its header", false);
  dtMeshHeader h;
  std::memcpy(&h, d, sizeof h);
  if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return (why = "a tile is not Detour data of this version", false);
  if (h.x != tx || h.y != tz || h.layer != 0) return (why = "a tile is not where the file puts it", false);
  const int counts[] = {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                        h.detailTriCount, h.bvNodeCount, h.offMeshConCount};
  // With at most 1 << 22 (4,194,304) of each, the size products below cannot overflow.
  for (int c : counts)
    if (c < 0 || c > (1 << 22)) return (why = "a tile's counts are out of range", false);
  // These follow from how buildTile fills the tile: no off-mesh connections, one detail mesh per
  // polygon, and vertices that 16-bit indices can name.
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount || h.detailMeshCount != h.polyCount || h.vertCount > 0xffff)
    return (why = "a tile's counts do not fit together", false);
  // Rounds up to a multiple of four, as Detour pads each section: 13 becomes 16, 16 stays. The
  // offsets below follow Detour's section order, so end must equal the size exactly.
  auto al = [](size_t n) { return (n + 3) & ~size_t(3); };
  const size_t headerSize = al(sizeof(dtMeshHeader));
  const size_t vertsAt = headerSize, polysAt = vertsAt + al(sizeof(float) * 3 * h.vertCount);
  const size_t linksAt = polysAt + al(sizeof(dtPoly) * h.polyCount);
  const size_t dmAt = linksAt + al(sizeof(dtLink) * h.maxLinkCount);
  const size_t dvAt = dmAt + al(sizeof(dtPolyDetail) * h.detailMeshCount);
  const size_t dtAt = dvAt + al(sizeof(float) * 3 * h.detailVertCount);
  const size_t bvAt = dtAt + al(4 * size_t(h.detailTriCount));
  const size_t end = bvAt + al(sizeof(dtBVNode) * h.bvNodeCount);
  if (end != size) return (why = "a tile's size does not match its header", false);
  for (int i = 0; i < h.polyCount; ++i) {
    dtPoly p;
    std::memcpy(&p, d + polysAt + sizeof(dtPoly) * i, sizeof p);
    if (p.vertCount < 3 || p.vertCount > DT_VERTS_PER_POLYGON || p.getType() != DT_POLYTYPE_GROUND)
      return (why = "a polygon is malformed", false);
    for (int k = 0; k < p.vertCount; ++k) {
      if (p.verts[k] >= h.vertCount) return (why = "a polygon names a vertex the tile lacks", false);
      const unsigned short n = p.neis[k];
      // 0 is an edge without neighbour, the DT_EXT_LINK bit marks an edge on the tile's border,
      // and other values are a polygon index plus one: 5 names polygon 4.
      if (n && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount) return (why = "a polygon names a neighbour the tile lacks", false);
    }
    dtPolyDetail pd;
    std::memcpy(&pd, d + dmAt + sizeof(dtPolyDetail) * i, sizeof pd);
    if (size_t(pd.vertBase) + pd.vertCount > size_t(h.detailVertCount) ||
        size_t(pd.triBase) + pd.triCount > size_t(h.detailTriCount))
      return (why = "a detail mesh reaches past the tile", false);
    for (int t = 0; t < pd.triCount; ++t) {
      // Four bytes per triangle: three vertex indices and edge flags. Indices below p.vertCount
      // mean the polygon's own corners, the rest its detail vertices: with 5 corners and 3 detail
      // vertices, 0 to 7 are valid.
      const unsigned char* tri = d + dtAt + 4 * (size_t(pd.triBase) + t);
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= p.vertCount + pd.vertCount) return (why = "a detail triangle names a vertex the tile lacks", false);
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, d + bvAt + sizeof(dtBVNode) * i, sizeof n);
    // A leaf holds a polygon index; a negative value is how many nodes to skip when the box
    // misses. A skip may land just past the last node, which ends the walk: at node 2 of 5, -3
    // passes and -4 fails. The int64_t keeps the negation from overflowing.
    if (n.i >= 0 ? n.i >= h.polyCount : (-int64_t(n.i) > h.bvNodeCount - i))
      return (why = "a bounding-volume node points outside the tile", false);
  }
  return true;
}

// The tiles of a baked-mesh file made from input `hash`; false with the reason otherwise.
bool readBake(const std::string& file, uint64_t hash, std::vector<BakedTile>& tiles, std::string& why) {
  size_t at = 0;
  // The smallest file is 28 bytes (magic, hash, count, checksum), which also makes the size() - 8
  // below valid. Each reason starts with a verb because build() puts it after the file's name.
  if (file.size() < sizeof kBakeMagic + 8 + 4 + 8 || std::memcmp(file.data(), kBakeMagic, sizeof kBakeMagic) != 0)
    return (why = "is not a baked walkable mesh", false);
  at = sizeof kBakeMagic;
  Hasher sum;
  sum.bytes(file.data(), file.size() - 8);
  uint64_t stored = 0, storedSum = 0;
  size_t sumAt = file.size() - 8;
  readAt(file, sumAt, storedSum);
  if (sum.h != storedSum) return (why = "is damaged (its checksum does not match)", false);
  readAt(file, at, stored);
  if (stored != hash) return (why = "is out of date (the scene's geometry or the mesh settings changed)", false);
  uint32_t count = 0;
  readAt(file, at, count);
  const size_t bodyEnd = file.size() - 8;
  // A tile takes at least 12 bytes for its two coordinates and size, so this caps the count before
  // memory is reserved for it.
  if (count > (bodyEnd - at) / 12) return (why = "is damaged (more tiles than bytes)", false);
  tiles.clear();
  tiles.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t tx = 0, tz = 0;
    uint32_t size = 0;
    // readAt checks against the whole file, so at can run into the checksum; std::min then keeps
    // the unsigned subtraction at zero instead of wrapping.
    if (!readAt(file, at, tx) || !readAt(file, at, tz) || !readAt(file, at, size) || size > kMaxTileBytes ||
        size > bodyEnd - std::min(at, bodyEnd))
      return (why = "is damaged (a tile is cut short)", false);
    const unsigned char* d = reinterpret_cast<const unsigned char*>(file.data()) + at;
    if (!tileSound(d, size, tx, tz, why)) return (why = "is damaged (" + why + ")", false);
    tiles.push_back({tx, tz, std::vector<unsigned char>(d, d + size)});
    at += size;
  }
  if (at != bodyEnd) return (why = "is damaged (bytes after the last tile)", false);
  return true;
}

// Writes the layout readBake expects, in the same order and with casts that fix each width. The
// checksum covers what is in out so far, so it must come last.
std::string writeBake(uint64_t hash, const std::vector<BakedTile>& tiles) {
  std::string out(kBakeMagic, sizeof kBakeMagic);
  auto put = [&](const auto& v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(hash);
  put(static_cast<uint32_t>(tiles.size()));
  for (const BakedTile& t : tiles) {
    put(static_cast<int32_t>(t.tx));
    put(static_cast<int32_t>(t.tz));
    put(static_cast<uint32_t>(t.data.size()));
    out.append(reinterpret_cast<const char*>(t.data.data()), t.data.size());
  }
  Hasher sum;
  sum.bytes(out.data(), out.size());
  put(sum.h);
  return out;
}

// The Detour mesh, its query and the crowd.
class DetourCrowd final : public NavCrowd {
 public:
  ~DetourCrowd() override { freeAll(); }

  bool build(Scene& scene, const std::vector<WorldBox>& boxes, const std::vector<float>& verts,
             const std::vector<int>& tris, const MeshPlan& s, bool keepBake) override;

  void freeAll() override {
    // The crowd and the query point into the mesh, so they go before it. Clearing the pointers
    // makes a second call harmless, and polygons_ must return to 0 because build() adds to it.
    // kept_ survives; sceneStarts() clears it.
    dtFreeCrowd(crowd_);
    dtFreeNavMeshQuery(query_);
    dtFreeNavMesh(mesh_);
    crowd_ = nullptr;
    query_ = nullptr;
    mesh_ = nullptr;
    polygons_ = 0;
    source_ = NavSystem::MeshSource::None;
  }
  void sceneStarts() override {
    freeAll();
    kept_.clear();
  }
  int polygons() const override { return polygons_; }
  NavSystem::MeshSource source() const override { return source_; }
  std::string bakeFile() const override { return kept_.empty() ? std::string() : writeBake(keptHash_, kept_); }

  bool makeCrowd(int n, float maxRadius) override {
    // A new crowd replaces the old one, so earlier agent indices no longer count. On failure
    // crowd_ is null, which the agent methods take as having no crowd.
    dtFreeCrowd(crowd_);
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(n, maxRadius, mesh_)) {
      dtFreeCrowd(crowd_);
      crowd_ = nullptr;
      return false;
    }
    dtObstacleAvoidanceParams oa;
    std::memcpy(&oa, crowd_->getObstacleAvoidanceParams(0), sizeof oa);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 2;
    crowd_->setObstacleAvoidanceParams(0, &oa);
    return true;
  }
  bool hasCrowd() const override { return crowd_ != nullptr; }

  uint64_t nearest(vec3 p, vec3 ext, vec3& out) const override {
    if (!query_) return 0;
    static const dtQueryFilter filter;
    dtPolyRef ref = 0;
    float nearest[3];
    const float c[3] = {p.x, p.y, p.z}, e[3] = {ext.x, ext.y, ext.z};
    // The search can succeed without finding a polygon inside the box, leaving ref 0, so both are
    // tested. Then 0 is returned and out is untouched.
    if (dtStatusFailed(query_->findNearestPoly(c, e, &filter, &ref, nearest)) || !ref) return 0;
    out = {nearest[0], nearest[1], nearest[2]};
    return ref;
  }
  int addAgent(vec3 p, const CrowdParams& params) override {
    if (!crowd_) return -1;
    const dtCrowdAgentParams q = detourParams(params);
    const float pos[3] = {p.x, p.y, p.z};
    return crowd_->addAgent(pos, &q);
  }
  void removeAgent(int i) override {
    if (crowd_) crowd_->removeAgent(i);
  }
  void updateAgent(int i, const CrowdParams& params) override {
    const dtCrowdAgentParams q = detourParams(params);
    if (crowd_) crowd_->updateAgentParameters(i, &q);
  }
  bool requestMove(int i, uint64_t polygon, vec3 t) override {
    const float pos[3] = {t.x, t.y, t.z};
    return crowd_ && crowd_->requestMoveTarget(i, static_cast<dtPolyRef>(polygon), pos);
  }
  void resetMove(int i) override {
    if (crowd_) crowd_->resetMoveTarget(i);
  }
  void update(float dt) override {
    if (crowd_) crowd_->update(dt, nullptr);
  }
  bool agent(int i, CrowdAgentState& out) const override {
    const dtCrowdAgent* ag = crowd_ ? crowd_->getAgent(i) : nullptr;
    if (!ag) return false;
    out.position = {ag->npos[0], ag->npos[1], ag->npos[2]};
    out.velocity = {ag->vel[0], ag->vel[1], ag->vel[2]};
    out.target = {ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]};
    // requestMove() only files the request; the path is worked out during later update() calls,
    // and until then this is false.
    out.targetValid = ag->targetState == DT_CROWDAGENT_TARGET_VALID;
    return true;
  }

 private:
  static dtCrowdAgentParams detourParams(const CrowdParams& c) {
    dtCrowdAgentParams p{};
    p.radius = c.radius;
    p.height = c.height;
    p.maxAcceleration = c.acceleration;
    p.maxSpeed = c.speed;
    // Ranges grow with the agent: a radius of 0.5 looks 6 units around for neighbours and walls
    // and up to 15 along its path for shortcuts.
    p.collisionQueryRange = p.radius * 12;
    p.pathOptimizationRange = p.radius * 30;
    p.separationWeight = 2;
    p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                    DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
    return p;
  }

  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  dtCrowd* crowd_ = nullptr;
  int polygons_ = 0;
  NavSystem::MeshSource source_ = NavSystem::MeshSource::None;
  // The bake tool's copy of the tiles built last, and the hash of their input.
  std::vector<BakedTile> kept_;
  uint64_t keptHash_ = 0;
  std::set<std::string> bakesWarned_;  // baked-mesh files already reported unusable
};

// Expects an object emptied by freeAll(): mesh_ is overwritten and polygons_ added to. Takes the
// tiles from the scene's bake if it fits the input, else builds them, then makes the query;
// makeCrowd() comes after. False leaves no mesh.
bool DetourCrowd::build(Scene& scene, const std::vector<WorldBox>& boxes, const std::vector<float>& verts,
                        const std::vector<int>& tris, const MeshPlan& s, bool keepBake) {
  Engine& engine = *scene.engine();
  rcContext ctx(false);
  std::vector<unsigned char> areas(tris.size() / 3, 0);
  rcMarkWalkableTriangles(&ctx, kMaxSlope, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                          static_cast<int>(areas.size()), areas.data());

  dtNavMeshParams np{};
  np.orig[0] = s.lo.x;
  np.orig[1] = s.lo.y;
  np.orig[2] = s.lo.z;
  np.tileWidth = s.tileWorld;
  np.tileHeight = s.tileWorld;
  np.maxTiles = 1 << s.tileBits;
  // Tile and polygon numbers share 22 bits, which in a 32-bit Detour reference leaves the 10 salt
  // bits that init() demands. A tileBits of 7 gives 128 tiles of up to 32768 polygons.
  np.maxPolys = 1 << (22 - s.tileBits);

  // Everything the build reads: a bake made from the same hash holds the very tiles it would make.
  Hasher input;
  input.value(kBakeFormat);
  input.value(DT_NAVMESH_VERSION);
  for (float f : {kAgentHeight, kAgentClimb, kMaxSlope, s.cs, s.ch, s.radius, s.tileWorld}) input.value(f);
  for (int i : {kTileCells, kMaxNodes, s.walkableHeight, s.walkableClimb, s.walkableRadius, s.tw, s.th, np.maxTiles,
                np.maxPolys})
    input.value(i);
  input.value(kMaxCells);
  input.bytes(&s.lo, sizeof s.lo);
  input.bytes(&s.hi, sizeof s.hi);
  input.bytes(verts.data(), verts.size() * sizeof(float));
  input.bytes(tris.data(), tris.size() * sizeof(int));
  input.bytes(areas.data(), areas.size());

  auto setUp = [&] {
    mesh_ = dtAllocNavMesh();
    return mesh_ && !dtStatusFailed(mesh_->init(&np));
  };
  if (!setUp()) {
    freeAll();
    engine.warn("the walkable mesh could not be set up");
    return false;
  }

  // The scene's bake, when it was made from this very input; otherwise the mesh is built here.
  bool baked = false;
  // With keepBake the tiles are wanted fresh for bakeFile(), so an existing bake is not read. A
  // bake file that is absent leads to a build without a warning.
  if (!keepBake) {
    const std::string bake = NavSystem::bakePath(scene.file());
    if (auto bytes = readContentFile(engine.config().contentRoot, bake, ContentKind::WalkableMesh)) {
      std::vector<BakedTile> tiles;
      std::string why;
      if (readBake(*bytes, input.h, tiles, why)) {
        baked = true;
        for (BakedTile& t : tiles) {
          if (t.tx < 0 || t.tx >= s.tw || t.tz < 0 || t.tz >= s.th) {
            why = "is damaged (a tile lies outside the mesh)";
            baked = false;
            break;
          }
          // DT_TILE_FREE_DATA makes the mesh release this with dtFree, so it has to come from
          // dtAlloc. If addTile fails, ownership stays here.
          unsigned char* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.data.size()), DT_ALLOC_PERM));
          if (!data) {
            why = "does not fit in memory";
            baked = false;
            break;
          }
          std::memcpy(data, t.data.data(), t.data.size());
          if (dtStatusFailed(mesh_->addTile(data, static_cast<int>(t.data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            why = "is damaged (Detour refused a tile)";
            baked = false;
            break;
          }
        }
        if (!baked) {
          // Tiles added before the bad one are dropped with the mesh, so built tiles never mix
          // with baked ones.
          dtFreeNavMesh(mesh_);
          mesh_ = nullptr;
          if (!setUp()) {
            freeAll();
            engine.warn("the walkable mesh could not be set up");
            return false;
          }
        }
      }
      // insert() reports a path as new just once, so reloading the scene does not repeat the
      // warning.
      if (!baked && bakesWarned_.insert(bake).second)
        engine.warn(scene.file() + ": the baked walkable mesh " + bake + " " + why +
                    "; the mesh is built at load instead (run nav_bake)");
    }
  }
  if (!baked) {
    for (int tz = 0; tz < s.th; ++tz)
      for (int tx = 0; tx < s.tw; ++tx) {
        int size = 0;
        unsigned char* data = buildTile(ctx, s, tx, tz, s.lo, s.lo.y, s.hi.y, boxes, verts, tris, areas, size);
        if (!data) continue;
        // Copied before addTile, which writes links into the buffer and takes it over; the bake
        // needs the bytes as buildTile made them. A refused tile is taken out again below.
        if (keepBake) kept_.push_back({tx, tz, std::vector<unsigned char>(data, data + size)});
        if (dtStatusFailed(mesh_->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
          dtFree(data);
          if (keepBake) kept_.pop_back();
        }
      }
    keptHash_ = input.h;
  }
  // Through a const pointer, because the getTile(int) open to callers is the const one. Unused
  // slots have no header.
  const dtNavMesh* cm = mesh_;
  for (int i = 0; i < cm->getMaxTiles(); ++i)
    if (const dtMeshTile* t = cm->getTile(i); t && t->header) polygons_ += t->header->polyCount;
  // An empty mesh counts as failure, without a warning, and leaves nothing for bakeFile() to
  // write.
  if (polygons_ == 0) {
    freeAll();
    kept_.clear();
    return false;
  }
  query_ = dtAllocNavMeshQuery();
  if (!query_ || dtStatusFailed(query_->init(mesh_, kMaxNodes))) {
    freeAll();
    return false;
  }
  source_ = baked ? NavSystem::MeshSource::Baked : NavSystem::MeshSource::Built;
  return true;
}

}  // namespace

// The object starts empty: nearest() gives 0 until build() succeeds, and addAgent() gives -1 until
// makeCrowd() does.
std::unique_ptr<NavCrowd> makeNavCrowd() { return std::make_unique<DetourCrowd>(); }

}  // namespace iron
