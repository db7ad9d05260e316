// The renderer: a test scene's colours land on the right pixels, right side up, through GL 3.3
// and GLES 3.0, and so do a model's; a lost context is rebuilt; a level's primitives are batched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <SDL.h>

#include "platform/gl/renderer.h"
#include "platform/sdl/sdl_backend.h"
#include "support/run_game.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::runGame;
using testing_support::tempPath;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

const std::string kContent = IRONSHIFT_TEST_DIR "/../content";

// Channels are ints rather than bytes, so the differences taken in near can go below zero.
struct Rgb {
  int r, g, b;
};

// Skips the leading # and reads the rest as one base-16 number, then shifts each channel out:
// "#2C6E8F" gives 44, 110, 143. The pointer is not checked, so a probe with a null color must not
// reach it.
Rgb hex(const char* s) {
  const long v = std::strtol(s + 1, nullptr, 16);
  return {static_cast<int>((v >> 16) & 255), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

// The pixels lie row after row, three bytes each, so in a 320 wide picture (10, 10) starts at byte
// (10 * 320 + 10) * 3 = 9630. The operator [] on the vector checks no bounds; callers keep x below
// w and y below h.
struct Picture {
  int w = 0, h = 0;
  std::vector<unsigned char> px;  // RGB, top row first
  Rgb at(int x, int y) const {
    const unsigned char* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3];
    return {p[0], p[1], p[2]};
  }
};

bool loadPng(const std::string& path, Picture& pic) {
  int n = 0;
  // The last argument asks for three channels whatever the file holds, which is what the stride in
  // Picture::at relies on; n receives the file's own count and is not used.
  unsigned char* data = stbi_load(path.c_str(), &pic.w, &pic.h, &n, 3);
  if (!data) return false;
  pic.px.assign(data, data + static_cast<size_t>(pic.w) * static_cast<size_t>(pic.h) * 3);
  stbi_image_free(data);
  return true;
}

std::string show(Rgb c) {
  std::ostringstream s;
  s << "(" << c.r << ", " << c.g << ", " << c.b << ")";
  return s.str();
}

// Compares channel by channel, with the tolerance itself still passing: 44 matches 47 but not 48
// by default.
bool near(Rgb a, Rgb b, int tol = 3) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol;
}

TEST(Render, TheTestSceneHasItsColoursRightSideUpOnGlAndGles) {
  // content/test/render/colours.json at 320x180: a UI square in the top-left corner, a red bar
  // above the middle, a green band below it, a lit ball on the left, a half-filled health bar at
  // the bottom right, sky elsewhere.
  struct Probe {
    int x, y;
    const char* color;  // nullptr: lit, so only "not the sky and grey"
    const char* what;
  };
  // With y counted from the top, these points test orientation too: in an upside-down picture row
  // 10 would hold what belongs in row 169, and the corner square would be missed.
  const std::vector<Probe> probes = {
      {10, 10, "#2C6E8F", "UI square, top left"},   {160, 20, "#8EC5E8", "sky"},
      {160, 65, "#D6392E", "red bar, upper middle"}, {160, 139, "#6FA35A", "green band, lower middle"},
      {220, 162, "#4CC35A", "filled half of the bar"}, {300, 162, "#1B1F24", "empty half of the bar"},
      {98, 90, nullptr, "lit ball"},
  };
  for (const bool gles : {false, true}) {
    SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3 core");
    const std::string png = tempPath(gles ? "colours-gles.png" : "colours-gl.png");
    if (gles) setenv("IRONSHIFT_GLES", "1", 1);
    auto r = runGame({"--headless", "--content", kContent, "--catalogue", "test/render_catalogue.json", "--scene", "0",
                      "--seconds", "0.05", "--size", "320x180", "--screenshot", png},
                     false);
    // Cleared before the first assertion, because a failed ASSERT leaves the test at once and the
    // variable would then stay set for later tests in this process.
    unsetenv("IRONSHIFT_GLES");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    Picture pic;
    ASSERT_TRUE(loadPng(png, pic)) << r.output;
    ASSERT_EQ(pic.w, 320);
    ASSERT_EQ(pic.h, 180);
    for (const Probe& p : probes) {
      const Rgb got = pic.at(p.x, p.y);
      if (p.color) {
        EXPECT_TRUE(near(got, hex(p.color))) << p.what << " at " << p.x << "," << p.y << ": " << show(got);
      } else {
        // The wider tolerance makes this check stricter, since a pixel within 12 of the sky on all
        // three channels fails. The next one bounds the gap between the strongest and weakest
        // channel; the sky's own gap is 232 - 142 = 90, well over 40.
        EXPECT_FALSE(near(got, hex("#8EC5E8"), 12)) << p.what << ": " << show(got);
        EXPECT_LE(std::max({got.r, got.g, got.b}) - std::min({got.r, got.g, got.b}), 40) << p.what << ": " << show(got);
      }
    }
  }
}

