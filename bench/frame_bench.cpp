// The frame loop's own cost: an empty per-frame step per behaviour, and starting and finishing
// a timed sequence.
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "iron/fields.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "support/test_support.h"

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
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;
  explicit BenchWorld(int behaviours) {
    testing_support::registerAllTypes();
    static const bool registered = [] {
      TypeRegistry::global().add<Empty>("Empty");
      TypeRegistry::global().add<Starter>("Starter");
      return true;
    }();
    (void)registered;
    content.settings(R"({"layers": ["Default"]})");
    Json objects = Json::array();
    for (int i = 0; i < behaviours; ++i)
      objects.push_back({{"name", "B" + std::to_string(i)}, {"components", Json::array({{{"type", "Empty"}}})}});
    objects.push_back({{"name", "Starter"}, {"components", Json::array({{{"type", "Starter"}}})}});
    content.scene(0, Json{{"objects", objects}}.dump());
    game = std::make_unique<testing_support::TestGame>(content);
    engine = &game->engine();
    if (!game->start(0)) throw std::runtime_error(engine->error());
    game->frame();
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
