// The on-screen kits (joystick, walking controller, minimap, vehicle) and the finger dispatch
// that the screen buttons and the joystick stand on.
#include <gtest/gtest.h>

#include <cmath>

#include "iron/anim.h"
#include "iron/kits.h"
#include "iron/physics.h"
#include "iron/ui.h"
#include "support/run_game.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;
using testing_support::touch;

namespace {


// Two clips for the hero model: standing and walking.
const char* kHeroClips = R"([
  {"name": "idle", "length": 1, "wrap": "loop", "tracks": [{"part": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0, 0]]}]},
  {"name": "walk", "length": 1, "wrap": "loop", "tracks": [{"part": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0.1, 0]]}]}
])";

// A joystick on the left half of the screen with its knob, wired to a hero model.
std::string joystickScene(float range, const std::string& extra = "") {
  return R"({"objects": [
    {"name": "Hero", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Stick", "components": [{"type": "UIRect", "anchor": [0.25, 0.5], "size": [200, 200]},
        {"type": "Joystick", "Robot": "Hero", "stick": "Canvas/Stick/Knob", "range": )" +
         std::to_string(range) + R"(}],
       "children": [{"name": "Knob", "components": [{"type": "UIRect", "size": [80, 80]}, {"type": "Image"}]}]}]})" +
         (extra.empty() ? "" : ",\n" + extra) + "]}";
}

struct KitsTest : ::testing::Test {
  TempContent content;
  void SetUp() override { content.file("clips/hero.json", kHeroClips); }
};

// --- joystick ----------------------------------------------------------------------------------

struct AxisCase {
  const char* what;
  float range;
  int screenW, screenH;
  vec2 dragPx;    // finger motion from the stick's centre, pixels
  vec2 expected;  // Horizontal, Vertical
};

TEST_F(KitsTest, JoystickFeedsItsDisplacementAsAxesWhileHeld) {
  const float full = 110 * 0.0015f, diag = 110 / std::sqrt(2.0f) * 0.0015f;
  const AxisCase cases[] = {
      {"at rest under the finger", 110, 1280, 720, {0, 0}, {0, 0}},
      {"half range right", 110, 1280, 720, {55, 0}, {55 * 0.0015f, 0}},
      {"full range up", 110, 1280, 720, {0, 110}, {0, full}},
      {"beyond range left: held at the range", 110, 1280, 720, {-300, 0}, {-full, 0}},
      {"beyond range diagonally: held on the circle", 110, 1280, 720, {300, -300}, {diag, -diag}},
      {"double-size screen: pixels are halved into reference units", 110, 2560, 1440, {110, 0}, {55 * 0.0015f, 0}},
      {"long range: the axis itself stops at 1", 1000, 1280, 720, {900, 0}, {1, 0}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.what);
    content.scene(0, joystickScene(c.range));
    EngineConfig cfg;
    cfg.width = c.screenW;
    cfg.height = c.screenH;
    TestGame game(content, cfg);
    ASSERT_TRUE(game.start(0));
    game.frame();
    const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();
    UIRect* knob = game.find("Canvas/Stick/Knob")->get<UIRect>();
    const float scale = c.screenW / 1280.0f;

    game.frame({touch(InputEvent::TouchDown, 7, centre)});
    game.frame({touch(InputEvent::TouchMove, 7, centre + c.dragPx)});
    EXPECT_NEAR(game.engine().input.axis("Horizontal"), c.expected.x, 1e-4);
    EXPECT_NEAR(game.engine().input.axis("Vertical"), c.expected.y, 1e-4);
    // The knob travels with the finger, in reference units, as far as the range.
    vec2 travel = c.dragPx / scale;
    if (glm::length(travel) > c.range) travel *= c.range / glm::length(travel);
    EXPECT_NEAR(knob->offset.x, travel.x, 1e-3);
    EXPECT_NEAR(knob->offset.y, travel.y, 1e-3);
    // Still held a frame later without motion: the axes keep their value.
    game.frame();
    EXPECT_NEAR(game.engine().input.axis("Horizontal"), c.expected.x, 1e-4);

    game.frame({touch(InputEvent::TouchUp, 7, centre + c.dragPx)});
    EXPECT_EQ(game.engine().input.axis("Horizontal"), 0);
    EXPECT_EQ(game.engine().input.axis("Vertical"), 0);
    EXPECT_EQ(knob->offset, vec2(0, 0)) << "the knob returns to rest";
  }
}

