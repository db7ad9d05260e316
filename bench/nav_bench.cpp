// Navigation: one frame's agent update of a crowd walking a level with obstacles, and building
// the walkable mesh when a level loads.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "iron/nav.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "support/test_support.h"

using namespace iron;

namespace {

// A `size` x `size` floor with a grid of crates and `agents` agents spread over it.
struct NavWorld {
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;
  std::vector<NavAgent*> agents;
  uint32_t seed = 12345;

  float rnd(float lo, float hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  }

  NavWorld(int agentCount, float size) {
    content.settings(R"({"layers": ["Default"]})");
    Json objects = Json::array();
    objects.push_back({{"name", "Ground"},
                       {"position", {0, -0.5, 0}},
                       {"components", Json::array({{{"type", "BoxCollider"}, {"size", {size, 1, size}}}})}});
    // Crates every 10 units, leaving lanes between them.
    int n = 0;
    for (float x = -size / 2 + 10; x < size / 2 - 5; x += 10)
      for (float z = -size / 2 + 10; z < size / 2 - 5; z += 10)
        objects.push_back({{"name", "Crate" + std::to_string(n++)},
                           {"position", {x, 1, z}},
                           {"components", Json::array({{{"type", "BoxCollider"}, {"size", {3, 2, 3}}}})}});
    for (int i = 0; i < agentCount; ++i)
      objects.push_back({{"name", "Agent" + std::to_string(i)},
                         {"position", {rnd(-size / 2 + 2, size / 2 - 2), 0, rnd(-size / 2 + 2, size / 2 - 2)}},
                         {"components", Json::array({{{"type", "NavAgent"}, {"speed", 4}}})}});
    content.scene(0, Json{{"objects", objects}}.dump());
    game = std::make_unique<testing_support::TestGame>(content);
    engine = &game->engine();
    if (!engine->start(0)) throw std::runtime_error(engine->error());
    engine->scene().forEachObject([&](GameObject& o) {
      if (auto* a = o.get<NavAgent>()) agents.push_back(a);
    });
    game->frame();
  }
  // Agents that arrived head somewhere new, so the crowd keeps walking.
  void keepWalking(float size) {
    for (NavAgent* a : agents)
      if (!a->hasPath() || a->remainingDistance() < 1)
        a->setDestination({rnd(-size / 2 + 2, size / 2 - 2), 0, rnd(-size / 2 + 2, size / 2 - 2)});
  }
};

// One frame's navigation update (crowd step and writing the objects back) with N walking agents.
void BM_NavUpdate(benchmark::State& state) {
  const float size = 100;
  NavWorld w(static_cast<int>(state.range(0)), size);
  NavSystem* nav = navigation(*w.engine);
  w.keepWalking(size);
  for (int i = 0; i < 120; ++i) {  // past the first path searches
    w.keepWalking(size);
    w.engine->frame({}, 1.0 / 60);
  }
  for (auto _ : state) {
    w.keepWalking(size);
    nav->afterUpdate();
  }
  state.counters["polygons"] = nav->polygonCount();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NavUpdate)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Building the walkable mesh of a level of this size (metres a side) when it loads.
void BM_NavMeshBuild(benchmark::State& state) {
  const float size = static_cast<float>(state.range(0));
  NavWorld w(1, size);
  NavSystem* nav = navigation(*w.engine);
  for (auto _ : state) {
    nav->sceneUnloading(w.engine->scene());
    nav->sceneLoaded(w.engine->scene());
  }
  state.counters["polygons"] = nav->polygonCount();
}
BENCHMARK(BM_NavMeshBuild)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
