// The navigation bridge: the game's walkable mesh and crowd on the WebAssembly build of
// Recast/Detour from npm (@recast-navigation/core), which the web build reaches in place of the
// native library. src/platform/web/nav_web.cpp calls it through globalThis.IronNav; the steps of
// the build are those of src/platform/nav.cpp, tile by tile.

let R = null;  // the Recast module, once loaded

// Loads Recast/Detour and installs globalThis.IronNav. `coreUrl` names the package's module
// where no import map does (node).
export async function installNavBridge(coreUrl) {
  R = await import(coreUrl || '@recast-navigation/core');
  await R.init();
  globalThis.IronNav = bridge;
}

const worlds = new Map();  // handle -> { mesh, query, crowd }
let nextHandle = 1;

function freeWorld(w) {
  if (w.crowd) w.crowd.destroy();
  if (w.query) w.query.destroy();
  if (w.mesh) w.mesh.destroy();
  w.crowd = w.query = w.mesh = null;
}

// One tile: rasterize the boxes that reach it, filter, carve by the agent radius and turn the
// walkable area into Detour polygons. Null when the tile holds nothing walkable.
function buildTile(ctx, s, tx, tz, verts, tris, areas, boxLo, boxHi) {
  const border = s.walkableRadius + 3;
  const tileWorld = s.tileCells * s.cs;
  const cfg = R.createRcConfig({
    cs: s.cs, ch: s.ch, walkableSlopeAngle: s.maxSlope, walkableHeight: s.walkableHeight,
    walkableClimb: s.walkableClimb, walkableRadius: s.walkableRadius, maxEdgeLen: Math.trunc(12 / s.cs),
    maxSimplificationError: 1.3, minRegionArea: 8 * 8, mergeRegionArea: 20 * 20, maxVertsPerPoly: 6,
    tileSize: s.tileCells, borderSize: border, detailSampleDist: s.cs * 6, detailSampleMaxError: s.ch,
  });
  const width = s.tileCells + border * 2;
  const bmin = [s.lo[0] + tx * tileWorld - border * s.cs, s.lo[1], s.lo[2] + tz * tileWorld - border * s.cs];
  const bmax = [s.lo[0] + (tx + 1) * tileWorld + border * s.cs, s.hi[1], s.lo[2] + (tz + 1) * tileWorld + border * s.cs];

  // The triangles of the boxes that reach the tile.
  const picked = [];
  const nboxes = boxLo.length / 3;
  for (let i = 0; i < nboxes; ++i) {
    if (boxHi[i * 3] < bmin[0] || boxLo[i * 3] > bmax[0] || boxHi[i * 3 + 2] < bmin[2] || boxLo[i * 3 + 2] > bmax[2]) continue;
    picked.push(i);
  }
  if (picked.length === 0) return null;
  const tileTris = new Int32Array(picked.length * 36);
  const tileAreas = new Uint8Array(picked.length * 12);
  picked.forEach((b, k) => {
    tileTris.set(tris.subarray(b * 36, b * 36 + 36), k * 36);
    tileAreas.set(areas.subarray(b * 12, b * 12 + 12), k * 12);
  });

  const keep = [];
  const done = (value) => { for (const f of keep) f(); return value; };
  const hf = R.allocHeightfield();
  keep.push(() => R.freeHeightfield(hf));
  if (!R.createHeightfield(ctx, hf, width, width, bmin, bmax, s.cs, s.ch)) return done(null);
  const vArr = new R.VerticesArray(); vArr.copy(verts); keep.push(() => vArr.destroy());
  const tArr = new R.TrianglesArray(); tArr.copy(tileTris); keep.push(() => tArr.destroy());
  const aArr = new R.TriangleAreasArray(); aArr.copy(tileAreas); keep.push(() => aArr.destroy());
  if (!R.rasterizeTriangles(ctx, vArr, verts.length / 3, tArr, aArr, tileTris.length / 3, hf, s.walkableClimb)) return done(null);
  R.filterLowHangingWalkableObstacles(ctx, s.walkableClimb, hf);
  R.filterLedgeSpans(ctx, s.walkableHeight, s.walkableClimb, hf);
  R.filterWalkableLowHeightSpans(ctx, s.walkableHeight, hf);

  const chf = R.allocCompactHeightfield();
  keep.push(() => R.freeCompactHeightfield(chf));
  if (!R.buildCompactHeightfield(ctx, s.walkableHeight, s.walkableClimb, hf, chf) ||
      !R.erodeWalkableArea(ctx, s.walkableRadius, chf) ||
      !R.buildLayerRegions(ctx, chf, border, cfg.minRegionArea)) return done(null);
  const cset = R.allocContourSet();
  keep.push(() => R.freeContourSet(cset));
  if (!R.buildContours(ctx, chf, cfg.maxSimplificationError, cfg.maxEdgeLen, cset, R.Recast.RC_CONTOUR_TESS_WALL_EDGES) ||
      cset.nconts() === 0) return done(null);
  const pmesh = R.allocPolyMesh();
  keep.push(() => R.freePolyMesh(pmesh));
  const dmesh = R.allocPolyMeshDetail();
  keep.push(() => R.freePolyMeshDetail(dmesh));
  if (!R.buildPolyMesh(ctx, cset, 6, pmesh) || pmesh.npolys() === 0 || pmesh.nverts() >= 0xffff ||
      !R.buildPolyMeshDetail(ctx, pmesh, chf, s.cs * 6, s.ch, dmesh)) return done(null);
  // The default query filter skips polygons without flags: every walkable polygon gets flag 1.
  for (let i = 0; i < pmesh.npolys(); ++i) {
    pmesh.setFlags(i, 1);
    pmesh.setAreas(i, 0);
  }
  const p = new R.NavMeshCreateParams();
  p.setPolyMeshCreateParams(pmesh);
  p.setPolyMeshDetailCreateParams(dmesh);
  p.setWalkableHeight(s.agentHeight);
  p.setWalkableRadius(s.radius);
  p.setWalkableClimb(s.agentClimb);
  p.setCellSize(s.cs);
  p.setCellHeight(s.ch);
  p.setBuildBvTree(true);
  p.setTileX(tx);
  p.setTileY(tz);
  const made = R.createNavMeshData(p);
  return done(made.success ? made.navMeshData : null);
}