// The game's routing drives the hero's clips on drags and releases (tests/cameras/); a hidden stick
// lets go without it.
TEST_F(KitsTest, HiddenJoystickLetsGoOfItsFingerWithoutRoutingClips) {
  // The panther takes off with a thumb on the stick: its panel is hidden, then the thumb lifts.
  content.scene(0, joystickScene(110));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  ClipPlayer* clips = game.find("Hero")->get<ClipPlayer>();
  const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();
  game.frame({touch(InputEvent::TouchDown, 3, centre)});
  game.frame({touch(InputEvent::TouchMove, 3, centre + vec2(60, 0))});
  EXPECT_GT(game.engine().input.axis("Horizontal"), 0);
  game.find("Canvas/Stick")->setActive(false);
  clips->play("idle");  // stands in for the flying clip
  game.frame({touch(InputEvent::TouchMove, 3, centre + vec2(80, 0))});
  EXPECT_EQ(game.engine().input.axis("Horizontal"), 0) << "a hidden stick feeds nothing";
  clips->stop("idle");
  game.frame({touch(InputEvent::TouchUp, 3, centre + vec2(80, 0))});
  EXPECT_FALSE(clips->isPlaying("idle") || clips->isPlaying("walk")) << "the hidden stick's release routed clips";
  EXPECT_EQ(game.find("Canvas/Stick/Knob")->get<UIRect>()->offset, vec2(0, 0));
  EXPECT_TRUE(game.faults().empty());
}

// --- buttons and fingers -----------------------------------------------------------------------

// Counts the presses and releases of the test's buttons.
class PressCounter : public Component {
 public:
  static void describe(Fields<PressCounter>& f) {
    f.handler("ADown", &PressCounter::ADown).handler("AUp", &PressCounter::AUp);
    f.handler("BDown", &PressCounter::BDown).handler("BUp", &PressCounter::BUp);
  }
  int aDown = 0, aUp = 0, bDown = 0, bUp = 0;
  void ADown() { ++aDown; }
  void AUp() { ++aUp; }
  void BDown() { ++bDown; }
  void BUp() { ++bUp; }
};

std::string button(const char* name, const char* anchor, const char* down, const char* up, const char* more = "") {
  return std::string(R"({"name": ")") + name + R"(", "components": [{"type": "UIRect", "anchor": )" + anchor +
         R"(, "size": [200, 200]}, {"type": "Button")" + more + R"(, "onPress": [{"target": "Counter", "type": "PressCounter", "handler": ")" +
         down + R"("}], "onRelease": [{"target": "Counter", "type": "PressCounter", "handler": ")" + up + R"("}]}]})";
}

struct ButtonsTest : KitsTest {
  void SetUp() override {
    KitsTest::SetUp();
    testing_support::registerAllTypes();
    if (!TypeRegistry::global().find("PressCounter")) TypeRegistry::global().add<PressCounter>("PressCounter");
  }
  // Buttons A (left) and B (right) on the screen; C in a hidden panel; D not interactable.
  void buildScene() {
    content.scene(0, R"({"objects": [{"name": "Counter", "components": [{"type": "PressCounter"}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [)" +
                         button("A", "[0.25, 0.5]", "ADown", "AUp") + "," + button("B", "[0.75, 0.5]", "BDown", "BUp") +
                         R"(, {"name": "Panel", "active": false, "components": [{"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]}],
                            "children": [)" +
                         button("C", "[0.5, 0.8]", "ADown", "AUp") + "]}," +
                         button("D", "[0.5, 0.2]", "BDown", "BUp", R"(, "interactable": false)") + "]}]}");
  }
};

