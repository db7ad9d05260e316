// The walkable mesh is a tiled Detour mesh rasterized from the scene's solid boxes, or read from
// the scene's baked-mesh file when that was made from the same boxes; agents are a dtCrowd,
// stepped once per frame by the scaled frame time.
#include "platform/nav.h"

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/content.h"
#include "platform/nav_geometry.h"
#include "platform/physics.h"
#include "platform/render.h"

namespace iron {

namespace {

// What the mesh is built for: a man-sized agent that steps over kerbs but not over crates.
constexpr float kAgentHeight = 2.0f;
constexpr float kAgentClimb = 0.4f;
constexpr float kMaxSlope = 45.0f;
constexpr int kTileCells = 64;
// Past this many cells the cell size grows, so a huge ground builds in a fraction of a second.
constexpr double kMaxCells = 1.0e6;
constexpr int kMaxNodes = 2048;


struct BuildSettings {
  float cs = 0.25f, ch = 0.1f;
  float radius = 0.5f;
  int walkableHeight = 0, walkableClimb = 0, walkableRadius = 0;
};

// One tile of the mesh: rasterize the boxes that reach it, filter, carve by the agent radius,
// and turn the walkable area into Detour polygons. Null when the tile holds nothing walkable.
unsigned char* buildTile(rcContext& ctx, const BuildSettings& s, int tx, int tz, vec3 origin, float yLo, float yHi,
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
    rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), &tris[i * 36], &areas[i * 12], 12, *hf,
                         cfg.walkableClimb);
  }
  if (!any) {
    cleanup();
    return nullptr;
  }
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);

  chf = rcAllocCompactHeightfield();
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
  for (int c : counts)
    if (c < 0 || c > (1 << 22)) return (why = "a tile's counts are out of range", false);
  if (h.offMeshConCount != 0 || h.offMeshBase != h.polyCount || h.detailMeshCount != h.polyCount || h.vertCount > 0xffff)
    return (why = "a tile's counts do not fit together", false);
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
      if (n && !(n & DT_EXT_LINK) && n - 1 >= h.polyCount) return (why = "a polygon names a neighbour the tile lacks", false);
    }
    dtPolyDetail pd;
    std::memcpy(&pd, d + dmAt + sizeof(dtPolyDetail) * i, sizeof pd);
    if (size_t(pd.vertBase) + pd.vertCount > size_t(h.detailVertCount) ||
        size_t(pd.triBase) + pd.triCount > size_t(h.detailTriCount))
      return (why = "a detail mesh reaches past the tile", false);
    for (int t = 0; t < pd.triCount; ++t) {
      const unsigned char* tri = d + dtAt + 4 * (size_t(pd.triBase) + t);
      for (int k = 0; k < 3; ++k)
        if (tri[k] >= p.vertCount + pd.vertCount) return (why = "a detail triangle names a vertex the tile lacks", false);
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    dtBVNode n;
    std::memcpy(&n, d + bvAt + sizeof(dtBVNode) * i, sizeof n);
    if (n.i >= 0 ? n.i >= h.polyCount : (-int64_t(n.i) > h.bvNodeCount - i))
      return (why = "a bounding-volume node points outside the tile", false);
  }
  return true;
}

// The tiles of a baked-mesh file made from input `hash`; false with the reason otherwise.
bool readBake(const std::string& file, uint64_t hash, std::vector<BakedTile>& tiles, std::string& why) {
  size_t at = 0;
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
  if (count > (bodyEnd - at) / 12) return (why = "is damaged (more tiles than bytes)", false);
  tiles.clear();
  tiles.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    int32_t tx = 0, tz = 0;
    uint32_t size = 0;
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

int nextPow2Bits(unsigned v) {
  int bits = 0;
  while ((1u << bits) < v) ++bits;
  return bits;
}

float wrap180(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
}

}  // namespace

struct NavSystem::Impl {
  Engine* engine = nullptr;
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtCrowd* crowd = nullptr;
  int capacity = 0;
  float maxRadius = 0.5f;
  int polygons = 0;
  std::vector<NavAgent*> agents;  // enabled agents on running objects, placed or waiting
  std::vector<NavAgent*> stepping;  // the frame's copy of agents (a step may change the list)
  MeshSource source = MeshSource::None;
  // The bake tool's copy of the tiles built last, and the hash of their input.
  std::vector<BakedTile> kept;
  uint64_t keptHash = 0;
  std::set<std::string> bakesWarned;  // baked-mesh files already reported unusable

