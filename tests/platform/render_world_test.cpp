// The render world read without GL: what a frame's draw list holds as objects move, come and go,
// and what each view, the shadow map and the screen get.
#include <gtest/gtest.h>

#include <cstring>

#include "iron/render.h"
#include "iron/view_fx.h"
#include "platform/mesh_library.h"
#include "platform/render_look.h"
#include "platform/render_world.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// A camera 20 behind the origin looking along +Z at a model of three parts, a crate beside it,
// a pane of glass, a marker that casts no shadow and a box behind the camera; a minimap camera
// above; the sun; a health bar.
const char* kScene = R"({"objects": [
  {"name": "Camera", "position": [0, 2, -20], "components": [{"type": "Camera"}]},
  {"name": "MapCamera", "position": [0, 50, 0], "euler": [90, 0, 0],
   "components": [{"type": "Camera", "orthographic": true, "targetTexture": "minimap", "depth": -1}]},
  {"name": "Sun", "euler": [50, -30, 0], "components": [{"type": "Light"}]},
  {"name": "Model", "children": [
    {"name": "Body", "components": [{"type": "Shape", "color": "#D6392E"}]},
    {"name": "Head", "position": [0, 1, 0], "components": [{"type": "Shape", "primitive": "sphere", "color": "#4C5560"}]},
    {"name": "Arm", "position": [1, 0, 0], "components": [{"type": "Shape", "primitive": "cylinder", "color": "#F07A1A"}]}]},
  {"name": "Crate", "position": [4, 0, 0], "components": [{"type": "Shape", "color": "#C9C2B8"}]},
  {"name": "Glass", "position": [-4, 0, 0], "components": [{"type": "Shape", "color": "#8EC5E880"}]},
  {"name": "Marker", "position": [0, 0, 5], "components": [{"type": "Shape", "primitive": "wedge", "color": "#22252A", "castShadows": false}]},
  {"name": "Behind", "position": [0, 0, -40], "components": [{"type": "Shape", "color": "#6FA35A"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Health", "components": [{"type": "UIRect", "size": [300, 30]}, {"type": "Image", "color": "#4CC35A", "filled": true}]},
    {"name": "Map", "components": [{"type": "UIRect", "anchor": [1, 1], "size": [200, 200]}, {"type": "TextureView", "texture": "minimap"}]}]}]})";

struct RenderWorldTest : ::testing::Test {
  void SetUp() override {
    content.scene(0, kScene);
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    world = renderWorld(game->engine());
    ASSERT_NE(world, nullptr);
  }
  // A frame played, then drawn.
  const DrawList& frame() {
    game->frame();
    return world->frame(game->engine(), FrameSetup{});
  }
  Shape* shape(const char* path) { return game->find(path)->get<Shape>(); }
  TempContent content;
  std::unique_ptr<TestGame> game;
  RenderWorld* world = nullptr;
};

vec3 at(const DrawInstance& in) { return {in.world[12], in.world[13], in.world[14]}; }

// Whether a draw is in `hex`, as the screen shows it (lit draws carry their colour linear).
bool isIn(const DrawInstance& in, const char* hex) {
  const long v = std::strtol(hex + 1, nullptr, 16);
  const vec3 c(static_cast<float>((v >> 16) & 255) / 255, static_cast<float>((v >> 8) & 255) / 255,
               static_cast<float>(v & 255) / 255);
  const vec3 carried(in.color[0], in.color[1], in.color[2]);
  return glm::distance(in.params[0] == 0 ? toSrgb(carried) : carried, c) < 1e-3f;
}

// Where the draws of `color` are in `ranges` of the list.
std::vector<vec3> drawn(const DrawList& list, const std::vector<DrawRange>& ranges, const char* hex) {
  std::vector<vec3> out;
  for (const DrawRange& r : ranges)
    for (uint32_t i = r.first; i < r.first + r.count; ++i)
      if (isIn(list.instances[i], hex)) out.push_back(at(list.instances[i]));
  return out;
}