// A level-sized scene: `n` primitives of every kind over a ground, one camera and the sun.
std::string crowdScene(int n) {
  std::ostringstream s;
  const char* kinds[] = {"box", "cylinder", "sphere", "capsule", "wedge", "plane"};
  s << R"({"objects": [{"name": "Camera", "position": [0, 12, -30], "euler": [20, 0, 0], "components": [{"type": "Camera"}]},
    {"name": "Sun", "euler": [50, -30, 0], "components": [{"type": "Light"}]}, {"name": "Crowd", "children": [)";
  // Lays the primitives out in rows of 25, two units apart: number 27 is a capsule at x = 2 * 2 -
  // 25 = -21, z = 2. Each seventh has alpha 80 and is see-through. As 6 and 7 share no factor, 42
  // or more primitives give every kind a see-through one as well as solid ones.
  for (int i = 0; i < n; ++i) {
    s << (i ? "," : "") << R"({"name": "P)" << i << R"(", "position": [)" << (i % 25) * 2 - 25 << ", 0.5, "
      << (i / 25) * 2 << R"(], "components": [{"type": "Shape", "primitive": ")" << kinds[i % 6]
      << R"(", "color": ")" << (i % 7 == 0 ? "#D6392E80" : "#C9C2B8") << R"("}]})";
  }
  s << "]}]}";
  return s.str();
}

// Makes a fresh backend for each test. The renderer is a plain pointer got from that backend, so
// it must not be used once the backend is gone. A failed ASSERT in SetUp keeps the test body from
// running with either one null.
struct OffscreenRender : ::testing::Test {
  void SetUp() override {
    std::string err;
    backend = makeSdlBackend(true, 320, 180, false, err);
    ASSERT_TRUE(backend) << err;
    renderer = rendererOf(*backend);
    ASSERT_TRUE(renderer);
  }
  TempContent content;
  std::unique_ptr<Backend> backend;
  GlRenderer* renderer = nullptr;
};

TEST_F(OffscreenRender, FiveHundredPrimitivesAreBatchedIntoAFewDrawCalls) {
  content.scene(0, crowdScene(500));
  EngineConfig cfg;
  cfg.width = 320;
  cfg.height = 180;
  TestGame game(content, cfg);
  ASSERT_TRUE(game.start(0));
  game.frame();
  backend->render(game.engine(), false);
  // Shadows, then solid and see-through primitives by kind: a dozen and a half calls at most.
  EXPECT_GT(renderer->drawCalls, 0);
  // Six kinds in three groups make 18 calls, so 20 leaves little slack, while a call for each
  // primitive would need hundreds. The check above keeps a frame that drew nothing from passing
  // this limit.
  EXPECT_LE(renderer->drawCalls, 20);
}

TEST_F(OffscreenRender, ALostContextIsRebuiltAndDrawsTheSameFrame) {
  content.scene(0, crowdScene(60));
  EngineConfig cfg;
  cfg.width = 320;
  cfg.height = 180;
  TestGame game(content, cfg);
  ASSERT_TRUE(game.start(0));
  game.frame();
  std::vector<uint8_t> before, after;
  backend->render(game.engine(), false);
  ASSERT_TRUE(renderer->readPixels(320, 180, before));
  // The game is not stepped between the two renders, so both show the same state and the pictures
  // can be compared byte for byte.
  renderer->contextLost();
  backend->render(game.engine(), false);
  ASSERT_TRUE(renderer->readPixels(320, 180, after));
  EXPECT_TRUE(before == after);
  // Two blank pictures would be equal too, so the second render must also have issued draw calls.
  EXPECT_GT(renderer->drawCalls, 0);
}