function crowdParams(p) {
  const raw = new R.Raw.Module.dtCrowdAgentParams();
  raw.radius = p[0];
  raw.height = p[1];
  raw.maxAcceleration = p[2];
  raw.maxSpeed = p[3];
  raw.collisionQueryRange = p[0] * 12;
  raw.pathOptimizationRange = p[0] * 30;
  raw.separationWeight = 2;
  // anticipate turns, optimise visibility and topology, obstacle avoidance, separation
  raw.updateFlags = 1 | 8 | 16 | 2 | 4;
  raw.obstacleAvoidanceType = 0;
  raw.queryFilterType = 0;
  return raw;
}

const bridge = {
  // Builds the tiled mesh; returns a handle, or 0 when nothing walkable came of it.
  build(verts, tris, areas, boxLo, boxHi, s) {
    const w = { mesh: null, query: null, crowd: null, polygons: 0 };
    const tileWorld = s.tileCells * s.cs;
    w.mesh = new R.NavMesh();
    const params = R.NavMeshParams.create({
      orig: { x: s.lo[0], y: s.lo[1], z: s.lo[2] }, tileWidth: tileWorld, tileHeight: tileWorld,
      maxTiles: 1 << s.tileBits, maxPolys: 1 << (22 - s.tileBits),
    });
    if (!w.mesh.initTiled(params)) { freeWorld(w); return -1; }
    const ctx = new R.RecastBuildContext(false);
    for (let tz = 0; tz < s.th; ++tz)
      for (let tx = 0; tx < s.tw; ++tx) {
        const data = buildTile(ctx, s, tx, tz, verts, tris, areas, boxLo, boxHi);
        if (!data) continue;
        const added = w.mesh.addTile(data, R.Detour.DT_TILE_FREE_DATA, 0);
        if (R.statusFailed(added.status)) data.destroy();
      }
    for (let i = 0; i < w.mesh.getMaxTiles(); ++i) {
      const h = w.mesh.getTile(i).header();
      if (h) w.polygons += h.polyCount();
    }
    if (w.polygons === 0) { freeWorld(w); return 0; }
    w.query = new R.NavMeshQuery(w.mesh, { maxNodes: s.maxNodes });
    const handle = nextHandle++;
    worlds.set(handle, w);
    return handle;
  },
  polygons(h) { return worlds.get(h)?.polygons ?? 0; },
  free(h) {
    const w = worlds.get(h);
    if (!w) return;
    freeWorld(w);
    worlds.delete(h);
  },
  makeCrowd(h, n, maxRadius) {
    const w = worlds.get(h);
    if (!w) return false;
    if (w.crowd) w.crowd.destroy();
    w.crowd = new R.Crowd(w.mesh, { maxAgents: n, maxAgentRadius: maxRadius });
    const oa = w.crowd.raw.getObstacleAvoidanceParams(0);
    oa.adaptiveDivs = 5;
    oa.adaptiveRings = 2;
    oa.adaptiveDepth = 2;
    w.crowd.raw.setObstacleAvoidanceParams(0, oa);
    return true;
  },
  // The nearest point of the mesh within the half extents: [ref, x, y, z], ref 0 for none.
  nearest(h, p, e) {
    const w = worlds.get(h);
    if (!w || !w.query) return [0, 0, 0, 0];
    const r = w.query.findNearestPoly({ x: p[0], y: p[1], z: p[2] }, { halfExtents: { x: e[0], y: e[1], z: e[2] } });
    if (!r.success || !r.nearestRef) return [0, 0, 0, 0];
    return [r.nearestRef, r.nearestPoint.x, r.nearestPoint.y, r.nearestPoint.z];
  },
  addAgent(h, p, params) {
    const w = worlds.get(h);
    if (!w || !w.crowd) return -1;
    return w.crowd.raw.addAgent(p, crowdParams(params));
  },
  removeAgent(h, i) { worlds.get(h)?.crowd?.raw.removeAgent(i); },
  updateAgent(h, i, params) { worlds.get(h)?.crowd?.raw.updateAgentParameters(i, crowdParams(params)); },
  requestMoveTarget(h, i, ref, p) { return !!worlds.get(h)?.crowd?.raw.requestMoveTarget(i, ref, p); },
  resetMoveTarget(h, i) { worlds.get(h)?.crowd?.raw.resetMoveTarget(i); },
  update(h, dt) { worlds.get(h)?.crowd?.raw.update(dt, undefined); },
  // [npos x y z, vel x y z, targetPos x y z, target state]
  agent(h, i) {
    const a = worlds.get(h)?.crowd?.raw.getAgent(i);
    if (!a) return null;
    return [a.get_npos(0), a.get_npos(1), a.get_npos(2), a.get_vel(0), a.get_vel(1), a.get_vel(2),
            a.get_targetPos(0), a.get_targetPos(1), a.get_targetPos(2), a.get_targetState()];
  },
};
