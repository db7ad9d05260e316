// One fixed step of the physics world, and its trigger comparison alone, in an arena of 500
// colliders: 400 static boxes (ground, walls, pillars), 50 trigger zones, and 50 moving
// colliders (30 dynamic balls, 20 boxes that scripts slide by their transform).
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "iron/physics.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "platform/physics_world.h"
#include "support/test_support.h"

using namespace iron;

namespace {

// Counts the trigger calls its object gets, as gameplay would look at them.
class Counter : public Component {
 public:
  static void describe(Fields<Counter>&) {}
  void triggerEnter(Collider& o) override { calls += o.gameObject->tag.size() > 0; }
  void triggerStay(Collider& o) override { calls += o.gameObject->tag.size() > 0; }
  void triggerLeave(Collider& o) override { calls += o.gameObject->tag.size() > 0; }
  static inline uint64_t calls = 0;
};

// Keeps a ball rolling: a new push from the seeded generator when it has nearly stopped.
class Kicker : public Component {
 public:
  static void describe(Fields<Kicker>&) {}
  void physicsStep() override {
    RigidBody* rb = gameObject->get<RigidBody>();
    const vec3 v = rb->velocity();
    if (v.x * v.x + v.z * v.z < 4)
      rb->setVelocity({engine().random.range(-8.0f, 8.0f), v.y, engine().random.range(-8.0f, 8.0f)});
  }
};

// Slides its object back and forth along X by its transform, like a path follower.
class Shuttle : public Component {
 public:
  static void describe(Fields<Shuttle>&) {}
  float t = 0;
  void physicsStep() override {
    t += engine().time.dt();
    vec3 p = transform().position();
    p.x = 40 * std::sin(t * 0.3f + static_cast<float>(order()));
    transform().setPosition(p);
  }
};

Json object(const std::string& name, vec3 pos, Json components) {
  return {{"name", name}, {"position", {pos.x, pos.y, pos.z}}, {"components", std::move(components)}};
}

struct Arena {
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;
  PhysicsSystem* physics = nullptr;

  // touching: the zones rest on the ground and touch the four pillars round them.
  explicit Arena(bool touching) {
    testing_support::registerAllTypes();
    static const bool registered = [] {
      TypeRegistry::global().add<Counter>("Counter");
      TypeRegistry::global().add<Kicker>("Kicker");
      TypeRegistry::global().add<Shuttle>("Shuttle");
      return true;
    }();
    (void)registered;
    content.settings(R"({"layers": ["Default", "Player", "Enemy"]})");
    Json objects = Json::array();
    auto box = [](vec3 size, bool trigger = false) {
      return Json{{"type", "BoxCollider"}, {"size", {size.x, size.y, size.z}}, {"isTrigger", trigger}};
    };
    int statics = 0;
    objects.push_back(object("Ground", {0, -0.5f, 0}, Json::array({box({100, 1, 100})})));
    ++statics;
    for (int i = 0; i < 4; ++i) {
      const float s = i < 2 ? 1.0f : -1.0f;
      const vec3 pos = i % 2 ? vec3(50 * s, 2, 0) : vec3(0, 2, 50 * s);
      const vec3 size = i % 2 ? vec3(1, 4, 100) : vec3(100, 4, 1);
      objects.push_back(object("Wall" + std::to_string(i), pos, Json::array({box(size)})));
      ++statics;
    }
    // Pillars on a 5-unit grid; the zones sit in every eighth gap.
    int zones = 0;
    for (int gx = 0; gx < 20 && statics < 400; ++gx)
      for (int gz = 0; gz < 20 && statics < 400; ++gz) {
        const vec3 p(-47.5f + 5 * gx, 1.5f, -47.5f + 5 * gz);
        objects.push_back(object("Pillar" + std::to_string(statics), p, Json::array({box({1, 3, 1})})));
        ++statics;
        if ((gx * 20 + gz) % 8 == 1 && zones < 50) {
          objects.push_back(object("Zone" + std::to_string(zones), p + vec3(2.5f, 0.5f, 2.5f),
                                   Json::array({Json{{"type", "Counter"}}, box(vec3(touching ? 4.0f : 3.9f), true)})));
          ++zones;
        }
      }
    for (int i = 0; i < 30; ++i) {
      const vec3 p(-40 + 2.7f * static_cast<float>(i), 1 + 0.1f * static_cast<float>(i % 5), 2.5f * static_cast<float>(i % 7) - 7);
      objects.push_back(object("Ball" + std::to_string(i), p,
                               Json::array({Json{{"type", "Counter"}}, Json{{"type", "Kicker"}}, Json{{"type", "RigidBody"}},
                                            Json{{"type", "SphereCollider"}, {"radius", 0.5}}})));
    }
    for (int i = 0; i < 20; ++i) {
      const vec3 p(0, 1, -45 + 5 * static_cast<float>(i) + 2.5f);
      Json o = object("Shuttle" + std::to_string(i), p,
                      Json::array({Json{{"type", "Counter"}}, Json{{"type", "Shuttle"}}, box({1.5f, 1.5f, 1.5f})}));
      o["tag"] = "Player";
      objects.push_back(o);
    }
    content.scene(0, Json{{"objects", objects}}.dump());
    game = std::make_unique<testing_support::TestGame>(content);
    engine = &game->engine();
    if (!engine->start(0)) std::fprintf(stderr, "arena: %s\n", engine->error().c_str());
    physics = iron::physics(*engine);
    // Let the balls spread out and the shuttles get going.
    for (int i = 0; i < 200; ++i) engine->frame({}, 0.02);
  }
};

// One fixed step: behaviours' physics steps (kickers, shuttles), the sync, one Bullet step, the
// write-back and the trigger comparison with its calls.
void BM_PhysicsFixedStep(benchmark::State& state) {
  Arena a(state.range(0) != 0);
  Scene& scene = a.engine->scene();
  a.engine->time.inFixedStep = true;
  for (auto _ : state) {
    scene.runPhysics();
    a.physics->fixedStep(0.02f);
  }
  a.engine->time.inFixedStep = false;
  int colliders = 0, triggers = 0;
  scene.forEachObject([&](GameObject& o) {
    for (Collider* c : o.getAll<Collider>()) {
      ++colliders;
      triggers += c->isTrigger;
    }
  });
  state.counters["colliders"] = colliders;
  state.counters["triggers"] = triggers;
  state.counters["overlaps"] = static_cast<double>(a.physics->world()->overlapCount());
}
BENCHMARK(BM_PhysicsFixedStep)->ArgName("zonesTouching")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The trigger comparison alone, on the world as the last step left it: 50 contact tests, the
// comparison with the last step and the calls to every running component of both objects.
void BM_TriggerDispatch(benchmark::State& state) {
  Arena a(state.range(0) != 0);
  PhysicsWorld* w = a.physics->world();
  const uint64_t before = Counter::calls;
  for (auto _ : state) w->updateTriggers();
  state.counters["overlaps"] = static_cast<double>(w->overlapCount());
  state.counters["calls/pass"] =
      static_cast<double>(Counter::calls - before) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_TriggerDispatch)->ArgName("zonesTouching")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The overlap-sphere query of a shell's blast (radius 5) in the middle of the arena.
void BM_OverlapSphere(benchmark::State& state) {
  Arena a(false);
  size_t found = 0;
  for (auto _ : state) {
    const auto& hits = a.physics->overlapSphere({1, 1, 1}, 5, ~0u);
    found = hits.size();
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_OverlapSphere)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
