// The workload we run side by side with the peer engine (bench/peer/): N objects, each driving
// its own closed loop of four waypoints (a square of side 16 centred on its grid cell) at speed
// 5 and turn rate 10, at a fixed frame time of 1/60 s, in three forms:
//   - BM_EngineFollowers: scene objects with the game's AgentTraffic, whole engine frames;
//   - BM_PlainLoopFollowers: the same math over plain arrays, no engine (the floor), and with the
//     turn composed of the exact look rotation and slerp (BM_PlainLoopFollowersExactTurn: what
//     the game's cheaper turn saves);
//   (the empty per-frame step is frame_bench's BM_FrameWithEmptyBehaviours).
// Each benchmark iteration is one frame; bench/run.sh runs 1,000 of them per repetition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "missions/path_traffic.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

#include "iron/object.h"

using namespace iron;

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
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;
  explicit FollowerWorld(int n) {
    content.settings(R"({"layers": ["Default"]})");
    content.scene(0, Json{{"objects", followerScene(n)}}.dump());
    game = std::make_unique<testing_support::TestGame>(content);
    game::MainMenu::counter = 1;
    engine = &game->engine();
    if (!game->start(0)) throw std::runtime_error(engine->error());
    game->run(30 * kFrame, kFrame);
  }
};

void BM_EngineFollowers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FollowerWorld w(n);
  for (auto _ : state) w.engine->frame({}, kFrame);
  state.SetItemsProcessed(state.iterations() * n);
}

// The same follower over plain arrays: one node lookup, the reach test, one move, one turn.
struct PlainFollower {
  vec3 position;
  quat rotation{1, 0, 0, 0};
  int node = 0;
  int loop = 0;
};

template <bool kExact>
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
      if constexpr (kExact) f.rotation = glm::normalize(slerp(f.rotation, lookRotation(d, kUp, f.rotation), rotSpeed * dt));
      else f.rotation = glm::normalize(turnTowards(f.rotation, d, rotSpeed * dt));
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
void BM_PlainLoopFollowersExactTurn(benchmark::State& state) { plainLoop<true>(state); }
BENCHMARK(BM_PlainLoopFollowers)->Arg(1000)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoopFollowersExactTurn)->Arg(1000)->Arg(10000)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