const ViewDraw& screen(const DrawList& list) { return list.views.at(static_cast<size_t>(list.lastScreenView)); }
std::vector<vec3> seen(const DrawList& list, const char* hex) { return drawn(list, screen(list).opaque, hex); }

TEST_F(RenderWorldTest, EachViewTheShadowMapAndTheScreenGetWhatIsTheirs) {
  const DrawList& list = frame();
  ASSERT_TRUE(list.scene);
  ASSERT_EQ(list.views.size(), 2u);
  EXPECT_EQ(*list.views[0].target, "minimap") << "the texture's camera is drawn before the screen's";
  EXPECT_EQ(list.views[1].target, nullptr);
  EXPECT_EQ(list.lastScreenView, 1);
  EXPECT_EQ(seen(list, "#C9C2B8"), std::vector<vec3>{vec3(4, 0, 0)});
  EXPECT_TRUE(seen(list, "#6FA35A").empty()) << "behind the camera: culled";
  EXPECT_EQ(drawn(list, screen(list).transparent, "#8EC5E8").size(), 1u) << "see-through over the solid world";
  EXPECT_TRUE(seen(list, "#8EC5E8").empty());
  ASSERT_TRUE(list.sun.shadows);
  EXPECT_EQ(drawn(list, list.sun.casters, "#D6392E").size(), 1u);
  EXPECT_TRUE(drawn(list, list.sun.casters, "#22252A").empty()) << "it casts no shadow";
  EXPECT_TRUE(drawn(list, list.sun.casters, "#8EC5E8").empty()) << "see-through things cast none";
  // The health bar, then the minimap's texture.
  ASSERT_EQ(list.ui.size(), 2u);
  EXPECT_EQ(list.ui[0].kind, UiDraw::Fill);
  EXPECT_EQ(list.ui[1].kind, UiDraw::Texture);
  EXPECT_EQ(*list.ui[1].texture, "minimap");
}

// The minimap's texture is drawn about 15 times a second whatever the frame rate, and between
// those frames its view has nothing to draw (the texture keeps its picture).
TEST_F(RenderWorldTest, ACameraIntoATextureDrawsAFewTimesASecond) {
  struct Case {
    double dt;
    const char* redrawn;  // per frame, from the first
  };
  for (const Case c : {Case{1.0 / 60, "x...x...x"}, Case{1.0 / 30, "x.x.x"}, Case{1.0 / 10, "xxxx"}}) {
    SetUp();
    std::string got;
    for (size_t i = 0; i < std::strlen(c.redrawn); ++i) {
      game->frame({}, c.dt);
      const DrawList& list = world->frame(game->engine(), FrameSetup{});
      const ViewDraw& map = list.views.at(0);
      got += map.redraw ? 'x' : '.';
      EXPECT_EQ(map.redraw, !map.opaque.empty()) << "drawn: its draws; kept: none";
      EXPECT_FALSE(map.shadows || map.effects) << "a map shows its meshes alone";
      EXPECT_TRUE(screen(list).redraw && !screen(list).opaque.empty()) << "the screen draws every frame";
    }
    EXPECT_EQ(got, c.redrawn) << "at " << 1 / c.dt << " frames a second";
  }
}

// A view's solid draws of one mesh go near ones first (what they hide is then never shaded),
// whatever the scene's order; the body comes before the crate in the scene.
TEST_F(RenderWorldTest, SolidDrawsGoNearOnesFirst) {
  struct Case {
    vec3 crate;
    const char* order;
  };
  for (const Case c : {Case{{4, 0, -15}, "crate body"}, Case{{4, 0, 30}, "body crate"}}) {
    frame();
    game->find("Crate")->transform.setPosition(c.crate);
    const DrawList& list = frame();
    std::string order;
    for (const DrawRange& r : screen(list).opaque) {
      if (r.mesh != MeshId(Shape::Box)) continue;
      for (uint32_t i = r.first; i < r.first + r.count; ++i)
        for (const auto& [name, hex] : {std::pair{"crate", "#C9C2B8"}, std::pair{"body", "#D6392E"}})
          if (isIn(list.instances[i], hex)) order += (order.empty() ? "" : " ") + std::string(name);
    }
    EXPECT_EQ(order, c.order) << "the crate at z " << c.crate.z;
  }
}