  void freeAll() {
    dtFreeCrowd(crowd);
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
    crowd = nullptr;
    query = nullptr;
    mesh = nullptr;
    polygons = 0;
    capacity = 0;
    source = MeshSource::None;
  }
  bool makeCrowd(int n) {
    dtFreeCrowd(crowd);
    crowd = dtAllocCrowd();
    if (!crowd || !crowd->init(n, maxRadius, mesh)) {
      dtFreeCrowd(crowd);
      crowd = nullptr;
      return false;
    }
    dtObstacleAvoidanceParams oa;
    std::memcpy(&oa, crowd->getObstacleAvoidanceParams(0), sizeof oa);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 2;
    crowd->setObstacleAvoidanceParams(0, &oa);
    capacity = n;
    return true;
  }
};

// --- the agent ----------------------------------------------------------------------------------

void NavAgent::describe(Fields<NavAgent>& f) {
  f.num("speed", &NavAgent::speed)
      .num("angularSpeed", &NavAgent::angularSpeed)
      .num("acceleration", &NavAgent::acceleration)
      .num("radius", &NavAgent::radius)
      .num("height", &NavAgent::height)
      .num("stoppingDistance", &NavAgent::stoppingDistance);
}

void NavAgent::setDestination(vec3 t) {
  if (hasDestination_ && t == destination_) return;
  destination_ = t;
  hasDestination_ = true;
  requested_ = false;
  stopped_ = false;
}

void NavAgent::resetPath() {
  hasDestination_ = false;
  requested_ = false;
  stopped_ = false;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd) system_->impl()->crowd->resetMoveTarget(agentIndex);
}

float NavAgent::remainingDistance() const {
  if (!hasDestination_) return 0;
  if (system_ && agentIndex >= 0 && system_->impl()->crowd) {
    const dtCrowdAgent* ag = system_->impl()->crowd->getAgent(agentIndex);
    if (ag && ag->targetState == DT_CROWDAGENT_TARGET_VALID)
      return glm::distance(vec3(ag->npos[0], ag->npos[1], ag->npos[2]),
                           vec3(ag->targetPos[0], ag->targetPos[1], ag->targetPos[2]));
  }
  return glm::distance(transform().position(), destination_);
}

void NavAgent::onEnabled() {
  if (NavSystem* s = navigation(engine())) s->attach(this);
}

void NavAgent::onDisabled() {
  if (system_) system_->detach(this);
  velocity_ = vec3(0);
}

NavAgent::~NavAgent() {
  if (system_) system_->detach(this);
}

// --- the system ---------------------------------------------------------------------------------

NavSystem::NavSystem() : impl_(new Impl) {}

NavSystem::~NavSystem() {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->freeAll();
  delete impl_;
}

int NavSystem::polygonCount() const { return impl_->polygons; }

NavSystem* navigation(Engine& e) { return e.system<NavSystem>(); }

NavSystem::MeshSource NavSystem::meshSource() const { return impl_->source; }

std::string NavSystem::bakePath(const std::string& sceneFile) {
  const size_t dot = sceneFile.rfind('.');
  const size_t slash = sceneFile.rfind('/');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExt ? sceneFile.substr(0, dot) : sceneFile) + ".nav";
}

std::string NavSystem::bakeFile() const {
  if (impl_->kept.empty()) return {};
  return writeBake(impl_->keptHash, impl_->kept);
}

