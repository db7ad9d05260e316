// Whole scenes of a catalogue, headless and without rendering: the simulated frame (input,
// creation steps, fixed steps with Bullet and triggers, every behaviour, the scheduler,
// animation, late steps, the end of frame), the heap allocations of a steady frame, and the
// load of the scene file (prefabs and walkable mesh included).
//
//   scene_bench [--content DIR] [--catalogue FILE] [--scenes 2,3,5 | --scenes all] [--hero N]
//               [--frames N] [--render [--render-frames N] [--size WxH]] [google benchmark flags]
//
// By default every scene of content/catalogue.json from index 2 on (the levels). For each scene:
//   BM_SceneFrame/<i>: the scene played by its walkthrough (tools/levels/walkthroughs/, named as
//     the scene's file) as the headless game plays it, every frame from 2 s to the script's last
//     event timed; a scene without one stands idle for --frames frames (1,000) after 120 frames of
//     warm-up. The counters give the median and 99th percentile frame in ms, the allocations per
//     frame, the frames timed, and the frames with an allocation.
//   BM_SceneLoad/<i>: one iteration loads the scene file and starts it (ms per load).
//   BM_SpawnShell/<i>, BM_SpawnEnemy/<i>: one iteration spawns a copy of the scene's first shell
//     template (a TankShooting's m_Shell) or of its first EnemyPuch's object, brings it to life
//     and destroys it at the end of the frame (us per copy; `objects` counts the copy's objects).
// With --render, offscreen at 1280x720 or --size (SDL's offscreen driver on Mesa; the settings'
// render scale, dynamic resolution off), the game playing a frame
// (untimed) before each one drawn:
//   BM_SceneSubmit/<i>: CPU time to gather and submit one frame (the GPU finishes untimed),
//     with its draw calls and heap allocations;
//   BM_SceneDrawn/<i>: whole frames drawn and finished (1 / time is the frames per second).
//   --render-frames N draws exactly N frames each (for instruction counts under callgrind).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <fstream>
#include <sstream>

#include "app/game_run.h"
#include "app/run_log.h"
#include "app/script.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "platform/gl/renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "enemies/melee_enemy.h"
#include "enemies/shooting.h"

// --- a counting allocator: every operator new of the process, counted while `counting` ----------
namespace {
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocations{0};
}  // namespace

// A place for a debugger's breakpoint: `gdb -ex 'break allocationInFrame' ...` shows who allocates.
extern "C" __attribute__((noinline)) void allocationInFrame() { asm volatile(""); }