TEST_F(ButtonsTest, TwoFingersHoldTwoButtonsAndReleaseThemIndependently) {
  buildScene();
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  auto* n = game.find("Counter")->get<PressCounter>();
  const vec2 a = game.find("Canvas/A")->get<UIRect>()->rect.center();
  const vec2 b = game.find("Canvas/B")->get<UIRect>()->rect.center();

  game.frame({touch(InputEvent::TouchDown, 1, a)});
  game.frame({touch(InputEvent::TouchDown, 2, b)});
  EXPECT_EQ(n->aDown, 1);
  EXPECT_EQ(n->bDown, 1);
  EXPECT_EQ(n->aUp + n->bUp, 0);
  // Finger 2 wanders over A: A is not pressed again, B stays held.
  game.frame({touch(InputEvent::TouchMove, 2, a + vec2(5, 0))});
  EXPECT_EQ(n->aDown, 1);
  EXPECT_EQ(n->bUp, 0);
  game.frame({touch(InputEvent::TouchUp, 1, a)});
  EXPECT_EQ(n->aUp, 1);
  EXPECT_EQ(n->bUp, 0) << "lifting one finger released the other's button";
  // Finger 2 lifts over A, far from B: B is released, A is not touched.
  game.frame({touch(InputEvent::TouchUp, 2, a + vec2(5, 0))});
  EXPECT_EQ(n->bUp, 1);
  EXPECT_EQ(n->aUp, 1);
  EXPECT_EQ(n->aDown, 1);
}

TEST_F(ButtonsTest, AReleaseOutsideTheButtonOrAfterItWasHiddenStillReleasesIt) {
  buildScene();
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  auto* n = game.find("Counter")->get<PressCounter>();
  const vec2 a = game.find("Canvas/A")->get<UIRect>()->rect.center();
  const vec2 b = game.find("Canvas/B")->get<UIRect>()->rect.center();

  game.frame({touch(InputEvent::TouchDown, 1, a)});
  game.frame({touch(InputEvent::TouchMove, 1, {5, 5})});
  game.frame({touch(InputEvent::TouchUp, 1, {5, 5})});
  EXPECT_EQ(n->aDown, 1);
  EXPECT_EQ(n->aUp, 1);

  // Pressed, then hidden while held (a panel paused meanwhile), then the finger lifts.
  game.frame({touch(InputEvent::TouchDown, 4, b)});
  game.find("Canvas/B")->setActive(false);
  game.frame();
  EXPECT_EQ(n->bUp, 0);
  game.frame({touch(InputEvent::TouchCancel, 4, b)});
  EXPECT_EQ(n->bDown, 1);
  EXPECT_EQ(n->bUp, 1) << "a cancelled touch releases its button";
}

TEST_F(ButtonsTest, HiddenOrNonInteractableButtonsTakeNoPress) {
  buildScene();
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  auto* n = game.find("Counter")->get<PressCounter>();
  const vec2 c{640, 720 * 0.8f};  // where C would be, had its panel been shown
  const vec2 d = game.find("Canvas/D")->get<UIRect>()->rect.center();
  const vec2 a = game.find("Canvas/A")->get<UIRect>()->rect.center();

  game.frame({touch(InputEvent::TouchDown, 1, c), touch(InputEvent::TouchDown, 2, d)});
  game.frame({touch(InputEvent::TouchUp, 1, c), touch(InputEvent::TouchUp, 2, d)});
  EXPECT_EQ(n->aDown + n->bDown + n->aUp + n->bUp, 0);

  // A disabled button component is not interactable either.
  game.find("Canvas/A")->get<Button>()->setEnabled(false);
  game.frame({touch(InputEvent::TouchDown, 3, a)});
  game.frame({touch(InputEvent::TouchUp, 3, a)});
  EXPECT_EQ(n->aDown, 0);

  // Shown again and made interactable, the same buttons answer.
  game.find("Canvas/Panel")->setActive(true);
  game.find("Canvas/D")->get<Button>()->interactable = true;
  game.frame();
  game.frame({touch(InputEvent::TouchDown, 1, c), touch(InputEvent::TouchDown, 2, d)});
  EXPECT_EQ(n->aDown, 1);
  EXPECT_EQ(n->bDown, 1);
}