void NavSystem::sceneLoaded(Scene& scene) {
  Impl& m = *impl_;
  m.engine = scene.engine();
  m.freeAll();
  m.kept.clear();
  // Cheap scenes: nothing to build without an agent (active or waiting to be shown).
  float radius = 0;
  bool anyAgent = false;
  int agentCount = 0;
  scene.forEachObject([&](GameObject& o) {
    for (NavAgent* a : o.getAll<NavAgent>()) {
      anyAgent = true;
      ++agentCount;
      radius = std::max(radius, a->radius);
    }
  });
  if (!anyAgent) return;
  m.maxRadius = std::max(radius, 0.1f);

  std::vector<WorldBox> boxes;
  collectBoxes(scene, boxes);
  if (boxes.empty()) return;
  std::vector<float> verts;
  std::vector<int> tris;
  triangulate(boxes, verts, tris);
  rcContext ctx(false);
  std::vector<unsigned char> areas(tris.size() / 3, 0);
  rcMarkWalkableTriangles(&ctx, kMaxSlope, verts.data(), static_cast<int>(verts.size() / 3), tris.data(),
                          static_cast<int>(areas.size()), areas.data());

  vec3 lo(1e30f), hi(-1e30f);
  for (const WorldBox& b : boxes) {
    lo = glm::min(lo, b.lo);
    hi = glm::max(hi, b.hi);
  }
  lo -= vec3(1.0f);
  hi += vec3(1.0f, kAgentHeight + 1.0f, 1.0f);

  BuildSettings s;
  s.radius = m.maxRadius;
  s.cs = std::max(0.1f, m.maxRadius * 0.5f);
  const double area = double(hi.x - lo.x) * double(hi.z - lo.z);
  if (area / (double(s.cs) * s.cs) > kMaxCells) s.cs = static_cast<float>(std::sqrt(area / kMaxCells));
  s.ch = std::max(0.1f, (hi.y - lo.y) / 8000.0f);  // spans hold 13 bits of height
  s.walkableHeight = static_cast<int>(std::ceil(kAgentHeight / s.ch));
  s.walkableClimb = static_cast<int>(std::floor(kAgentClimb / s.ch));
  s.walkableRadius = static_cast<int>(std::ceil(m.maxRadius / s.cs));

  const float tileWorld = kTileCells * s.cs;
  const int tw = std::max(1, static_cast<int>(std::ceil((hi.x - lo.x) / tileWorld)));
  const int th = std::max(1, static_cast<int>(std::ceil((hi.z - lo.z) / tileWorld)));
  const int tileBits = std::min(nextPow2Bits(static_cast<unsigned>(tw * th)), 14);
  dtNavMeshParams np{};
  np.orig[0] = lo.x;
  np.orig[1] = lo.y;
  np.orig[2] = lo.z;
  np.tileWidth = tileWorld;
  np.tileHeight = tileWorld;
  np.maxTiles = 1 << tileBits;
  np.maxPolys = 1 << (22 - tileBits);

  // Everything the build reads: a bake made from the same hash holds the very tiles it would make.
  Hasher input;
  input.value(kBakeFormat);
  input.value(DT_NAVMESH_VERSION);
  for (float f : {kAgentHeight, kAgentClimb, kMaxSlope, s.cs, s.ch, s.radius, tileWorld}) input.value(f);
  for (int i : {kTileCells, kMaxNodes, s.walkableHeight, s.walkableClimb, s.walkableRadius, tw, th, np.maxTiles, np.maxPolys})
    input.value(i);
  input.value(kMaxCells);
  input.bytes(&lo, sizeof lo);
  input.bytes(&hi, sizeof hi);
  input.bytes(verts.data(), verts.size() * sizeof(float));
  input.bytes(tris.data(), tris.size() * sizeof(int));
  input.bytes(areas.data(), areas.size());

  auto setUp = [&] {
    m.mesh = dtAllocNavMesh();
    return m.mesh && !dtStatusFailed(m.mesh->init(&np));
  };
  if (!setUp()) {
    m.freeAll();
    m.engine->warn("the walkable mesh could not be set up");
    return;
  }

  // The scene's bake, when it was made from this very input; otherwise the mesh is built here.
  bool baked = false;
  if (!keepBake) {
    const std::string bake = bakePath(scene.file());
    if (auto bytes = readContentFile(m.engine->config().contentRoot, bake)) {
      std::vector<BakedTile> tiles;
      std::string why;
      if (readBake(*bytes, input.h, tiles, why)) {
        baked = true;
        for (BakedTile& t : tiles) {
          if (t.tx < 0 || t.tx >= tw || t.tz < 0 || t.tz >= th) {
            why = "is damaged (a tile lies outside the mesh)";
            baked = false;
            break;
          }
          unsigned char* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(t.data.size()), DT_ALLOC_PERM));
          if (!data) {
            why = "does not fit in memory";
            baked = false;
            break;
          }
          std::memcpy(data, t.data.data(), t.data.size());
          if (dtStatusFailed(m.mesh->addTile(data, static_cast<int>(t.data.size()), DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(data);
            why = "is damaged (Detour refused a tile)";
            baked = false;
            break;
          }
        }
        if (!baked) {
          dtFreeNavMesh(m.mesh);
          m.mesh = nullptr;
          if (!setUp()) {
            m.freeAll();
            m.engine->warn("the walkable mesh could not be set up");
            return;
          }
        }
      }
      if (!baked && m.bakesWarned.insert(bake).second)
        m.engine->warn(scene.file() + ": the baked walkable mesh " + bake + " " + why +
                       "; the mesh is built at load instead (run nav_bake)");
    }
  }
  if (!baked) {
    for (int tz = 0; tz < th; ++tz)
      for (int tx = 0; tx < tw; ++tx) {
        int size = 0;
        unsigned char* data = buildTile(ctx, s, tx, tz, lo, lo.y, hi.y, boxes, verts, tris, areas, size);
        if (!data) continue;
        if (keepBake) m.kept.push_back({tx, tz, std::vector<unsigned char>(data, data + size)});
        if (dtStatusFailed(m.mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr))) {
          dtFree(data);
          if (keepBake) m.kept.pop_back();
        }
      }
    m.keptHash = input.h;
  }
  const dtNavMesh* cm = m.mesh;
  for (int i = 0; i < cm->getMaxTiles(); ++i)
    if (const dtMeshTile* t = cm->getTile(i); t && t->header) m.polygons += t->header->polyCount;
  if (m.polygons == 0) {
    m.freeAll();
    m.kept.clear();
    return;
  }
  m.query = dtAllocNavMeshQuery();
  if (!m.query || dtStatusFailed(m.query->init(m.mesh, kMaxNodes))) {
    m.freeAll();
    return;
  }
  if (!m.makeCrowd(std::max(32, agentCount * 2))) {
    m.freeAll();
    return;
  }
  m.source = baked ? MeshSource::Baked : MeshSource::Built;
}

