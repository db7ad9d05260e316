// What the renderer makes of the views and the hit feedback, read back from the pixels: a pole
// with no collider between a camera's view and the hero it watches is drawn see-through, a struck
// model flashes, and a struck hero reddens the screen's edges.
#include <gtest/gtest.h>

#include "iron/camera_view.h"
#include "iron/view_fx.h"
#include "platform/gl/renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

constexpr int kW = 320, kH = 180;

// Unlit, so the colours come out as given: a red hero in the middle of the view, a grey pole
// halfway to it (nothing but a Shape, as a lamp post is) and another off to the side, a rig 10
// behind the hero looking at it.
const char* kScene = R"({"objects": [
  {"name": "Hero", "children": [{"name": "Body", "scale": [2, 2, 2],
    "components": [{"type": "Shape", "color": "#D6392E", "unlit": true}]}]},
  {"name": "Pole", "position": [0, 0, -5], "scale": [0.4, 6, 0.4],
   "components": [{"type": "Shape", "primitive": "cylinder", "color": "#808080", "unlit": true}]},
  {"name": "Aside", "position": [3, 0, -5], "scale": [0.4, 6, 0.4],
   "components": [{"type": "Shape", "primitive": "cylinder", "color": "#808080", "unlit": true}]},
  {"name": "Rig", "position": [0, 0, -10], "components": [{"type": "Camera"}],
   "children": [{"name": "View", "components": [{"type": "CameraView", "target": "Hero", "lookHeight": 0}]}]}]})";

struct ViewRender : ::testing::Test {
  void SetUp() override {
    std::string err;
    backend = makeSdlBackend(true, kW, kH, false, err);
    ASSERT_TRUE(backend) << err;
    renderer = rendererOf(*backend);
    content.scene(0, kScene);
    EngineConfig cfg;
    cfg.width = kW;
    cfg.height = kH;
    game = std::make_unique<TestGame>(content, cfg);
    ASSERT_TRUE(game->start(0));
    game->frame();
  }
  // The pixel at x, y (from the top left) of a frame drawn now.
  vec3 pixel(int x, int y) {
    backend->render(game->engine(), false);
    std::vector<uint8_t> px;
    EXPECT_TRUE(renderer->readPixels(kW, kH, px));
    const uint8_t* p = &px[(static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4];
    return {p[0], p[1], p[2]};
  }
  TempContent content;
  std::unique_ptr<Backend> backend;
  GlRenderer* renderer = nullptr;
  std::unique_ptr<TestGame> game;
};

TEST_F(ViewRender, APoleBetweenTheViewAndItsHeroIsDrawnSeeThrough) {
  const vec3 middle = pixel(kW / 2, kH / 2);
  EXPECT_GT(middle.r, middle.g + 60) << "the red hero shows through the grey pole";
  EXPECT_LT(middle.r, 0xD6 - 10) << "through it, not instead of it";
  const vec3 aside = pixel(kW / 2 + 93, kH / 2);
  EXPECT_NEAR(aside.r, 0x80, 3) << "the pole beside the line to the hero is as it was";
  // Drawn from the rig itself (no view), the pole hides the hero.
  game->find("Rig/View")->get<CameraView>()->setEnabled(false);
  EXPECT_NEAR(pixel(kW / 2, kH / 2).r, 0x80, 3);
}

TEST_F(ViewRender, AStruckModelFlashesAndAStruckHeroReddensTheEdges) {
  const vec3 edge = pixel(1, kH / 2);
  ViewEffects::Hit blow;  // on the red body, as an enemy is struck: it flashes white
  blow.model = game->find("Hero");
  blow.push = {0, 0, 1};
  ViewEffects::Hit hurt;  // the hero struck: the edges go red
  hurt.hero = true;
  viewEffects(game->engine())->hit(blow);
  viewEffects(game->engine())->hit(hurt);
  game->frame();
  const vec3 flash = pixel(kW / 2 + 10, kH / 2);
  EXPECT_GT(std::min({flash.r, flash.g, flash.b}), 200) << "white";
  const vec3 red = pixel(1, kH / 2);
  EXPECT_GT(red.r - red.b, edge.r - edge.b + 40) << "the edge reddened";
  game->run(0.5);
  EXPECT_NEAR(pixel(1, kH / 2).r, edge.r, 2) << "and back";
  EXPECT_NEAR(pixel(kW / 2 + 10, kH / 2).g, 0x39, 3) << "the hero's own colour again";
}

}  // namespace
