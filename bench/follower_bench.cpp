// The workload we run side by side with the peer engine (bench/peer/): N objects, each driving
// its own closed loop of four waypoints (a square of side 16 centred on its grid cell) at speed
// 5 and turn rate 10, at a fixed frame time of 1/60 s, in three forms:
//   - BM_EngineFollowers: scene objects with the game's AgentTraffic, whole engine frames;
//   - BM_PlainLoopFollowers: the same math over plain arrays, no engine (the floor), and with a
//     cheaper turn (BM_PlainLoopFollowersCheapTurn: what the math alone could still give);
//   (the empty per-frame step is frame_bench's BM_FrameWithEmptyBehaviours).
// Each benchmark iteration is one frame; bench/run.sh runs 1,000 of them per repetition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "missions/path_traffic.h"
#include "platform/content.h"
#include "platform/engine.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "platform/typewriter.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"

using namespace iron;
namespace fs = std::filesystem;

namespace {

constexpr double kFrame = 1.0 / 60;
constexpr float kSpacing = 24, kHalf = 8;

// The four corners of follower i's loop, in driving order, and where it starts.
void loopOf(int i, int n, vec3 corners[4], vec3& start) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  const float x = (i % side - side / 2) * kSpacing, z = (i / side - side / 2) * kSpacing;
  const float c[4][2] = {{-kHalf, -kHalf}, {-kHalf, kHalf}, {kHalf, kHalf}, {kHalf, -kHalf}};
  for (int k = 0; k < 4; ++k) corners[k] = {x + c[k][0], 0, z + c[k][1]};
  start = {x - kHalf, 0, z};
}

Json vec(vec3 v) { return Json::array({v.x, v.y, v.z}); }

Json followerScene(int n) {
  Json objects = Json::array();
  for (int i = 0; i < n; ++i) {
    vec3 corners[4], start;
    loopOf(i, n, corners, start);
    const std::string path = "Loop" + std::to_string(i);
    Json nodes = Json::array(), children = Json::array();
    for (int k = 0; k < 4; ++k) {
      const std::string name = "N" + std::to_string(k);
      nodes.push_back(path + "/" + name);
      children.push_back({{"name", name}, {"position", vec(corners[k])}});
    }
    objects.push_back({{"name", path}, {"components", Json::array({{{"type", "PathTraffic"}, {"nodes", nodes}}})}, {"children", children}});
    objects.push_back({{"name", "Follower" + std::to_string(i)},
                       {"position", vec(start)},
                       {"components", Json::array({{{"type", "AgentTraffic"}, {"path", Json::array({path, path, path})}}})}});
  }
  return objects;
}

struct FollowerWorld {
  std::string root;
  std::unique_ptr<SqlitePrefs> prefs;
  std::unique_ptr<Engine> engine;
  explicit FollowerWorld(int n) {
    static bool registered = false;
    if (!registered) {
      registerPlatformTypes(TypeRegistry::global());
      game::registerGameTypes(TypeRegistry::global());
      registered = true;
    }
    root = (fs::temp_directory_path() / ("ironshift-follower-bench-" + std::to_string(n))).string();
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root + "/catalogue.json") << R"({"scenes": ["scene.json"]})";
    std::ofstream(root + "/settings.json") << R"({"layers": ["Default"]})";
    std::ofstream(root + "/scene.json") << Json{{"objects", followerScene(n)}}.dump();
    std::string err;
    auto cat = Catalogue::load(root, err);
    if (!cat) throw std::runtime_error(err);
    prefs = std::make_unique<SqlitePrefs>(":memory:");
    EngineConfig cfg;
    cfg.contentRoot = root;
    game::resetSharedStatics();
    game::MainMenu::counter = 1;
    engine = std::make_unique<Engine>(cfg, cat, prefs.get(), game::sharedStatics());
    attachCoreSystems(*engine);
    if (!engine->start(0)) throw std::runtime_error(engine->error());
    for (int i = 0; i < 30; ++i) engine->frame({}, kFrame);
  }
  ~FollowerWorld() {
    engine.reset();
    fs::remove_all(root);
  }
};

void BM_EngineFollowers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FollowerWorld w(n);
  for (auto _ : state) w.engine->frame({}, kFrame);
  state.SetItemsProcessed(state.iterations() * n);
}