void NavSystem::sceneUnloading(Scene&) {
  for (NavAgent* a : impl_->agents) {
    a->system_ = nullptr;
    a->agentIndex = -1;
  }
  impl_->agents.clear();
  impl_->freeAll();
}

namespace {
dtPolyRef findOnMesh(const dtNavMeshQuery* query, vec3 p, vec3 ext, vec3& out) {
  if (!query) return 0;
  static const dtQueryFilter filter;
  dtPolyRef ref = 0;
  float nearest[3];
  const float c[3] = {p.x, p.y, p.z}, e[3] = {ext.x, ext.y, ext.z};
  if (dtStatusFailed(query->findNearestPoly(c, e, &filter, &ref, nearest)) || !ref) return 0;
  out = {nearest[0], nearest[1], nearest[2]};
  return ref;
}
}  // namespace

bool NavSystem::nearestPoint(vec3 p, vec3 ext, vec3& out) const { return findOnMesh(impl_->query, p, ext, out) != 0; }

void NavSystem::attach(NavAgent* a) {
  if (a->system_ == this) return;
  a->system_ = this;
  a->agentIndex = -1;
  a->requested_ = false;
  impl_->agents.push_back(a);
}

void NavSystem::detach(NavAgent* a) {
  removeFromCrowd(a);
  a->system_ = nullptr;
  std::erase(impl_->agents, a);
}

void NavSystem::removeFromCrowd(NavAgent* a) {
  if (a->agentIndex >= 0 && impl_->crowd) impl_->crowd->removeAgent(a->agentIndex);
  a->agentIndex = -1;
  a->requested_ = false;
}

namespace {
dtCrowdAgentParams paramsOf(NavAgent& a) {
  dtCrowdAgentParams p{};
  p.radius = std::max(0.05f, a.radius);
  p.height = std::max(0.1f, a.height);
  p.maxAcceleration = std::max(0.0f, a.acceleration);
  p.maxSpeed = std::max(0.0f, a.speed);
  p.collisionQueryRange = p.radius * 12;
  p.pathOptimizationRange = p.radius * 30;
  p.separationWeight = 2;
  p.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                  DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
  p.obstacleAvoidanceType = 0;
  p.queryFilterType = 0;
  p.userData = &a;
  return p;
}
void rememberParams(NavAgent& a, float& s, float& acc, float& r, float& h) {
  s = a.speed;
  acc = a.acceleration;
  r = a.radius;
  h = a.height;
}
}  // namespace

// Puts the agent on the mesh at the point nearest its object.
bool NavSystem::place(NavAgent* a, vec3 p) {
  Impl& m = *impl_;
  vec3 onMesh;
  const float reach = std::max(2.0f, a->radius * 4);
  if (!nearestPoint(p, {reach, 4.0f, reach}, onMesh)) return false;
  const dtCrowdAgentParams params = paramsOf(*a);
  const float pos[3] = {onMesh.x, onMesh.y, onMesh.z};
  int idx = m.crowd->addAgent(pos, &params);
  if (idx < 0 && growCrowd()) idx = m.crowd->addAgent(pos, &params);
  if (idx < 0) return false;
  a->agentIndex = idx;
  a->baseOffset_ = p.y - onMesh.y;
  a->lastWritten_ = p;
  a->requested_ = false;
  rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
  return true;
}