TEST(Render, AModelIsDrawnInTheColoursOfItsFacesOnGlAndGlesAndAfterALostContext) {
  // The hero car side on, filling the view over a dark ground: its red body, silver trims and
  // dark tyres are its faces' colours, not the grey of a primitive.
  TempContent content;
  content.copyFromGame("models/car_hero.glb");
  content.scene(0, R"({"sky": "#000000", "ambient": "#5F6B7A", "objects": [
    {"name": "Camera", "position": [-4.6, 1.2, 0], "euler": [8, 90, 0], "components": [{"type": "Camera", "fieldOfView": 40}]},
    {"name": "Sun", "euler": [50, 60, 0], "components": [{"type": "Light", "shadows": false}]},
    {"name": "Car", "components": [{"type": "Model", "file": "models/car_hero.glb"}]}]})");
  for (const bool gles : {false, true}) {
    SCOPED_TRACE(gles ? "GLES 3.0" : "GL 3.3");
    if (gles) setenv("IRONSHIFT_GLES", "1", 1);
    std::string err;
    auto backend = makeSdlBackend(true, 320, 180, false, err);
    // The variable is needed just while the backend is made, and is cleared before the assertion
    // so that a failure cannot leave it set.
    unsetenv("IRONSHIFT_GLES");
    ASSERT_TRUE(backend) << err;
    GlRenderer* renderer = rendererOf(*backend);
    EngineConfig cfg;
    cfg.width = 320;
    cfg.height = 180;
    TestGame game(content, cfg);
    ASSERT_TRUE(game.start(0));
    game.frame();
    std::vector<uint8_t> px, again;
    backend->render(game.engine(), false);
    ASSERT_TRUE(renderer->readPixels(320, 180, px));
    int red = 0, grey = 0, dark = 0;
    // Pixels are four bytes here, unlike the three in Picture, and the fourth is skipped.
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      const int r = px[i], g = px[i + 1], b = px[i + 2];
      // Each pixel is counted once at most, red being tried first. Grey wants nearly equal
      // channels and a red above 110; dark wants low channels but a sum above zero, which leaves
      // out the pure black sky.
      if (r > g + 80 && r > b + 80) ++red;
      else if (std::abs(r - g) < 16 && std::abs(g - b) < 24 && r > 110) ++grey;
      else if (r + g + b > 0 && r < 60 && g < 60 && b < 70) ++dark;
    }
    // The view has 57600 pixels, so the body needs more than 5760, the trims more than 288 and the
    // tyres more than 576.
    const int all = 320 * 180;
    EXPECT_GT(red, all / 10) << "the body";
    EXPECT_GT(grey, all / 200) << "the silver trims";
    EXPECT_GT(dark, all / 100) << "the tyres";
    renderer->contextLost();
    backend->render(game.engine(), false);
    ASSERT_TRUE(renderer->readPixels(320, 180, again));
    EXPECT_TRUE(px == again) << "the models' meshes are uploaded again with the new context";
  }
}

TEST(Render, AnUnknownPrimitiveIsAContentError) {
  TempContent content;
  content.scene(0, R"({"objects": [{"name": "Crate", "components": [{"type": "Shape", "primitive": "cube"}]}]})");
  TestGame game(content);
  EXPECT_FALSE(game.start(0));
  // Searches for a part of the error, as the message also carries the place of the fault, which is
  // checked separately below.
  EXPECT_NE(game.engine().error().find("unknown primitive \"cube\"; expected box, cylinder, sphere, capsule, wedge or plane"),
            std::string::npos)
      << game.engine().error();
  EXPECT_NE(game.engine().error().find("/objects/0/components/0/primitive"), std::string::npos) << game.engine().error();
}

}  // namespace

namespace {

TEST_F(OffscreenRender, TheClockStopsWhileTheAppIsInTheBackground) {
  std::vector<InputEvent> events;
  SDL_Event e{};
  // SDL_PushEvent copies the event into the queue, so the same struct can be changed and pushed
  // again for the return. The backend learns of it in pollEvents, which therefore comes before
  // backgroundChanged.
  e.type = SDL_APP_DIDENTERBACKGROUND;
  SDL_PushEvent(&e);
  ASSERT_TRUE(backend->pollEvents(events));
  bool away = false;
  ASSERT_TRUE(backend->backgroundChanged(away));
  EXPECT_TRUE(away);
  const double left = backend->now();
  SDL_Delay(200);
  // Exact equality is meant: a stopped clock gives the same value however long the delay was.
  EXPECT_EQ(backend->now(), left);
  // Coming back: the time away is not counted, and the renderer draws again.
  e.type = SDL_APP_DIDENTERFOREGROUND;
  SDL_PushEvent(&e);
  ASSERT_TRUE(backend->pollEvents(events));
  ASSERT_TRUE(backend->backgroundChanged(away));
  EXPECT_FALSE(away);
  // The 200 ms spent away would break this 0.1 s limit if they were counted, while the short time
  // since the return fits within it.
  EXPECT_LT(backend->now() - left, 0.1);
  content.scene(0, crowdScene(12));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  backend->render(game.engine(), false);
  EXPECT_GT(renderer->drawCalls, 0);
}

}  // namespace