TEST_F(RenderWorldTest, AStillSceneIsGatheredOnceAndWhatMovesIsWrittenAgain) {
  EXPECT_EQ(frame().rewritten, 7u) << "every shape, the first time";
  EXPECT_EQ(frame().rewritten, 0u) << "nothing moved";
  game->find("Model")->transform.setPosition({0, 0, 2});
  const DrawList& moved = frame();
  EXPECT_EQ(moved.rewritten, 3u) << "the model's three parts, and nothing else";
  EXPECT_EQ(seen(moved, "#4C5560"), std::vector<vec3>{vec3(0, 1, 2)}) << "a part follows its parent";
  EXPECT_EQ(seen(moved, "#F07A1A"), std::vector<vec3>{vec3(1, 0, 2)});
  // Turned, the parts swing round with it.
  game->find("Model")->transform.setRotation(eulerToQuat({0, 90, 0}));
  const std::vector<vec3> arm = seen(frame(), "#F07A1A");
  ASSERT_EQ(arm.size(), 1u);
  EXPECT_NEAR(glm::distance(arm[0], vec3(0, 0, 1)), 0, 1e-5f);
  EXPECT_EQ(frame().rewritten, 0u);
}

TEST_F(RenderWorldTest, MovesInFramesThatWentUndrawnAreDrawnInTheNextOne) {
  frame();
  game->find("Model")->transform.setPosition({0, 0, 2});
  game->frame();  // not drawn: the model's move is let go with the list of that frame
  game->find("Crate")->transform.setPosition({4, 0, 1});
  const DrawList& list = frame();
  EXPECT_EQ(seen(list, "#D6392E"), std::vector<vec3>{vec3(0, 0, 2)});
  EXPECT_EQ(seen(list, "#C9C2B8"), std::vector<vec3>{vec3(4, 0, 1)});
  EXPECT_EQ(list.rewritten, 4u) << "every shape was looked at, only the moved ones written";
}