// A cheaper form of the same turn, for comparison only: slerp(current, lookRotation(direction),
// t) from half-angle identities and Eberly's polynomial slerp in place of the sines and the arc
// cosine. It agrees with the game's turn to within 1e-6 per component, but the game keeps the
// exact one: scripted playthroughs of whole levels replay bit for bit and one of them (the
// campaign's level 10) ends differently with it.
quat cheapTurn(quat current, vec3 direction, float t) {
  t = clamp01(t);
  const float dx = direction.x, dy = direction.y, dz = direction.z;
  const float r = std::sqrt(dx * dx + dz * dz);            // horizontal length
  const float len = std::sqrt(dx * dx + dy * dy + dz * dz);  // both from the direction: no chain
  // A zero direction keeps the heading; straight up or down needs the current right axis.
  if (!(len >= 1e-6f) || r < 1e-6f * len) return slerp(current, lookRotation(direction, kUp, current), t);

  // The look rotation is a yaw about +Y after a pitch about +X. A half angle's cosine and sine
  // are the normalised sum of the angle's vector and (1, 0): yaw (dz, dx) / r, pitch (r, -dy) / len.
  // Facing backwards the yaw uses the equivalent (sin, 1 - cos), which only flips the sign.
  const float yx = dz >= 0 ? r + dz : dx, yz = dz >= 0 ? dx : r - dz;
  const float px = len + r, pz = -dy;
  const float ny = 1.0f / std::sqrt(yx * yx + yz * yz), np = 1.0f / std::sqrt(px * px + pz * pz);
  const float cy = yx * ny, sy = yz * ny, cp = px * np, sp = pz * np;
  quat target(cy * cp, cy * sp, sy * cp, -sy * sp);

  // Slerp by Eberly's polynomial (a fast and accurate SLERP, 2011): the weights sin(t a) / sin a and
  // sin((1 - t) a) / sin a as series in cos a - 1, eight terms with the last one corrected. It is
  // as exact as the sines up to turns of 100 degrees; beyond that (the first frames of a sharp turn)
  // the sines are taken.
  float x = glm::dot(current, target);
  if (x < 0) {
    x = -x;
    target = -target;
  }
  if (x < 0.6f) return glm::normalize(glm::slerp(current, target, t));
  constexpr float kMu = 1.90110745351730037f;
  constexpr float u[8] = {1.0f / (1 * 3), 1.0f / (2 * 5), 1.0f / (3 * 7), 1.0f / (4 * 9),
                          1.0f / (5 * 11), 1.0f / (6 * 13), 1.0f / (7 * 15), kMu / (8 * 17)};
  constexpr float v[8] = {1.0f / 3, 2.0f / 5, 3.0f / 7, 4.0f / 9, 5.0f / 11, 6.0f / 13, 7.0f / 15, kMu * 8 / 17};
  const float xm1 = x - 1, d = 1 - t, tt = t * t, dd = d * d;
  // Within about 2.5 degrees of the target (the whole of a straight leg) three terms already
  // reach float precision (the fourth is below 1e-13); closer still (a follower already facing
  // its node) every term is below half an ulp of 1 and the weights are t and 1 - t exactly.
  float wt = 1, wd = 1;
  if (xm1 < -1e-7f) {
    const int top = xm1 > -1e-3f ? 2 : 7;
    for (int i = top; i >= 0; --i) {
      wt = 1 + (u[i] * tt - v[i]) * xm1 * wt;
      wd = 1 + (u[i] * dd - v[i]) * xm1 * wd;
    }
  }
  // Slerp of unit quaternions is of unit length: the polynomial keeps it so to 1e-7, and the
  // transform normalises what it stores.
  return current * (d * wd) + target * (t * wt);
}

// The same follower over plain arrays: one node lookup, the reach test, one move, one turn.
struct PlainFollower {
  vec3 position;
  quat rotation{1, 0, 0, 0};
  int node = 0;
  int loop = 0;
};

template <bool kCheap>
void plainLoop(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<PlainFollower> followers(static_cast<size_t>(n));
  std::vector<vec3> nodes(static_cast<size_t>(n) * 4);
  for (int i = 0; i < n; ++i) {
    vec3 start;
    loopOf(i, n, &nodes[static_cast<size_t>(i) * 4], start);
    followers[static_cast<size_t>(i)].position = start;
    followers[static_cast<size_t>(i)].loop = i;
  }
  const float speed = 5, rotSpeed = 10, reach = 1;
  const float dt = static_cast<float>(kFrame);
  auto frame = [&] {
    for (PlainFollower& f : followers) {
      const vec3 v = nodes[static_cast<size_t>(f.loop) * 4 + static_cast<size_t>(f.node)] - f.position;
      if (glm::dot(v, v) <= reach) {
        f.node = f.node + 1 >= 4 ? 0 : f.node + 1;
        continue;
      }
      const vec3 d = glm::normalize(v);
      f.position += d * speed * dt;
      if constexpr (kCheap) f.rotation = glm::normalize(cheapTurn(f.rotation, d, rotSpeed * dt));
      else f.rotation = glm::normalize(slerp(f.rotation, lookRotation(d, kUp, f.rotation), rotSpeed * dt));
    }
  };
  for (int i = 0; i < 30; ++i) frame();
  for (auto _ : state) {
    frame();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_EngineFollowers)->Arg(1000)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
void BM_PlainLoopFollowers(benchmark::State& state) { plainLoop<false>(state); }
void BM_PlainLoopFollowersCheapTurn(benchmark::State& state) { plainLoop<true>(state); }
BENCHMARK(BM_PlainLoopFollowers)->Arg(1000)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopFollowersCheapTurn)->Arg(1000)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