TEST_F(KitsTest, FillAmountStaysWithinZeroAndOne) {
  content.scene(0, R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Bar", "components": [{"type": "UIRect"}, {"type": "Image", "filled": true, "fill": -0.3}]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  Image* bar = game.find("Canvas/Bar")->get<Image>();
  EXPECT_EQ(bar->fill(), 0.0f) << "as loaded from the scene";
  const std::pair<float, float> cases[] = {{-0.5f, 0}, {-1e-7f, 0}, {0.25f, 0.25f}, {1.5f, 1}};
  for (auto [in, out] : cases) {
    bar->setFill(in);
    EXPECT_EQ(bar->fill(), out) << in;
  }
}

// --- walking controller ------------------------------------------------------------------------

// A walker on a wide floor, read against the view "View" (or world axes), with the joystick's
// range at 1000 so that a drag of d pixels gives an axis of d x 0.0015. `fields` go on its
// WalkController, `children` under it, `more` into the scene.
std::string walkerScene(const std::string& view, const std::string& fields = "", const std::string& more = "",
                        const std::string& children = "") {
  return joystickScene(1000, R"(
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [400, 1, 400]}]},
    {"name": "Walker", "position": [0, 0.5, 0], "components": [{"type": "CharacterMover"},
      {"type": "WalkController", "speed": 6, "turnSpeed": 720, "view": )" + view + fields + "}], \"children\": [" + children + "]}" + more);
}

float headingOf(const GameObject& o) {
  const vec3 f = o.transform.forward();
  return std::atan2(f.x, f.z) * kRad2Deg;
}

