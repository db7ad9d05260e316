// The game's routing of the engine's on-screen joystick and minimap: the walk and idle clips of
// the joystick's hero model, and the entry of the minimap's list that it follows.
#include <gtest/gtest.h>

#include "cameras/kit_routing.h"
#include "iron/anim.h"
#include "iron/kits.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;
using testing_support::touch;

namespace {


// A joystick wired to a hero model with a standing and a walking clip.
struct Routing : ::testing::Test {
  // Scene and clip files are written here before a `TestGame` is built on them, so a test can
  // replace scene 0 after `SetUp` and still have the game load its own version.
  TempContent content;
  void SetUp() override {
    content.file("clips/hero.json", R"([
  {"name": "idle", "length": 1, "wrap": "loop", "tracks": [{"part": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0, 0]]}]},
  {"name": "walk", "length": 1, "wrap": "loop", "tracks": [{"part": "", "property": "position", "keys": [[0, 0, 0, 0], [1, 0, 0.1, 0]]}]}
])");
    content.scene(0, R"({"objects": [
    {"name": "Hero", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Stick", "components": [{"type": "UIRect", "anchor": [0.25, 0.5], "size": [200, 200]},
        {"type": "Joystick", "Robot": "Hero", "stick": "Canvas/Stick/Knob", "range": 110}],
       "children": [{"name": "Knob", "components": [{"type": "UIRect", "size": [80, 80]}, {"type": "Image"}]}]}]}]})");
  }
};

// Each case starts with idle playing, so `idleAfterDrag` true means that the drag left the clips
// alone, and both flags false means that idle was stopped without walk taking its place.
struct RoutingCase {
  const char* what;
  bool human, chaal;
  bool idleAfterDrag, walkAfterDrag;
};

TEST_F(Routing, JoystickDragsAndReleasesDriveTheHerosWalkAndIdleClips) {
  // With both flags set a drag swaps idle for walk. With `human` alone it stops idle and starts
  // nothing. Without `human`, `chaal` has no effect and idle plays on.
  const RoutingCase cases[] = {
      {"walking", true, true, false, true},
      {"running: the stick leaves the run clip alone and stops the others", true, false, false, false},
      {"routing off", false, true, true, false},
  };
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestGame game(content);
    // The flags are static and outlive a game, so from the second case on this also checks that
    // the values the previous case set are gone.
    ASSERT_FALSE(game::Joystick::human || game::Joystick::chaal) << "false before any joystick";
    ASSERT_TRUE(game.start(0));
    game.frame();
    EXPECT_TRUE(game::Joystick::human && game::Joystick::chaal) << "a joystick's creation sets both";
    ClipPlayer* clips = game.find("Hero")->get<ClipPlayer>();
    clips->play("idle");
    // The case's flags go in only after the first frame, because the joystick's creation in that
    // frame sets both to true and would overwrite them.
    game::Joystick::human = c.human;
    game::Joystick::chaal = c.chaal;
    const vec2 centre = game.find("Canvas/Stick")->get<UIRect>()->rect.center();

    // Down, move and up all carry touch id 3, so they count as one finger. The move of 40 stays
    // well inside the joystick's range of 110.
    game.frame({touch(InputEvent::TouchDown, 3, centre)});
    EXPECT_TRUE(clips->isPlaying("idle")) << "the press itself routes nothing";
    game.frame({touch(InputEvent::TouchMove, 3, centre + vec2(40, 0))});
    EXPECT_EQ(clips->isPlaying("idle"), c.idleAfterDrag);
    EXPECT_EQ(clips->isPlaying("walk"), c.walkAfterDrag);

    game.frame({touch(InputEvent::TouchUp, 3, centre + vec2(40, 0))});
    // In the running case the drag stopped idle, so the release must start it again. With routing
    // off idle was never stopped, which is why `idleAfterDrag` also satisfies this.
    EXPECT_EQ(clips->isPlaying("idle"), c.human || c.idleAfterDrag) << "a release plays idle whenever routing is on";
    EXPECT_FALSE(clips->isPlaying("walk"));
    EXPECT_TRUE(game.faults().empty());
  }
}

TEST_F(Routing, MinimapFollowsEntryIAndWaitsSilentlyWhenThereIsNone) {
  content.scene(0, R"({"objects": [
    {"name": "RobotForm", "position": [1, 0, 2]},
    {"name": "CarForm", "position": [10, 0, -4]},
    {"name": "MapCam", "position": [0, 99, 0], "euler": [90, 30, 0], "components": [{"type": "Camera"}]},
    {"name": "Map", "components": [{"type": "Minimap", "target": ["RobotForm", "CarForm"], "mapCamera": "MapCam", "height": 50}]}]})");
  TestGame game(content);
  // The list has two entries, so 5 is out of range. It is set before the start so that no frame
  // runs with a usable index and moves the camera.
  game::Minimap::i = 5;
  ASSERT_TRUE(game.start(0));
  Transform& cam = game.find("MapCam")->transform;
  game.run(0.1);
  EXPECT_EQ(cam.position(), vec3(0, 99, 0)) << "an index past the list moves nothing";

  game::Minimap::i = game::Minimap::kCarForm;
  game.frame();
  // The camera takes x and z from the car form and its y from the minimap's height of 50, in place
  // of the 99 it was placed at.
  EXPECT_NEAR(glm::distance(cam.position(), vec3(10, 50, -4)), 0, 1e-4);
  EXPECT_NEAR(cam.forward().y, -1, 1e-4) << "looks straight down";
  EXPECT_NEAR(cam.eulerAngles().y, 30, 1e-2) << "keeps the map's heading";
  game.find("CarForm")->transform.setPosition({12, 0, 0});
  game.frame();
  EXPECT_NEAR(glm::distance(cam.position(), vec3(12, 50, 0)), 0, 1e-4);

  // A negative index must be ignored as well. It also keeps the minimap off the robot form while
  // that object is destroyed.
  game::Minimap::i = -1;
  game.scene().destroy(game.find("RobotForm"));
  game.frame();
  EXPECT_NEAR(glm::distance(cam.position(), vec3(12, 50, 0)), 0, 1e-4);
  game::Minimap::i = game::Minimap::kRobotForm;  // the robot form is gone
  game.run(0.1);
  EXPECT_NEAR(glm::distance(cam.position(), vec3(12, 50, 0)), 0, 1e-4);
  // The streamed message is evaluated only when the expectation fails, so `front()` is not called
  // on an empty list.
  EXPECT_TRUE(game.faults().empty()) << game.faults().front();
}

}  // namespace
