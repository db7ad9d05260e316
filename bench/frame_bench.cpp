// The frame loop's own cost: an empty per-frame step per behaviour, and starting and finishing
// a timed sequence.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "platform/content.h"
#include "platform/engine.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "platform/typewriter.h"
#include "shell/game_state.h"

using namespace iron;

namespace {

class Empty : public Component {
 public:
  static void describe(Fields<Empty>&) {}
  void update() override { benchmark::DoNotOptimize(this); }
};

class Starter : public Component {
 public:
  static void describe(Fields<Starter>&) {}
  Sequence brief() { co_await wait(0); }
};

struct BenchWorld {
  std::string root;
  std::unique_ptr<SqlitePrefs> prefs;
  std::unique_ptr<Engine> engine;
  explicit BenchWorld(int behaviours) {
    static bool registered = false;
    if (!registered) {
      registerPlatformTypes(TypeRegistry::global());
      game::registerGameTypes(TypeRegistry::global());
      TypeRegistry::global().add<Empty>("Empty");
      TypeRegistry::global().add<Starter>("Starter");
      registered = true;
    }
    root = (std::filesystem::temp_directory_path() / ("ironshift-bench-" + std::to_string(behaviours))).string();
    std::filesystem::create_directories(root + "/scenes");
    std::ofstream(root + "/catalogue.json") << R"({"scenes": ["scenes/s.json"]})";
    std::ofstream(root + "/settings.json") << R"({"layers": ["Default"]})";
    Json objects = Json::array();
    for (int i = 0; i < behaviours; ++i)
      objects.push_back({{"name", "B" + std::to_string(i)}, {"components", Json::array({{{"type", "Empty"}}})}});
    objects.push_back({{"name", "Starter"}, {"components", Json::array({{{"type", "Starter"}}})}});
    std::ofstream(root + "/scenes/s.json") << Json{{"objects", objects}}.dump();
    std::string err;
    auto cat = Catalogue::load(root, err);
    prefs = std::make_unique<SqlitePrefs>(":memory:");
    EngineConfig cfg;
    cfg.contentRoot = root;
    engine = std::make_unique<Engine>(cfg, cat, prefs.get(), game::sharedStatics());
    attachCoreSystems(*engine);
    engine->start(0);
    engine->frame({}, 1.0 / 60);
  }
  ~BenchWorld() {
    engine.reset();
    std::filesystem::remove_all(root);
  }
};

// A whole frame of N empty behaviours; the per-behaviour figure is the time per item.
void BM_FrameWithEmptyBehaviours(benchmark::State& state) {
  BenchWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.engine->frame({}, 1.0 / 60);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FrameWithEmptyBehaviours)->Arg(1000)->Arg(10000);

// Starting a sequence that waits one frame, and the frame that finishes it.
void BM_StartAndFinishSequence(benchmark::State& state) {
  BenchWorld w(0);
  Component* owner = w.engine->scene().findByPath("Starter")->components()[0].get();
  auto* s = static_cast<Starter*>(owner);
  for (auto _ : state) {
    w.engine->scheduler.start(s, "brief", s->brief());
    w.engine->scheduler.frame += 1;
    w.engine->scheduler.tick();
  }
}
BENCHMARK(BM_StartAndFinishSequence);

}  // namespace

BENCHMARK_MAIN();