// A full crowd is rebuilt twice as large with every placed agent where it stands.
bool NavSystem::growCrowd() {
  Impl& m = *impl_;
  std::vector<std::pair<NavAgent*, vec3>> placed;
  for (NavAgent* a : m.agents)
    if (a->agentIndex >= 0) {
      const dtCrowdAgent* ag = m.crowd->getAgent(a->agentIndex);
      placed.push_back({a, {ag->npos[0], ag->npos[1], ag->npos[2]}});
    }
  if (!m.makeCrowd(m.capacity * 2)) return false;
  for (auto& [a, p] : placed) {
    const dtCrowdAgentParams params = paramsOf(*a);
    const float pos[3] = {p.x, p.y, p.z};
    a->agentIndex = m.crowd->addAgent(pos, &params);
    a->requested_ = false;
  }
  return true;
}

void NavSystem::afterUpdate() {
  Impl& m = *impl_;
  if (!m.crowd || m.agents.empty()) return;
  const float dt = m.engine->time.deltaTime;

  m.stepping.assign(m.agents.begin(), m.agents.end());  // kept between frames: no allocation
  for (NavAgent* a : m.stepping) {
    const vec3 p = a->transform().position();
    if (a->agentIndex >= 0 && glm::distance(p, a->lastWritten_) > 1e-3f) removeFromCrowd(a);  // moved by the game
    if (a->agentIndex < 0 && !place(a, p)) {
      if (!a->faultShown_) {
        a->faultShown_ = true;
        m.engine->contentFault(a->scene().file() + ": " + a->gameObject->path() +
                                   ": NavAgent: the object is not on the walkable mesh; it does not move",
                               "nav-off-mesh:" + a->gameObject->path());
      }
      continue;
    }
    if (a->speed != a->paramSpeed_ || a->acceleration != a->paramAccel_ || a->radius != a->paramRadius_ ||
        a->height != a->paramHeight_) {
      const dtCrowdAgentParams params = paramsOf(*a);
      m.crowd->updateAgentParameters(a->agentIndex, &params);
      rememberParams(*a, a->paramSpeed_, a->paramAccel_, a->paramRadius_, a->paramHeight_);
    }
    if (a->hasDestination_ && !a->requested_) {
      // A destination off the mesh (a hero in the air, inside a crate) means the nearest point on it.
      vec3 target;
      const float reach = std::max(5.0f, a->radius * 4);
      const dtPolyRef ref = findOnMesh(m.query, a->destination_, {reach, 50.0f, reach}, target);
      const float pos[3] = {target.x, target.y, target.z};
      if (ref && m.crowd->requestMoveTarget(a->agentIndex, ref, pos)) {
        a->requested_ = true;
        a->requestedAt_ = target;
      }
    }
    if (a->requested_ && !a->stopped_ && a->stoppingDistance > 0) {
      const dtCrowdAgent* ag = m.crowd->getAgent(a->agentIndex);
      if (glm::distance(vec3(ag->npos[0], ag->npos[1], ag->npos[2]), a->requestedAt_) <= a->stoppingDistance) {
        m.crowd->resetMoveTarget(a->agentIndex);
        a->stopped_ = true;
      }
    }
  }

  // Time scale 0: the agents stand where they are.
  if (dt <= 0) {
    for (NavAgent* a : m.agents) a->velocity_ = vec3(0);
    return;
  }
  m.crowd->update(dt, nullptr);

  for (NavAgent* a : m.agents) {
    if (a->agentIndex < 0) continue;
    const dtCrowdAgent* ag = m.crowd->getAgent(a->agentIndex);
    Transform& t = a->transform();
    t.setPosition({ag->npos[0], ag->npos[1] + a->baseOffset_, ag->npos[2]});
    a->lastWritten_ = t.position();
    a->velocity_ = {ag->vel[0], ag->vel[1], ag->vel[2]};
    // Turn about the world up toward the direction of motion, at most angularSpeed this frame.
    const vec2 flat(a->velocity_.x, a->velocity_.z);
    if (glm::length(flat) < 1e-3f) continue;
    const vec3 fwd = t.forward();
    const float have = std::atan2(fwd.x, fwd.z) * kRad2Deg;
    const float want = std::atan2(flat.x, flat.y) * kRad2Deg;
    const float maxStep = std::max(0.0f, a->angularSpeed) * dt;
    const float turn = std::clamp(wrap180(want - have), -maxStep, maxStep);
    if (turn != 0) t.setRotation(glm::angleAxis(turn * kDeg2Rad, kUp) * t.rotation());
  }
}

void registerNavTypes(TypeRegistry& r) { r.add<NavAgent>("NavAgent"); }

}  // namespace iron
