// The panther's strikes and combos, its struck flag, and flying.
#include <gtest/gtest.h>

#include <functional>

#include "cameras/kit_routing.h"
#include "hero_fixture.h"
#include "heroes/panther_fighter.h"
#include "iron/kits.h"
#include "iron/physics.h"

using namespace iron;
using game::PantharScript;
using hero_tests::HeroGame;

namespace {

// The hero faces +X: its forward is world +X, its right world -Z.
const char* kScene = R"({"objects": [
  {"name": "Hero", "euler": [0, 90, 0], "components": [{"type": "CharacterMover", "colliderEnabled": true},
    {"type": "WalkController", "gravity": 0},
    {"type": "PantharScript", "Panthar": "Hero/Model", "PantharHero": "Hero", "Flycontrol": "Ui/Fly",
     "Joystickcontrol": "Ui/Stick", "hudcanvas": "Ui/Hud", "pantharanim": "Hero/Model", "punch": "Ui/PunchGlyph",
     "kick": "Ui/KickGlyph", "run": "Hero/Trail", "flyuppartcile": "Hero/Sparks", "quadrun": "Ui/Lines",
     "Normalcamera": "Hero/Ground", "Flycamera": "Hero/Air"}],
   "children": [
    {"name": "Model", "components": [{"type": "ClipPlayer", "clips": ["clips/hero.json"], "defaultClip": "Combo"}]},
    {"name": "Trail", "active": false}, {"name": "Sparks", "active": false},
    {"name": "Ground"}, {"name": "Air", "active": false}]},
  {"name": "Ui", "children": [{"name": "Fly", "active": false}, {"name": "Stick"}, {"name": "Hud", "active": false},
    {"name": "PunchGlyph"}, {"name": "KickGlyph"}, {"name": "Lines", "active": false}]}]})";

// The Combo length is an input to the combo test, not mere scenery: the closing kick is expected
// 0.6 s before the clip ends, so 1.6 s puts it at 1.0 s, which is 60 frames. Changing the length
// means recounting the frames there.
std::string clips() {
  return hero_tests::clipFile({{"run", 0.6f, "loop"}, {"idle", 2, "loop"}, {"Punch", 0.5f, "once"},
                               {"Kick", 0.2f, "once"}, {"Combo", 1.6f, "once"}, {"Combo1", 1.2f, "once"},
                               {"fly", 1.6f, "loop"}, {"flyupp", 0.8f, "loop"}, {"flyup", 0.8f, "loop"}});
}

struct PantherTest : ::testing::Test {
  HeroGame h;
  PantharScript* p = nullptr;
  ClipPlayer* model = nullptr;
  // A failed ASSERT here keeps the test body from running, so the tests use both pointers without
  // checking them. The frame at the end lets the components update once before a test calls its
  // first handler.
  void SetUp() override {
    h.start(kScene, clips());
    p = h.get<PantharScript>("Hero");
    model = h.get<ClipPlayer>("Hero/Model");
    ASSERT_TRUE(p && model);
    h.frame();
  }
};

// Each strike button's press and release, in a row of steps; the flag and the glyphs after each.
// Handlers by name, called through the same table the scene's buttons use.
void call(PantharScript* p, const char* handler) { p->type()->handler(handler)->call(*p, {}); }

// One handler call and what must hold straight after it. A glyph is hidden while its strike is
// held and shown again on release, so the shown fields read as the reverse of pressed.
struct StrikeStep {
  const char* handler;
  bool puchOn, punchShown, kickShown;
};
struct StrikeCase {
  const char* name;
  std::vector<StrikeStep> steps;
};
// GoogleTest finds this overload by argument type and prints the case's name in failure messages
// instead of a dump of its bytes.
void PrintTo(const StrikeCase& c, std::ostream* os) { *os << c.name; }

// PantherTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring a second Test base.
class PantherStrikes : public PantherTest, public ::testing::WithParamInterface<StrikeCase> {};

// The checks come before the frame, so the flag and glyphs must be set by the handler itself and
// not by a later update. The frame then runs with the button in its new state before the next
// handler is called.
TEST_P(PantherStrikes, TheStruckFlagFollowsTheStrikeButtons) {
  int i = 0;
  for (const StrikeStep& s : GetParam().steps) {
    call(p, s.handler);
    // Declared inside the loop body, the trace lasts for one step only, and a failure names the
    // step that broke, counted from 0.
    SCOPED_TRACE("step " + std::to_string(i++));
    EXPECT_EQ(PantharScript::PuchON, s.puchOn);
    EXPECT_EQ(h.active("Ui/PunchGlyph"), s.punchShown);
    EXPECT_EQ(h.active("Ui/KickGlyph"), s.kickShown);
    h.frame();
  }
}

