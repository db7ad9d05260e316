// The renderer's cost: CPU time to gather and submit a frame of a level-sized scene (500
// primitives in models of ten parts, the sun with shadows, fog, a minimap camera, 3D text and a
// HUD), and the draw calls it takes. Offscreen through SDL's offscreen driver on Mesa.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "platform/gl/renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "support/test_support.h"

#include "iron/object.h"

using namespace iron;

namespace {

// `lookAway`: the cameras face away from the crowd, so the figure is the renderer's own CPU work
// (gathering, culling, the HUD) without the GPU's vertex work, which Mesa does on this thread.
Json crowd(int primitives, bool lookAway) {
  const char* kinds[] = {"box", "cylinder", "sphere", "capsule", "wedge", "box", "box", "sphere", "cylinder", "plane"};
  const char* colours[] = {"#C9C2B8", "#A79F95", "#857E76", "#D6392E", "#4C5560", "#F07A1A", "#C8CDD2", "#22252A"};
  Json objects = Json::array();
  objects.push_back({{"name", "Camera"}, {"position", {0, 8, lookAway ? -400 : -22}}, {"euler", {18, lookAway ? 180 : 0, 0}},
                     {"components", Json::array({{{"type", "Camera"}}})}});
  objects.push_back({{"name", "MapCamera"}, {"position", {0, 60, lookAway ? -600 : 10}}, {"euler", {90, 0, 0}},
                     {"components", Json::array({{{"type", "Camera"}, {"orthographic", true}, {"targetTexture", "minimap"}, {"depth", -1}}})}});
  objects.push_back({{"name", "Sun"}, {"euler", {50, -30, 0}}, {"components", Json::array({{{"type", "Light"}}})}});
  const int models = (primitives + 9) / 10;
  for (int m = 0; m < models; ++m) {
    Json parts = Json::array();
    for (int p = 0; p < 10 && m * 10 + p < primitives; ++p) {
      const int i = m * 10 + p;
      parts.push_back({{"name", "Part" + std::to_string(p)},
                       {"position", {0.3 * (p % 3), 0.4 * p, 0.2 * (p % 2)}},
                       {"scale", {0.6, 0.4, 0.6}},
                       {"components", Json::array({{{"type", "Shape"}, {"primitive", kinds[i % 10]}, {"color", colours[i % 8]}}})}});
    }
    Json model = {{"name", "Model" + std::to_string(m)}, {"position", {(m % 10) * 4 - 18, 0, (m / 10) * 4}}, {"children", parts}};
    if (m % 10 == 0)
      model["children"].push_back({{"name", "Label"}, {"position", {0, 4.5, 0}},
                                   {"components", Json::array({{{"type", "Text3D"}, {"text", "100"}}})}});
    objects.push_back(model);
  }
  objects.push_back(
      {{"name", "Canvas"},
       {"components", Json::array({{{"type", "Canvas"}}})},
       {"children",
        Json::array({{{"name", "Health"},
                      {"components", Json::array({{{"type", "UIRect"}, {"anchor", {0, 1}}, {"pivot", {0, 1}}, {"offset", {48, -48}}, {"size", {360, 34}}},
                                                  {{"type", "Image"}, {"color", "#4CC35A"}, {"filled", true}, {"fill", 0.6}}})}},
                     {{"name", "Map"},
                      {"components", Json::array({{{"type", "UIRect"}, {"anchor", {1, 1}}, {"pivot", {1, 1}}, {"offset", {-48, -186}}, {"size", {220, 220}}},
                                                  {{"type", "TextureView"}, {"texture", "minimap"}}})}},
                     {{"name", "Timer"},
                      {"components", Json::array({{{"type", "UIRect"}, {"anchor", {0.5, 1}}, {"pivot", {0.5, 1}}, {"size", {300, 60}}},
                                                  {{"type", "Text"}, {"text", "1:24"}, {"fontSize", 44}}})}}})}});
  return {{"sky", "#8EC5E8"}, {"fog", {{"color", "#B9D7EA"}, {"start", 60}, {"end", 250}}}, {"ambient", "#5A6878"},
          {"objects", objects}};
}

struct RenderWorld {
  testing_support::TempContent content;
  std::unique_ptr<Backend> backend;
  GlRenderer* renderer = nullptr;
  std::unique_ptr<testing_support::TestGame> game;
  Engine* engine = nullptr;
  void (*finish)() = nullptr;

  explicit RenderWorld(int primitives, bool lookAway = false, bool clearOnly = false) {
    content.settings(R"({"layers": ["Default"]})");
    content.copyFromGame("fonts/DejaVuSans.ttf");
    const Json clear = {{"sky", "#8EC5E8"},
                        {"objects", Json::array({{{"name", "Camera"}, {"components", Json::array({{{"type", "Camera"}}})}}})}};
    content.scene(0, (clearOnly ? clear : crowd(primitives, lookAway)).dump());
    std::string err;
    backend = makeSdlBackend(true, 1280, 720, false, err);
    if (!backend) {
      std::fprintf(stderr, "render bench: %s\n", err.c_str());
      std::exit(1);
    }
    renderer = rendererOf(*backend);
    finish = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
    game = std::make_unique<testing_support::TestGame>(content);
    engine = &game->engine();
    if (!game->start(0)) {
      std::fprintf(stderr, "render bench: %s\n", engine->error().c_str());
      std::exit(1);
    }
    game->frame();
    backend->render(*engine, false);  // the font atlas and the targets are made here
    finish();
  }
};

// Gathering the scene and issuing its GL calls, timed on the main thread; the GPU's work is
// finished outside the timed part.
void BM_BuildAndSubmitFrame(benchmark::State& state) {
  RenderWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.backend->render(*w.engine, false);
    state.PauseTiming();
    w.finish();
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = w.renderer->drawCalls;
  state.counters["primitives"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_BuildAndSubmitFrame)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The same scenes with every primitive outside the cameras' views.
void BM_BuildAndSubmitFrameOutOfView(benchmark::State& state) {
  RenderWorld w(static_cast<int>(state.range(0)), true);
  for (auto _ : state) {
    w.backend->render(*w.engine, false);
    state.PauseTiming();
    w.finish();
    state.ResumeTiming();
  }
  state.counters["draw_calls"] = w.renderer->drawCalls;
}
BENCHMARK(BM_BuildAndSubmitFrameOutOfView)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond);

// The whole frame including Mesa's software rasteriser at 1280x720 (wall time).
void BM_FrameDrawnOnLlvmpipe(benchmark::State& state) {
  RenderWorld w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.backend->render(*w.engine, false);
    w.finish();
  }
  state.counters["draw_calls"] = w.renderer->drawCalls;
}
BENCHMARK(BM_FrameDrawnOnLlvmpipe)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The ceiling of this machine's software renderer: a frame that only clears the screen (one
// camera facing away from everything, no HUD), drawn and finished.
void BM_ClearOnlyFrame(benchmark::State& state) {
  RenderWorld w(0, true, true);
  for (auto _ : state) {
    w.backend->render(*w.engine, false);
    w.finish();
  }
  state.counters["draw_calls"] = w.renderer->drawCalls;
}
BENCHMARK(BM_ClearOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