void* operator new(size_t n) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocationInFrame();
  }
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
void* operator new(size_t n, std::align_val_t a) {
  if (counting.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    allocationInFrame();
  }
  const size_t al = static_cast<size_t>(a);
  if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

using namespace iron;

namespace {

constexpr double kFrame = 1.0 / 60;

struct Options {
  std::string content = IRONSHIFT_SOURCE_CONTENT;
  std::string catalogue = "catalogue.json";
  std::string scenes;  // empty: 2 and up
  int hero = 1;
  int frames = 1000;
  bool render = false;
  int renderFrames = 0;  // 0: as many as the benchmark library wants
  int width = 1280, height = 720;
} opt;

std::shared_ptr<Catalogue> catalogue() {
  static std::shared_ptr<Catalogue> cat = [] {
    std::string err;
    auto c = Catalogue::load(opt.content, err, opt.catalogue);
    if (!c) {
      std::fprintf(stderr, "scene_bench: %s\n", err.c_str());
      std::exit(1);
    }
    return c;
  }();
  return cat;
}

struct Run {
  std::unique_ptr<SqlitePrefs> prefs = std::make_unique<SqlitePrefs>(":memory:");
  std::unique_ptr<Engine> engine;
  explicit Run(int index) {
    EngineConfig cfg;
    cfg.contentRoot = opt.content;
    cfg.fixedResolution = true;  // frames drawn at the size asked, however long they take
    game::resetSharedStatics();
    game::MainMenu::counter = opt.hero;
    engine = std::make_unique<Engine>(cfg, catalogue(), prefs.get(), game::sharedStatics());
    attachCoreSystems(*engine);
  }
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

// The walkthrough of a scene, read from the tools folder beside the content; empty when it has none.
std::string walkthroughOf(int index) {
  std::string file = catalogue()->scenes[static_cast<size_t>(index)];
  file = file.substr(file.rfind('/') + 1);
  file = file.substr(0, file.rfind('.'));
  std::ifstream in(opt.content + "/../tools/levels/walkthroughs/" + file + ".txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void reportFrames(benchmark::State& state, const std::vector<double>& ms, uint64_t allocs, uint64_t allocating) {
  const double frames = static_cast<double>(ms.size());
  state.counters["median_ms"] = ms.empty() ? 0 : percentile(ms, 0.5);
  state.counters["p99_ms"] = ms.empty() ? 0 : percentile(ms, 0.99);
  state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocs) / frames : 0;
  state.counters["allocating_frames"] = static_cast<double>(allocating);
  state.counters["frames"] = frames;
}

// The hero a walkthrough is played with, from its first line ("# Level 1 (scene 2), hero 3, ...").
int heroOf(const std::string& text) {
  const size_t at = text.substr(0, text.find('\n')).find(", hero ");
  return at == std::string::npos ? opt.hero : std::atoi(text.c_str() + at + 7);
}

// The scene played by its walkthrough: the events fed as the headless game feeds them, the
// frames from its first event (2 s at the earliest: the first ones create, settle and fade in)
// to its last timed. A chase's briefing waits for its first tap.
void scenePlayed(benchmark::State& state, int index, const std::string& text) {
  app::Script script;
  std::string err;
  if (!app::parseScript(text, script, err)) {
    state.SkipWithError(("the walkthrough: " + err).c_str());
    return;
  }
  std::vector<double> ms;
  uint64_t allocs = 0, allocating = 0;
  for (auto _ : state) {
    game::resetSharedStatics();
    app::RunDescription d;
    d.catalogue = catalogue();
    d.engine.contentRoot = opt.content;
    d.prefs = std::make_unique<SqlitePrefs>(":memory:");
    d.scene = index;
    d.hero = heroOf(text);
    app::GameRun run(std::move(d));
    if (!run.start()) {
      state.SkipWithError(run.error().c_str());
      return;
    }
    const double first = script.events.empty() ? 0 : script.events.front().time;
    const double last = script.events.empty() ? 0 : script.events.back().time;
    // Ten seconds at least (free play's walkthrough only picks the hero).
    const long long from = std::llround(std::max(2.0, first) * 60.0), frames = std::max(std::llround(last * 60.0), from + 600);
    app::ScriptFeeder feeder(script);
    std::vector<InputEvent> events;
    ms.clear();
    allocs = allocating = 0;
    ms.reserve(static_cast<size_t>(std::max(0LL, frames)));
    events.reserve(64);
    for (long long n = 0; n < frames; ++n) {
      events.clear();
      feeder.releaseTaps(events);
      feeder.feed(static_cast<double>(n) / 60.0, events, run);
      const bool timed = n >= from;
      allocations = 0;
      const auto t0 = std::chrono::steady_clock::now();
      counting = timed;
      const bool ok = run.step(events, kFrame);
      counting = false;
      const auto t1 = std::chrono::steady_clock::now();
      if (!ok) {
        state.SkipWithError(("the scene ended: " + run.error()).c_str());
        return;
      }
      if (!timed) continue;
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      allocs += allocations;
      allocating += allocations > 0;
    }
  }
  reportFrames(state, ms, allocs, allocating);
  state.counters["from_s"] = std::max(2.0, script.events.empty() ? 0 : script.events.front().time);
}

void sceneFrame(benchmark::State& state, int index) {
  if (const std::string walk = walkthroughOf(index); !walk.empty()) return scenePlayed(state, index, walk);
  Run run(index);
  if (!run.engine->start(index)) {
    state.SkipWithError(run.engine->error().c_str());
    return;
  }
  for (int i = 0; i < 120; ++i) run.engine->frame({}, kFrame);  // creation, first contacts, settling
  std::vector<double> ms;
  ms.reserve(static_cast<size_t>(opt.frames));
  uint64_t allocs = 0, allocating = 0;
  for (auto _ : state) {
    ms.clear();
    allocs = allocating = 0;
    for (int f = 0; f < opt.frames; ++f) {
      allocations = 0;
      const auto t0 = std::chrono::steady_clock::now();
      counting = true;
      const bool ok = run.engine->frame({}, kFrame);
      counting = false;
      const auto t1 = std::chrono::steady_clock::now();
      if (!ok) {
        state.SkipWithError(("the scene ended: " + run.engine->error()).c_str());
        return;
      }
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      allocs += allocations;
      allocating += allocations > 0;
    }
  }
  reportFrames(state, ms, allocs, allocating);
  state.counters["components"] = static_cast<double>(run.engine->scene().componentCount());
}

void sceneLoad(benchmark::State& state, int index) {
  Run run(index);
  if (!run.engine->start(index)) {
    state.SkipWithError(run.engine->error().c_str());
    return;
  }
  for (auto _ : state) {
    // The load the game makes between scenes: the old scene goes, the file is read and built.
    run.engine->loadScene(index);
    if (!run.engine->frame({}, kFrame)) {
      state.SkipWithError(run.engine->error().c_str());
      return;
    }
  }
}

// The first object of the scene that `pick` chooses, or null.
template <class Pick>
GameObject* firstObject(Scene& scene, Pick pick) {
  GameObject* found = nullptr;
  scene.forEachObject([&](GameObject& o) {
    if (!found) found = pick(o);
  });
  return found;
}

GameObject* shellTemplate(GameObject& o) {
  auto* s = o.get<game::TankShooting>();
  RigidBody* shell = s ? s->m_Shell.peek() : nullptr;
  return shell ? shell->gameObject : nullptr;
}
GameObject* enemy(GameObject& o) { return o.get<game::EnemyPuch>() ? &o : nullptr; }

size_t objectCount(GameObject& o) {
  size_t n = 1;
  for (GameObject* c : o.children()) n += objectCount(*c);
  return n;
}

void sceneSpawn(benchmark::State& state, int index, GameObject* (*pick)(GameObject&)) {
  Run run(index);
  if (!run.engine->start(index)) {
    state.SkipWithError(run.engine->error().c_str());
    return;
  }
  run.engine->frame({}, kFrame);
  Scene& scene = run.engine->scene();
  GameObject* original = firstObject(scene, pick);
  if (!original) {
    state.SkipWithError("nothing of the kind in this scene");
    return;
  }
  size_t objects = 0;
  for (auto _ : state) {
    GameObject* copy = scene.spawn(*original);
    if (!copy) {
      state.SkipWithError("the copy failed");
      return;
    }
    objects = objectCount(*copy);
    scene.destroy(copy);
    scene.endFrame();
  }
  state.counters["objects"] = static_cast<double>(objects);
}

// One offscreen window for every rendering benchmark of the run.
Backend& backend() {
  static std::unique_ptr<Backend> b = [] {
    std::string err;
    auto made = makeSdlBackend(true, opt.width, opt.height, false, err);
    if (!made) {
      std::fprintf(stderr, "scene_bench: %s\n", err.c_str());
      std::exit(1);
    }
    return made;
  }();
  return *b;
}
void glFinishNow() {
  static auto finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
  finish();
}

// One frame drawn in the timed loop, by a name that callgrind can count alone:
//   valgrind --tool=callgrind --toggle-collect=drawTimedFrame scene_bench --render --render-frames N ...
extern "C" __attribute__((noinline)) void drawTimedFrame(Backend& b, Engine& engine) { b.render(engine, false); }

void sceneRender(benchmark::State& state, int index, bool drawn) {
  Run run(index);
  if (!run.engine->start(index)) {
    state.SkipWithError(run.engine->error().c_str());
    return;
  }
  for (int i = 0; i < 120; ++i) run.engine->frame({}, kFrame);
  Backend& b = backend();
  b.render(*run.engine, false);  // atlases and targets are made in the first frame
  glFinishNow();
  uint64_t allocs = 0;
  for (auto _ : state) {
    // The game plays a frame between draws (untimed), so what moves is drawn where it went.
    state.PauseTiming();
    const bool ok = run.engine->frame({}, kFrame);
    state.ResumeTiming();
    if (!ok) {
      state.SkipWithError(("the scene ended: " + run.engine->error()).c_str());
      return;
    }
    allocations = 0;
    counting = true;
    drawTimedFrame(b, *run.engine);
    counting = false;
    allocs += allocations;
    if (drawn) {
      glFinishNow();
    } else {
      state.PauseTiming();
      glFinishNow();
      state.ResumeTiming();
    }
  }
  state.counters["draw_calls"] = rendererOf(b)->drawCalls;
  state.counters["allocs_per_frame"] = state.iterations() ? static_cast<double>(allocs) / static_cast<double>(state.iterations()) : 0;
}

std::vector<int> chosenScenes() {
  const int n = static_cast<int>(catalogue()->scenes.size());
  std::vector<int> out;
  if (opt.scenes.empty()) {
    for (int i = 2; i < n; ++i) out.push_back(i);
  } else if (opt.scenes == "all") {
    for (int i = 0; i < n; ++i) out.push_back(i);
  } else {
    std::stringstream ss(opt.scenes);
    std::string part;
    while (std::getline(ss, part, ','))
      if (!part.empty()) out.push_back(std::atoi(part.c_str()));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--content") opt.content = value();
    else if (a == "--catalogue") opt.catalogue = value();
    else if (a == "--scenes") opt.scenes = value();
    else if (a == "--hero") opt.hero = std::atoi(value().c_str());
    else if (a == "--frames") opt.frames = std::atoi(value().c_str());
    else if (a == "--render") opt.render = true;
    else if (a == "--render-frames") opt.renderFrames = std::atoi(value().c_str());
    else if (a == "--size") {
      const std::string v = value();
      if (std::sscanf(v.c_str(), "%dx%d", &opt.width, &opt.height) != 2 || opt.width <= 0 || opt.height <= 0) {
        std::fprintf(stderr, "scene_bench: --size wants WxH, not '%s'\n", v.c_str());
        return 2;
      }
    }
    else rest.push_back(argv[i]);
  }
  registerPlatformTypes(TypeRegistry::global());
  game::registerGameTypes(TypeRegistry::global());
  for (int index : chosenScenes()) {
    if (index < 0 || static_cast<size_t>(index) >= catalogue()->scenes.size()) {
      std::fprintf(stderr, "scene_bench: scene %d is not in the catalogue\n", index);
      return 2;
    }
    const std::string label = std::to_string(index) + ":" + catalogue()->scenes[static_cast<size_t>(index)];
    benchmark::RegisterBenchmark(("BM_SceneFrame/" + label).c_str(), sceneFrame, index)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SceneLoad/" + label).c_str(), sceneLoad, index)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SpawnShell/" + label).c_str(), sceneSpawn, index, shellTemplate)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("BM_SpawnEnemy/" + label).c_str(), sceneSpawn, index, enemy)
        ->Unit(benchmark::kMicrosecond);
    if (opt.render) {
      auto* submit = benchmark::RegisterBenchmark(("BM_SceneSubmit/" + label).c_str(), sceneRender, index, false);
      auto* drawn = benchmark::RegisterBenchmark(("BM_SceneDrawn/" + label).c_str(), sceneRender, index, true);
      submit->Unit(benchmark::kMicrosecond);
      drawn->Unit(benchmark::kMillisecond)->UseRealTime();
      if (opt.renderFrames > 0) {
        submit->Iterations(opt.renderFrames);
        drawn->Iterations(opt.renderFrames);
      }
    }
  }
  int n = static_cast<int>(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