TEST_F(KitsTest, WalkControllerWalksWhereTheStickPointsOnTheViewsGroundAtTheSpeedOfThePush) {
  struct Case {
    const char* what;
    float viewYaw;  // -1: no view
    vec2 drag;      // pixels from where the finger landed
    vec3 way;       // expected direction of walking
    float speed;    // expected units per second
  };
  // A full push is an axis of 0.225 (150 pixels here); the first tenth of it is rest.
  const float part = (120 * 0.0015f - 0.0225f) / (0.225f - 0.0225f);
  const Case cases[] = {
      {"no view: stick right is world +X", -1, {667, 0}, {1, 0, 0}, 6},
      {"view turned right: stick up walks the view's forward", 90, {0, 200}, {1, 0, 0}, 6},
      {"view turned right: stick right walks the view's right", 90, {667, 0}, {0, 0, -1}, 6},
      {"up and to the right walks diagonally away", 0, {150, 150}, glm::normalize(vec3(1, 0, 1)), 6},
      {"a part push walks slowly", 0, {0, 120}, {0, 0, 1}, 6 * part},
      {"past a full push is full speed", 0, {0, 400}, {0, 0, 1}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    content.scene(0, walkerScene(c.viewYaw < 0 ? "null" : "\"View\"", "",
                                 R"(, {"name": "View", "euler": [20, )" + std::to_string(c.viewYaw) + R"(, 0]})"));
    TestGame game(content);
    ASSERT_TRUE(game.start(0));
    game.frame();
    // A floating stick would take the finger anywhere; this one measures from where it landed.
    const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();
    GameObject* walker = game.find("Walker");
    game.frame({touch(InputEvent::TouchDown, 1, centre)});
    game.frame({touch(InputEvent::TouchMove, 1, centre + c.drag)});
    game.run(0.3);  // turned to face the way
    const vec3 start = walker->transform.position();
    game.run(1.0);
    const vec3 moved = walker->transform.position() - start;
    EXPECT_NEAR(glm::length(vec2(moved.x, moved.z)), c.speed, 0.05);
    EXPECT_NEAR(glm::dot(glm::normalize(vec3(moved.x, 0, moved.z)), c.way), 1, 1e-3);
    EXPECT_NEAR(glm::dot(walker->transform.forward(), c.way), 1, 1e-3) << "faces where it walks";
    EXPECT_NEAR(walker->transform.position().y, 0, 0.05) << "came down onto the ground and stays on it";
  }
}

// The walker turns toward its way at turnSpeed whatever the frame rate, and a thumb resting inside
// the dead zone (a tenth of a full push) neither walks nor turns it.
TEST_F(KitsTest, WalkControllerTurnsAtItsCappedRateAndRestsInsideTheDeadZone) {
  struct Case {
    const char* what;
    vec2 drag;
    double degrees;  // turned in the first 0.2 s
    double metres;   // walked in that time
  };
  const Case cases[] = {
      {"stick pushed straight back: a half turn at 720 degrees a second", {0, -150}, 144, 0.2 * 6},
      {"stick pushed right: a quarter turn, then no more", {150, 0}, 90, 0.2 * 6},
      {"a thumb resting 14 pixels off the middle", {10, -10}, 0, 0},
  };
  for (const Case& c : cases)
    for (const double dt : {1.0 / 60.0, 0.1}) {
      SCOPED_TRACE(std::string(c.what) + " at a frame time of " + std::to_string(dt));
      content.scene(0, walkerScene("null"));
      TestGame game(content);
      ASSERT_TRUE(game.start(0));
      game.frame();
      const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();
      GameObject* walker = game.find("Walker");
      game.frame({touch(InputEvent::TouchDown, 1, centre)}, dt);
      const vec3 start = walker->transform.position();
      float turned = 0;
      for (int i = 0; i < std::lround(0.2 / dt); ++i) {
        const float before = headingOf(*walker);
        game.frame(i == 0 ? std::vector<InputEvent>{touch(InputEvent::TouchMove, 1, centre + c.drag)} : std::vector<InputEvent>{}, dt);
        turned += std::abs(std::remainder(headingOf(*walker) - before, 360.0f));
      }
      EXPECT_NEAR(turned, c.degrees, 0.5);
      const vec3 moved = walker->transform.position() - start;
      EXPECT_NEAR(glm::length(vec2(moved.x, moved.z)), c.metres, 0.05);
    }
}

// The stick is read against the view's heading when the push began: a view that swings round
// while the stick is held (a chase camera catching up with the walker) does not steer the walker;
// the next push reads the view anew. A view carried by the walker is not swung round by its turns.
TEST_F(KitsTest, WalkControllerKeepsThePushesViewHeadingAndLeavesACarriedViewWhereItWas) {
  content.scene(0, walkerScene("\"Walker/View\"", "", "", R"({"name": "View", "position": [0, 3, -7]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();
  GameObject* walker = game.find("Walker");
  GameObject* view = game.find("Walker/View");
  game.frame({touch(InputEvent::TouchDown, 1, centre)});
  game.frame({touch(InputEvent::TouchMove, 1, centre + vec2(150, 0))});
  game.run(0.3);
  EXPECT_NEAR(headingOf(*walker), 90, 0.5) << "walks to the right of the view";
  EXPECT_NEAR(headingOf(*view), 0, 0.01) << "the view stayed as it was";
  view->transform.setRotation(eulerToQuat({0, 90, 0}));  // the camera catches up
  game.run(0.5);
  EXPECT_NEAR(headingOf(*walker), 90, 0.5) << "the same push keeps its way";
  game.frame({touch(InputEvent::TouchUp, 1, centre + vec2(150, 0))});
  game.frame({touch(InputEvent::TouchDown, 1, centre)});
  game.frame({touch(InputEvent::TouchMove, 1, centre + vec2(150, 0))});
  game.run(0.3);
  EXPECT_NEAR(std::abs(headingOf(*walker)), 180, 0.5) << "a new push: right of the turned view";
}

// On a strike button's press the walker turns to the nearest target within reach on its target
// layers, and no further than that.
TEST_F(KitsTest, WalkControllerTurnsToTheNearestTargetInReachWhenItStrikes) {
  content.settings(R"({"layers": ["Default", "Enemy"]})");
  struct Case {
    const char* what;
    std::string targets;  // objects round the walker, which faces +Z
    float heading;        // expected after the press
  };
  auto target = [](const char* name, float x, float z, const char* layer) {
    return std::string(R"(, {"name": ")") + name + R"(", "layer": ")" + layer + R"(", "position": [)" + std::to_string(x) +
           ", 0, " + std::to_string(z) + R"(], "components": [{"type": "CapsuleCollider", "isTrigger": true, "center": [0, 1, 0]}]})";
  };
  const Case cases[] = {
      {"one to the right", target("A", 2, 0, "Enemy"), 90},
      {"the nearer of two, behind", target("A", 2.5f, 0, "Enemy") + target("B", 0, -1.5f, "Enemy"), 180},
      {"one out of reach", target("A", 4, 0, "Enemy"), 0},
      {"one on another layer", target("A", 2, 0, "Default"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The punch button sits on the canvas beside the stick.
    std::string scene = walkerScene("null", R"(, "strikes": ["Canvas/Punch"], "targetLayers": ["Enemy"], "reach": 3)", c.targets);
    const std::string knob = R"({"type": "Image"}]}]})";
    scene.replace(scene.find(knob), knob.size(),
                  knob + R"(, {"name": "Punch", "components": [{"type": "UIRect", "anchor": [0.8, 0.3], "size": [120, 120]}, {"type": "Button"}]})");
    content.scene(0, scene);
    TestGame game(content);
    ASSERT_TRUE(game.start(0));
    game.frame();
    ASSERT_TRUE(game.faults().empty()) << game.faults().front();
    GameObject* walker = game.find("Walker");
    game.run(0.2);
    iron::InputEvent press{InputEvent::Press};
    press.path = "Canvas/Punch";
    game.frame({press});
    game.run(0.3);
    EXPECT_NEAR(std::remainder(headingOf(*walker) - c.heading, 360.0f), 0, 0.6);
  }
}

// --- vehicle -----------------------------------------------------------------------------------

// Keeps the last engine hum the car asked for.
class HumProbe : public AudioDevice {
 public:
  bool on = false;
  float pitch = 0;
  void setEngineHum(bool o, float p, float) override {
    on = o;
    pitch = p;
  }
};

TEST_F(KitsTest, CarDrivesBrakesAndSteersFromItsButtons) {
  content.scene(0, R"({"objects": [
    {"name": "Car", "components": [{"type": "RigidBody", "mass": 1000, "useGravity": false},
       {"type": "VehicleController", "backLights": "Car/BackLights"}],
     "children": [{"name": "BackLights", "active": false}]}]})");
  TestGame game(content);
  HumProbe hum;
  HumProbe* ears = &hum;
  game.services.audio.to = &hum;
  ASSERT_TRUE(game.start(0));
  GameObject* car = game.find("Car");
  auto* drive = car->get<VehicleController>();
  GameObject* lights = game.find("Car/BackLights");

  game.frame();
  EXPECT_TRUE(ears->on);
  const float idlePitch = ears->pitch;
  drive->AccelDown();
  game.run(0.5);
  EXPECT_NEAR(drive->speed(), 15, 1) << "30 units per second squared for half a second";
  EXPECT_GT(car->transform.position().z, 3);
  EXPECT_NEAR(car->transform.position().x, 0, 1e-3);
  EXPECT_GT(ears->pitch, idlePitch) << "the hum rises with speed";
  // The sounds list (the state file's) shows the hum once, at the pitch it plays at.
  auto hums = [&] {
    std::vector<float> out;
    for (const SoundPlayed& s : game.engine().sounds())
      if (s.name == "engine") out.push_back(s.pitch);
    return out;
  };
  EXPECT_EQ(hums(), std::vector<float>{ears->pitch});
  EXPECT_FALSE(lights->activeSelf());

  drive->RightDown();
  game.run(0.5);
  EXPECT_GT(car->transform.forward().x, 0.3) << "steering right turns right";
  drive->RightUp();
  drive->AccelUp();

  drive->BrakeDown();
  game.frame();
  EXPECT_TRUE(lights->activeSelf()) << "back lights while braking";
  game.run(1.0);
  EXPECT_LE(drive->speed(), 0);
  drive->BrakeUp();
  game.frame();
  EXPECT_FALSE(lights->activeSelf());

  drive->setEnabled(false);
  EXPECT_FALSE(ears->on) << "a disabled car is silent";
  EXPECT_TRUE(hums().empty());
}

TEST_F(KitsTest, VehicleCameraSitsBehindAndAboveTheCarAndSwingsRoundDamped) {
  content.scene(0, R"({"objects": [
    {"name": "Car", "position": [5, 0, 5], "euler": [0, 90, 0]},
    {"name": "Cam", "components": [{"type": "VehicleCamera", "target": "Car"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  Transform& cam = game.find("Cam")->transform;
  Transform& car = game.find("Car")->transform;
  auto behind = [&] { return vec2(car.position().x - cam.position().x, car.position().z - cam.position().z); };
  game.frame();
  EXPECT_NEAR(glm::distance(cam.position(), vec3(-5, 5, 5)), 0, 1e-3) << "10 behind, 5 above, at once";
  EXPECT_GT(glm::dot(cam.forward(), vec3(1, 0, 0)), 0.8) << "looks at the car";

  // Driving on at speed keeps the distance; a turn and a climb are followed gradually.
  car.setPosition({45, 0, 5});
  game.frame();
  EXPECT_NEAR(glm::length(behind()), 10, 1e-3);
  car.setEulerAngles({0, 0, 0});
  car.setPosition({45, 4, 5});
  game.frame();
  EXPECT_GT(behind().x, 5) << "swung round at once";
  EXPECT_LT(cam.position().y, 8) << "climbed at once";
  game.run(3.0);
  EXPECT_NEAR(behind().x, 0, 0.01);
  EXPECT_NEAR(behind().y, 10, 0.01);
  EXPECT_NEAR(cam.position().y, 9, 0.01);
}

// --- the kits in the game ----------------------------------------------------------------------

// The playground scene run by the game itself from a script of touches: the stick walks the hero
// (4.5 units per second at a full push of the 150-unit range), the
// accelerator drives the car, and the map follows the hero form in play, or waits when the hero
// number points past its list.
TEST(KitsInTheGame, StickWalksTheHeroAndTheMapFollowsTheHeroFormInPlay) {
  const std::string script = testing_support::tempPath("kits_playground.txt");
  testing_support::writeFile(script,
                             "0.1 touch-down 1 200 200\n"
                             "0.2 touch-move 1 350 200\n"
                             "0.3 press Canvas/Accel\n"
                             "2.0 touch-up 1 350 200\n"
                             "2.0 release Canvas/Accel\n");
  const std::pair<const char*, bool> heroes[] = {{"2", true}, {"3", false}};
  for (auto [hero, follows] : heroes) {
    SCOPED_TRACE(std::string("hero ") + hero);
    auto r = testing_support::runGame({"--headless", "--content", IRONSHIFT_SOURCE_CONTENT, "--catalogue",
                                       "test/kits_catalogue.json", "--scene", "0", "--hero", hero, "--script", script,
                                       "--seconds", "3"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const auto* walker = testing_support::stateObject(r.state, "Walker");
    const auto* car = testing_support::stateObject(r.state, "Car");
    const auto* map = testing_support::stateObject(r.state, "Cameras/MapCamera");
    ASSERT_TRUE(walker && car && map);
    const float wx = (*walker)["position"][0], wz = (*walker)["position"][2];
    EXPECT_NEAR(wx, 4.5 * 1.8, 0.2);
    EXPECT_NEAR(wz, 0, 0.05);
    EXPECT_EQ((*walker)["clips"][0]["name"], "idle") << "released: idle again";
    EXPECT_GT(float((*car)["position"][2]), 20);
    const vec3 at{(*map)["position"][0], (*map)["position"][1], (*map)["position"][2]};
    if (follows) EXPECT_NEAR(glm::distance(at, vec3(wx, 60, wz)), 0, 0.01);
    else EXPECT_EQ(at, vec3(0, 60, 0));
    EXPECT_TRUE(r.state["log"].empty()) << r.state["log"].dump();
  }
}

}  // namespace