using P = PantharScript;
// Each step reads handler, struck flag, punch glyph, kick glyph. In the held-punch row KickDown
// hides the second glyph as well, Kick brings back only its own, and the punch glyph waits for
// Punch: the glyphs are separate while the one flag is shared by both strikes.
INSTANTIATE_TEST_SUITE_P(
    Buttons, PantherStrikes,
    ::testing::Values(
        StrikeCase{"punch", {{"PunchDown", true, false, true}, {"Punch", false, true, true}}},
        StrikeCase{"kick", {{"KickDown", true, true, false}, {"Kick", false, true, true}}},
        // Releasing kick while punch is still held clears the flag.
        StrikeCase{"kick released under a held punch",
                   {{"PunchDown", true, false, true}, {"KickDown", true, false, false},
                    {"Kick", false, false, true}, {"Punch", false, true, true}}},
        StrikeCase{"combo", {{"ComboDown", true, false, true}, {"comborelase", false, true, true}}},
        StrikeCase{"second combo", {{"Ccombo1down", true, true, false}, {"combo1relase", false, true, true}}}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores here, so "second combo" becomes
      // "second_combo". Names must still differ after the change. The cast matters because isalnum
      // is undefined for negative char values.
      for (char& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

// The wait counts from the first press. The second press falls at frame 30, so a wait that started
// over would put the kick at frame 90 instead of frame 60.
TEST_F(PantherTest, TheComboClosesWithOneKickAtItsClipLengthLessSixTenths) {
  p->ComboDown();
  EXPECT_TRUE(model->isPlaying("Combo"));
  p->comborelase();  // released early: the kick still comes
  h.frames(30);
  p->ComboDown();  // pressed again during the wait
  h.frames(29);    // 59 frames: 0.983 s
  EXPECT_FALSE(model->isPlaying("Kick"));
  h.frame();  // 1.0 s = 1.6 - 0.6
  EXPECT_TRUE(model->isPlaying("Kick"));
  EXPECT_FALSE(h.engine().scheduler.isRunning(p, "comboend"));
  // The second press's copy was stopped with the first: no kick 0.5 s later.
  h.frames(40);
  // This is frame 100 from the first press. A kick from the second press would have started at
  // frame 90 and, at normal speed, run for 12 frames, so a look here would catch it. The first
  // kick, begun at frame 60, has long played out.
  EXPECT_FALSE(model->isPlaying("Kick"));
  h.frames(30);
  EXPECT_FALSE(model->isPlaying("Kick"));
}

// --- flying ------------------------------------------------------------------------------------

struct FlyCase {
  const char* name;
  std::vector<const char*> hold;
  vec3 perSecond;  // world units in one second
  const char* clip;
};
void PrintTo(const FlyCase& c, std::ostream* os) { *os << c.name; }

class PantherFlying : public PantherTest, public ::testing::WithParamInterface<FlyCase> {};

// Each handler is called once with no release, so its direction stays held for all 60 frames. They
// make one second, which lets the distance moved be compared directly with a speed.
TEST_P(PantherFlying, FifteenUnitsPerSecondAlongEachHeldDirection) {
  p->FlyingOn();
  EXPECT_FALSE(h.get<WalkController>("Hero")->enabled());
  EXPECT_TRUE(h.active("Ui/Fly"));
  EXPECT_FALSE(h.active("Ui/Stick"));
  EXPECT_TRUE(h.active("Hero/Air"));
  EXPECT_FALSE(h.active("Hero/Ground"));
  h.frame();
  for (const char* handler : GetParam().hold) call(p, handler);
  const vec3 start = h.pos("Hero");
  h.frames(60);
  const vec3 moved = h.pos("Hero") - start;
  EXPECT_NEAR(moved.x, GetParam().perSecond.x, 2e-3);
  EXPECT_NEAR(moved.y, GetParam().perSecond.y, 2e-3);
  EXPECT_NEAR(moved.z, GetParam().perSecond.z, 2e-3);
  EXPECT_TRUE(model->isPlaying(GetParam().clip));
}

// Directions add up without being normalised: the diagonal is 15 on each axis, about 21.2 units
// per second in all. In "run and up" the heights add too, 1 + 15 = 16, and the rising clip wins
// over the run clip.
INSTANTIATE_TEST_SUITE_P(
    Directions, PantherFlying,
    ::testing::Values(
        FlyCase{"hover", {}, {0, 0, 0}, "fly"},
        FlyCase{"forward", {"AgayPress"}, {15, 0, 0}, "fly"},
        FlyCase{"back", {"PichayPress"}, {-15, 0, 0}, "fly"},
        FlyCase{"left", {"LeftPress"}, {0, 0, 15}, "fly"},
        FlyCase{"right", {"RightPress"}, {0, 0, -15}, "fly"},
        FlyCase{"up", {"OperPress"}, {0, 15, 0}, "flyupp"},
        FlyCase{"down", {"NichayPress"}, {0, -15, 0}, "flyup"},
        // Up and down cancel; the sinking clip is played last each frame.
        FlyCase{"up and down", {"OperPress", "NichayPress"}, {0, 0, 0}, "flyup"},
        FlyCase{"left and right", {"LeftPress", "RightPress"}, {0, 0, 0}, "fly"},
        FlyCase{"forward and back", {"AgayPress", "PichayPress"}, {0, 0, 0}, "fly"},
        FlyCase{"diagonal", {"AgayPress", "LeftPress"}, {15, 0, 15}, "fly"},
        // Running while flying adds its 50 forward and 1 up.
        FlyCase{"run", {"RunDown"}, {50, 1, 0}, "run"},
        FlyCase{"run and up", {"RunDown", "OperPress"}, {50, 16, 0}, "flyupp"}),
    [](const auto& info) {
      std::string n = info.param.name;
      // Replacing spaces is enough while the case names hold only letters and spaces; other
      // punctuation would need the wider replacement used for the strikes.
      for (char& c : n)
        if (c == ' ') c = '_';
      return n;
    });

TEST_F(PantherTest, ReleasingUpWhileDownIsHeldPlaysFlyAndHidesTheSparks) {
  p->FlyingOn();
  p->OperPress();
  p->NichayPress();
  EXPECT_TRUE(h.active("Hero/Sparks"));
  h.frame();
  p->OperRelesase();
  // No frame has run since the release, so hiding the sparks and playing "fly" are the handler's
  // own work, done even though down is still held.
  EXPECT_FALSE(h.active("Hero/Sparks"));
  EXPECT_TRUE(model->isPlaying("fly"));
  const float y = h.pos("Hero").y;
  h.frames(60);
  EXPECT_NEAR(h.pos("Hero").y, y - 15, 2e-3) << "still sinking";
}

TEST_F(PantherTest, TheLookDragTurnsTheFlierTenDegreesPerUnitEvenWhenPaused) {
  p->FlyingOn();
  // The first move only brings the pointer to a known place, and the empty frame lets that motion
  // pass before the starting yaw is read.
  h.frame(hero_tests::mouse(InputEvent::MouseMove, {100, 100}));
  h.frame();
  const float yaw = h.find("Hero")->transform.eulerAngles().y;
  // 10 pixels of motion is 1 unit of "Mouse X": 10 degrees in that frame, whatever its length.
  h.frame(hero_tests::mouse(InputEvent::MouseMove, {110, 100}));
  EXPECT_NEAR(h.find("Hero")->transform.eulerAngles().y, yaw + 10, 1e-3);
  // Time stays stopped to the end of the test, so the finger drag is checked while paused as well.
  h.engine().time.timeScale = 0;
  h.frame();
  // From 110 to 130 is 20 pixels, 2 units, so 20 degrees on top of the earlier 10.
  h.frame(hero_tests::mouse(InputEvent::MouseMove, {130, 100}));
  EXPECT_NEAR(h.find("Hero")->transform.eulerAngles().y, yaw + 30, 1e-3);
  // A finger dragged on a free part of the screen turns it the same way.
  h.frame(hero_tests::touch(InputEvent::TouchDown, 7, {600, 400}));
  h.frame(hero_tests::touch(InputEvent::TouchMove, 7, {650, 400}));
  // The 50 pixel drag adds 50 degrees to the 30 already turned; putting the finger down adds none.
  EXPECT_NEAR(h.find("Hero")->transform.eulerAngles().y, yaw + 80, 1e-3);
}

// AgayPress is never released, so the forward flag is still set after landing. The scene gives the
// walk controller no gravity, so it cannot pull the hero down and spoil the final distance check
// once it is enabled again.
TEST_F(PantherTest, LandingGivesTheJoystickBackAndTheGroundStepMovesNoMore) {
  p->FlyingOn();
  p->AgayPress();
  h.frames(10);
  p->FlyingOff();
  EXPECT_TRUE(h.get<WalkController>("Hero")->enabled());
  EXPECT_FALSE(h.active("Ui/Fly"));
  EXPECT_TRUE(h.active("Ui/Stick"));
  EXPECT_FALSE(h.active("Ui/Hud"));
  EXPECT_TRUE(model->isPlaying("idle"));
  const vec3 at = h.pos("Hero");
  h.frames(30);
  EXPECT_LT(glm::distance(h.pos("Hero"), at), 1e-4f) << "the forward flag alone does not move a hero on the ground";
}

// The walk flag is read only after a frame, both when it is cleared and when it returns. The run
// clip's speed goes back to 1.0 within Run itself and is checked without one.
TEST_F(PantherTest, RunningOnTheGroundClearsTheWalkFlagAndSetsTheRunSpeed) {
  p->RunDown();
  EXPECT_TRUE(h.active("Ui/Lines"));
  EXPECT_TRUE(h.active("Hero/Trail"));
  h.frame();
  EXPECT_FALSE(game::Joystick::chaal);
  EXPECT_TRUE(model->isPlaying("run"));
  EXPECT_FLOAT_EQ(model->speed("run"), 1.7f);
  p->Run();
  EXPECT_TRUE(model->isPlaying("idle"));
  EXPECT_FLOAT_EQ(model->speed("run"), 1.0f);
  h.frame();
  EXPECT_TRUE(game::Joystick::chaal);
}

}  // namespace
