// Frame cost against the number of path followers and of melee enemies, each in one generated
// scene built from the game's own prefabs. The time per item should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "shell/main_menu.h"
#include "support/test_support.h"

#include "iron/object.h"

using namespace iron;

namespace {

// A content folder that shares the game's prefabs, clips, models and sounds and holds one generated scene.
struct GeneratedScene {
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;

  GeneratedScene(const std::string& name, const Json& objects) {
    for (const char* shared : {"prefabs", "clips", "models", "sounds", "fonts", "settings.json"}) content.copyFromGame(shared);
    content.scene(0, Json{{"name", name}, {"objects", objects}}.dump());
    game = std::make_unique<testing_support::TestGame>(content);
    game::MainMenu::counter = 1;
    engine = &game->engine();
    if (!game->start(0)) throw std::runtime_error(engine->error());
    game->run(0.5);  // past creation and the first contacts
  }
};

Json vec(float x, float y, float z) { return Json::array({x, y, z}); }

// A square loop of four nodes around (x, z), its own path.
Json loop(const std::string& name, float x, float z, float half) {
  Json nodes = Json::array(), children = Json::array();
  const float corners[4][2] = {{-half, -half}, {-half, half}, {half, half}, {half, -half}};
  for (int k = 0; k < 4; ++k) {
    const std::string n = "N" + std::to_string(k);
    nodes.push_back(name + "/" + n);
    children.push_back({{"name", n}, {"position", vec(x + corners[k][0], 0, z + corners[k][1])}});
  }
  return {{"name", name}, {"components", Json::array({{{"type", "PathTraffic"}, {"nodes", nodes}}})}, {"children", children}};
}

Json ground() {
  return {{"name", "Ground"}, {"layer", "Ground"}, {"components", Json::array({{{"type", "StaticMeshCollider"}}})},
          {"children", Json::array({{{"name", "Asphalt"}, {"position", vec(0, -0.5f, 0)}, {"scale", vec(2000, 1, 2000)},
                                     {"components", Json::array({{{"type", "Shape"}, {"primitive", "box"}}})}}})}};
}

// Objects on a square grid `spacing` apart, centred on the origin.
template <class F>
void grid(int n, float spacing, F place) {
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  for (int i = 0; i < n; ++i) {
    const float x = (i % side - side / 2) * spacing, z = (i / side - side / 2) * spacing;
    place(i, x, z);
  }
}

// Traffic cars (the game's prefab), each driving its own loop: an AgentTraffic, four spinning wheels and a solid box.
Json trafficScene(int cars) {
  Json objects = Json::array({ground()});
  grid(cars, 24, [&](int i, float x, float z) {
    const std::string path = "Loop" + std::to_string(i);
    objects.push_back(loop(path, x, z, 8));
    objects.push_back({{"prefab", "prefabs/missions/traffic_car.json"},
                       {"name", "Car" + std::to_string(i)},
                       {"position", vec(x - 8, 0, z)},
                       {"set", {{"", {{"components", {{"AgentTraffic", {{"path", Json::array({path, path, path})}}}}}}}}}});
  });
  return objects;
}

// Bare followers: an object with only its AgentTraffic, each on its own loop.
Json followerScene(int n) {
  Json objects = Json::array();
  grid(n, 24, [&](int i, float x, float z) {
    const std::string path = "Loop" + std::to_string(i);
    objects.push_back(loop(path, x, z, 8));
    objects.push_back({{"name", "Follower" + std::to_string(i)},
                       {"position", vec(x - 8, 0, z)},
                       {"components", Json::array({{{"type", "AgentTraffic"}, {"path", Json::array({path, path, path})}}})}});
  });
  return objects;
}

// Melee robots on a grid, each patrolling its own loop, with the robot hero among them: the
// ones near it chase and strike, the rest wait.
Json meleeScene(int enemies) {
  Json objects = Json::array({ground(), {{"prefab", "prefabs/heroes/robot_hero.json"}, {"name", "RobotHero"}, {"position", vec(1, 0, 1)}},
                              {{"name", "RobotToggle"}}, {{"name", "CarToggle"}}});
  const Json heroes = Json::array({"RobotHero", "RobotHero", "RobotHero"});
  grid(enemies, 30, [&](int i, float x, float z) {
    const std::string path = "Patrol" + std::to_string(i);
    objects.push_back(loop(path, x, z, 4));
    const Json buttons = {{"RobotToggleButton", "RobotToggle"}, {"CarToggleButton", "CarToggle"}};
    Json puch = buttons;
    puch["target"] = heroes;
    objects.push_back(
        {{"prefab", "prefabs/enemies/melee_robot.json"},
         {"name", "Enemy" + std::to_string(i)},
         {"position", vec(x + 4, 0, z)},
         {"set",
          {{"", {{"components", {{"EnemyPuch", puch},
                                 {"LookAtt", {{"Robot", heroes}, {"Player", "RobotHero"}}},
                                 {"AgentTraffic", {{"path", Json::array({path, path, path})}}}}}}},
           {"Range", {{"components", {{"EnemyRange", buttons}}}}}}}});
  });
  return objects;
}

void BM_FrameWithPathFollowers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GeneratedScene s("traffic" + std::to_string(n), trafficScene(n));
  for (auto _ : state) s.engine->frame({}, 1.0 / 60);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithPathFollowers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The follower alone: one node lookup, one move and one turn each.
void BM_FrameWithBareFollowers(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GeneratedScene s("followers" + std::to_string(n), followerScene(n));
  for (auto _ : state) s.engine->frame({}, 1.0 / 60);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithBareFollowers)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FrameWithMeleeEnemies(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  GeneratedScene s("melee" + std::to_string(n), meleeScene(n));
  for (auto _ : state) s.engine->frame({}, 1.0 / 60);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameWithMeleeEnemies)->Arg(10)->Arg(100)->Arg(200)->Arg(1000)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Both in one scene: 1,000 bare followers beside 200 melee robots and their hero.
void BM_FrameWithFollowersAndMelee(benchmark::State& state) {
  const int followers = static_cast<int>(state.range(0)), enemies = static_cast<int>(state.range(1));
  Json objects = meleeScene(enemies);
  Json more = followerScene(followers);
  for (auto& o : more) {
    // The followers' loops sit beside the robots' grid, clear of their range volumes.
    o["name"] = "F" + o["name"].get<std::string>();
    if (o.contains("position")) o["position"][0] = o["position"][0].get<float>() + 2000;
    if (o.contains("components") && o["components"][0]["type"] == "AgentTraffic")
      o["components"][0]["path"] = Json::array({"F" + o["components"][0]["path"][0].get<std::string>(),
                                                "F" + o["components"][0]["path"][0].get<std::string>(),
                                                "F" + o["components"][0]["path"][0].get<std::string>()});
    if (o.contains("children")) {
      for (auto& c : o["children"]) c["position"][0] = c["position"][0].get<float>() + 2000;
      for (auto& nref : o["components"][0]["nodes"]) nref = "F" + nref.get<std::string>();
    }
    objects.push_back(o);
  }
  GeneratedScene s("mixed" + std::to_string(followers) + "-" + std::to_string(enemies), objects);
  for (auto _ : state) s.engine->frame({}, 1.0 / 60);
  state.SetItemsProcessed(state.iterations() * (followers + enemies));
}
BENCHMARK(BM_FrameWithFollowersAndMelee)->Args({1000, 200})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