TEST_F(RenderWorldTest, DrawsComeAndGoWithTheirObjectsAndShapes) {
  frame();
  GameObject* model = game->find("Model");
  model->setActive(false);
  EXPECT_TRUE(seen(frame(), "#D6392E").empty()) << "an inactive model is not drawn";
  model->setActive(true);
  EXPECT_EQ(seen(frame(), "#D6392E").size(), 1u) << "and is again once active";

  shape("Crate")->setEnabled(false);
  EXPECT_TRUE(seen(frame(), "#C9C2B8").empty()) << "a disabled shape";
  shape("Crate")->setEnabled(true);
  EXPECT_EQ(seen(frame(), "#C9C2B8").size(), 1u);

  // Reparented under the model (keeping its place), the crate moves with it.
  game->find("Crate")->setParent(model);
  frame();
  model->transform.setPosition({0, 0, 3});
  EXPECT_EQ(seen(frame(), "#C9C2B8"), std::vector<vec3>{vec3(4, 0, 3)});

  GameObject* copy = game->scene().spawn(*game->find("Glass"), nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  copy->transform.setPosition({-6, 0, 0});
  EXPECT_EQ(drawn(frame(), screen(world->last()).transparent, "#8EC5E8").size(), 2u) << "a spawned copy is drawn";
  game->scene().destroy(copy);
  game->scene().destroy(game->find("Model/Arm"));
  const DrawList& after = frame();
  EXPECT_EQ(drawn(after, screen(after).transparent, "#8EC5E8").size(), 1u) << "gone with its object";
  EXPECT_TRUE(seen(after, "#F07A1A").empty());
  EXPECT_EQ(seen(after, "#D6392E").size(), 1u) << "the rest of the model stays";
}

TEST_F(RenderWorldTest, ALookChangedAfterLoadingIsDrawn) {
  frame();
  Shape* crate = shape("Crate");
  crate->setColor(vec4(0.8f, 0.2f, 0.2f, 0.5f));
  const DrawList& list = frame();
  EXPECT_TRUE(seen(list, "#C9C2B8").empty());
  EXPECT_EQ(drawn(list, screen(list).transparent, "#CC3333").size(), 1u) << "see-through now, in its new colour";
  crate->setKind(Shape::Sphere);
  crate->setColor(vec4(0.8f, 0.2f, 0.2f, 1));
  const DrawList& solid = frame();
  ASSERT_EQ(drawn(solid, screen(solid).opaque, "#CC3333").size(), 1u);
  for (const DrawRange& r : screen(solid).opaque)
    if (drawn(solid, {r}, "#CC3333").size() == 1) {
      EXPECT_EQ(r.mesh, MeshId(Shape::Sphere)) << "drawn as a sphere";
    }
}

TEST_F(RenderWorldTest, AHitKnocksBackAndFlashesItsModelInTheFramesItLastsOnly) {
  frame();
  ViewEffects::Hit blow;
  blow.model = game->find("Model");
  blow.push = {0, 0, 1};
  viewEffects(game->engine())->hit(blow);
  const DrawList& struck = frame();
  const std::vector<vec3> head = drawn(struck, screen(struck).opaque, "#4C5560");
  EXPECT_TRUE(head.empty()) << "the head is drawn flashed, not in its own colour";
  int knocked = 0;
  for (const DrawRange& r : screen(struck).opaque)
    for (uint32_t i = r.first; i < r.first + r.count; ++i)
      if (at(struck.instances[i]).z > 0.01f && at(struck.instances[i]).z < 1) ++knocked;
  EXPECT_EQ(knocked, 3) << "the three parts, pushed along the blow";
  EXPECT_TRUE(seen(struck, "#C9C2B8") == std::vector<vec3>{vec3(4, 0, 0)}) << "the crate beside it is not";
  // Over, the kept draws are their objects' again, exactly.
  game->run(0.5);
  world->frame(game->engine(), FrameSetup{});
  int checked = 0;
  world->forEachDraw([&](const Shape& s, const DrawInstance& in) {
    const mat4 w = s.gameObject->transform.worldMatrix();
    EXPECT_EQ(std::memcmp(in.world, &w[0][0], sizeof in.world), 0) << s.gameObject->path();
    EXPECT_EQ(in.color[0], toLinear(vec3(s.color())).r) << s.gameObject->path() << ": lit colours go up linear";
    ++checked;
  });
  EXPECT_EQ(checked, 7);
}

TEST(RenderWorld, NoSceneDrawsNothingAndAnEmptySceneShowsTheSky) {
  TempContent content;
  content.scene(0, R"({"sky": "#102030", "objects": []})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  const DrawList& list = renderWorld(game.engine())->frame(game.engine(), FrameSetup{});
  EXPECT_TRUE(list.scene);
  EXPECT_TRUE(list.views.empty());
  EXPECT_NEAR(list.emptyColor.b, 0x30 / 255.0f, 1e-6f) << "no camera: the sky fills the screen";
}

// A look key that is not understood keeps its default and is reported once, when the scene is
// first drawn; the keys that were understood still apply.
TEST(RenderWorld, ALookKeyNotUnderstoodKeepsItsDefaultAndIsReportedOnce) {
  TempContent content;
  content.scene(0, R"({"sky": "#12", "fog": 5, "ambient": [0.5, 0.25, 1], "objects": []})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  EXPECT_TRUE(game.faults().empty()) << "reported when drawn, not when loaded";
  RenderWorld* world = renderWorld(game.engine());
  for (int i = 0; i < 3; ++i) {
    game.frame();
    world->frame(game.engine(), FrameSetup{});
  }
  const std::vector<std::string> faults = game.faults();
  ASSERT_EQ(faults.size(), 2u) << ::testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("/sky: not understood"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("/fog: not understood"), std::string::npos) << faults[1];
  const SceneLook& look = game.scene().look;
  EXPECT_EQ(look.sky, SceneLook{}.sky);
  EXPECT_FALSE(look.fog);
  EXPECT_EQ(look.ambient, vec3(0.5f, 0.25f, 1));
}

}  // namespace

namespace {

// Every draw of a model's mesh in the screen's solid draws: its mesh and where it stands.
std::vector<std::pair<MeshId, vec3>> modelDraws(const DrawList& list) {
  std::vector<std::pair<MeshId, vec3>> out;
  for (const DrawRange& r : screen(list).opaque)
    if (r.mesh >= kPrimitiveMeshes)
      for (uint32_t i = r.first; i < r.first + r.count; ++i) out.emplace_back(r.mesh, at(list.instances[i]));
  return out;
}

}  // namespace

TEST(ModelDraws, EachNodeIsDrawnByTheObjectAtItsPathAndCopiesDrawTheirOwn) {
  TempContent content;
  content.copyFromGame("models/robot.glb");
  // The robot's part "Upper" stands far above where the model puts it, as a clip might move it;
  // the model's other parts have no objects of their own.
  content.scene(0, R"({"objects": [
    {"name": "Camera", "position": [0, 3, -12], "components": [{"type": "Camera"}]},
    {"name": "Sun", "euler": [50, -30, 0], "components": [{"type": "Light"}]},
    {"name": "Robot", "position": [0, 0, 5], "components": [{"type": "Model", "file": "models/robot.glb"}],
     "children": [{"name": "Upper", "position": [0, 9, 0]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  std::string why;
  auto model = MeshLibrary::global().model(content.root(), "models/robot.glb", why);
  ASSERT_TRUE(model) << why;
  const Model& m = model->model;
  game.frame();
  RenderWorld& world = *renderWorld(game.engine());
  const auto draws = modelDraws(world.frame(game.engine(), FrameSetup{}));
  size_t meshNodes = 0;
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const ModelNode& n = m.nodes[i];
    const std::string path = "Robot/" + m.path(static_cast<int>(i));
    GameObject* o = game.find(path.c_str());
    ASSERT_NE(o, nullptr) << path << ": made where the scene has no object";
    if (path != "Robot/Upper") {
      EXPECT_NEAR(glm::distance(o->transform.localPosition(), n.position), 0, 1e-6f) << path << ": placed as the model places it";
    }
    if (n.mesh < 0) continue;
    ++meshNodes;
    const MeshId id = model->meshIds[static_cast<size_t>(n.mesh)];
    const vec3 where = o->transform.position();
    EXPECT_EQ(std::count_if(draws.begin(), draws.end(), [&](auto& d) { return d.first == id && glm::distance(d.second, where) < 1e-4f; }), 1)
        << path << ": drawn once, where its object is";
  }
  EXPECT_EQ(draws.size(), meshNodes);
  EXPECT_NEAR(game.find("Robot/Upper")->transform.position().y, 9, 1e-5f);
  EXPECT_GT(game.find("Robot/Upper/Head")->transform.position().y, 9) << "a made part hangs from the scene's own";

  GameObject* copy = game.scene().spawn(*game.find("Robot"));
  ASSERT_NE(copy, nullptr);
  copy->transform.setPosition({3, 0, 5});
  game.frame();
  EXPECT_EQ(modelDraws(world.frame(game.engine(), FrameSetup{})).size(), 2 * meshNodes) << "the copy is drawn whole, once";
}
