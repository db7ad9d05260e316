// The clip player's play / cross-fade / stop / speed / wrap semantics, the poses it writes, its
// clip files' load errors, and the animator's flags.
#include <gtest/gtest.h>

#include <functional>

#include "app/state_dump.h"
#include "iron/anim.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Frames of 1/8 s keep every clip time exact in binary.
constexpr double kDt = 0.125;

const char* kClips = R"([
  {"name": "walk", "length": 1, "wrap": "loop", "tracks": [
    {"part": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}]},
  {"name": "run", "length": 1, "tracks": [
    {"part": "Arm", "property": "position", "keys": [[0, 10, 0, 0]]}]},
  {"name": "punch", "length": 0.5, "wrap": "once", "tracks": [
    {"part": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [0.5, 2, 0, 0]]}]},
  {"name": "die", "length": 0.5, "wrap": "clamp", "tracks": [
    {"part": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [0.5, -3, 0, 0]]}]},
  {"name": "wave", "length": 1, "layer": 1, "tracks": [
    {"part": "Arm/Hand", "property": "euler", "keys": [[0, 0, 0, 0], [1, 0, 90, 0]]},
    {"part": "", "property": "scale", "keys": [[0, 1, 1, 1], [1, 3, 3, 3]]}]},
  {"name": "broken", "length": 1, "tracks": [
    {"part": "Leg", "property": "position", "keys": [[0, 0, 0, 0]]}]}
])";

// The three models share one clip file. Intro starts inactive so that a test can choose the moment
// of activation. Guard's flags and clips pair up by position, death with die and idle with run,
// and their order is their priority.
const char* kScene = R"({"objects": [
  {"name": "Model", "components": [{"type": "ClipPlayer", "clips": ["clips/model.json"], "defaultClip": "walk"}],
   "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]},
  {"name": "Intro", "active": false,
   "components": [{"type": "ClipPlayer", "clips": ["clips/model.json"], "defaultClip": "punch", "playOnActivate": true}],
   "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]},
  {"name": "Guard", "components": [{"type": "ClipPlayer", "clips": ["clips/model.json"]},
     {"type": "Animator", "flags": ["death", "idle"], "clips": ["die", "run"], "defaultClip": "walk"}],
   "children": [{"name": "Arm", "children": [{"name": "Hand"}]}]}
]})";

struct AnimTest : ::testing::Test {
  // Also called by hand in the table test, where it writes the same content files again and puts a
  // newly started game in place of the old one. References taken from the earlier game are dead
  // afterwards.
  void SetUp() override {
    content.file("clips/model.json", kClips);
    content.scene(0, kScene);
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0)) << game->engine().error();
  }
  // The path must name an object that has a ClipPlayer, because the result is dereferenced
  // unchecked. The reference lasts only as long as the current game.
  ClipPlayer& player(const std::string& path = "Model") { return *game->find(path)->get<ClipPlayer>(); }
  // Steps n frames of kDt, so frames(2) moves a clip of speed 1 on by 0.25 s.
  void frames(int n) {
    for (int i = 0; i < n; ++i) game->frame({}, kDt);
  }
  // Reads back the position that walk, run, punch and die all write, which makes it the one place
  // where their blend shows.
  vec3 arm(const std::string& model = "Model") { return game->find(model + "/Arm")->transform.localPosition(); }

  // Declared before the game so that it is destroyed after it: the content outlives the engine
  // that was started from it.
  TempContent content;
  std::unique_ptr<TestGame> game;
};

// What one clip must report once the case has acted. A stopped clip is expected at time 0, since
// stopping rewinds; speed and object have defaults because few cases change them.
struct Expect {
  const char* clip;
  bool playing;
  float time;
  float speed = 1;
  const char* object = "Model";
};

// The action gets the fixture as well as the player, so it can step frames or reach the engine
// between calls. Several expectations let one case check both sides of a fade.
struct ClipCase {
  const char* what;
  std::function<void(AnimTest&, ClipPlayer&)> act;
  std::vector<Expect> expect;
};

TEST_F(AnimTest, PlayCrossFadeStopSpeedAndWrapModes) {
  // Expected times are frames times 0.125 times speed, then wrapped. Ten frames of walk make 1.25
  // s, which loops to 0.25; nine frames of die pass its end and stay at 0.5.
  const std::vector<ClipCase> cases = {
      {"play starts a clip; its time follows the frame time",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); t.frames(2); },
       {{"walk", true, 0.25f}}},
      {"play does not restart a clip that is playing",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); t.frames(2); p.play("walk"); t.frames(1); },
       {{"walk", true, 0.375f}}},
      {"play stops and rewinds the other clips of its layer",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); t.frames(2); p.play("run"); t.frames(1); },
       {{"walk", false, 0}, {"run", true, 0.125f}}},
      {"clips of another layer play on",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); p.play("wave"); t.frames(1); },
       {{"walk", true, 0.125f}, {"wave", true, 0.125f}}},
      {"stop rewinds",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); t.frames(3); p.stop("walk"); t.frames(1); },
       {{"walk", false, 0}}},
      {"play starts a stopped clip from the time it was given",
       [](AnimTest& t, ClipPlayer& p) { p.setTime("walk", 0.5f); p.play("walk"); t.frames(1); },
       {{"walk", true, 0.625f}}},
      {"cross-fade starts a stopped clip from the time it was given",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); p.setTime("run", 0.25f); p.crossFade("run"); t.frames(1); },
       {{"run", true, 0.375f}, {"walk", true, 0.125f}}},
      {"speed persists through stop and play until set again",
       [](AnimTest& t, ClipPlayer& p) {
         // At speed 2, two frames reach 0.5, stop rewinds to 0 and one more frame gives 0.25. Had
         // stop or play reset the speed, the time would be 0.125.
         p.setSpeed("walk", 2);
         p.play("walk");
         t.frames(2);
         p.stop("walk");
         p.play("walk");
         t.frames(1);
       },
       {{"walk", true, 0.25f, 2}}},
      {"a loop wraps", [](AnimTest& t, ClipPlayer& p) { p.play("walk"); t.frames(10); }, {{"walk", true, 0.25f}}},
      {"a once clip plays up to its end",
       [](AnimTest& t, ClipPlayer& p) { p.play("punch"); t.frames(3); },
       {{"punch", true, 0.375f}}},
      {"a once clip stops and rewinds at its end",
       [](AnimTest& t, ClipPlayer& p) { p.play("punch"); t.frames(4); },
       {{"punch", false, 0}}},
      {"a clamp clip holds its end, still plays, and playing it again does not restart it",
       [](AnimTest& t, ClipPlayer& p) { p.play("die"); t.frames(8); p.play("die"); t.frames(1); },
       {{"die", true, 0.5f}}},
      {"cross-fade takes 0.3 s unless told: the old clip still plays after 0.25 s",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); p.crossFade("run"); t.frames(2); },
       {{"walk", true, 0.25f}, {"run", true, 0.25f}}},
      {"cross-fade takes 0.3 s unless told: the old clip is stopped after 0.375 s",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); p.crossFade("run"); t.frames(3); },
       {{"walk", false, 0}, {"run", true, 0.375f}}},
      {"cross-fade with a duration of its own",
       [](AnimTest& t, ClipPlayer& p) { p.play("walk"); p.crossFade("run", 0.125f); t.frames(1); },
       {{"walk", false, 0}, {"run", true, 0.125f}}},
      {"asking for the same cross-fade every frame still ends it",
       [](AnimTest& t, ClipPlayer& p) {
         // Three frames make 0.375 s, past the default fade of 0.3 s. If each request began the
         // fade anew, walk would still be playing here.
         p.play("walk");
         for (int i = 0; i < 3; ++i) {
           p.crossFade("run");
           t.frames(1);
         }
       },
       {{"walk", false, 0}, {"run", true, 0.375f}}},
      {"time scale 0 holds every clip",
       [](AnimTest& t, ClipPlayer& p) {
         // Two frames bring walk to 0.25; the four at scale 0 must add nothing, where normal time
         // would have taken it to 0.75.
         p.play("walk");
         t.frames(2);
         t.game->engine().time.timeScale = 0;
         t.frames(4);
       },
       {{"walk", true, 0.25f}}},
      {"play on activation starts the default clip from the beginning each time",
       [](AnimTest& t, ClipPlayer&) {
         // The first activation runs to 0.25 s. After the second, one frame must give 0.125; a
         // clip that resumed where it left off would show 0.375.
         t.game->find("Intro")->setActive(true);
         t.frames(2);
         t.game->find("Intro")->setActive(false);
         t.frames(1);
         t.game->find("Intro")->setActive(true);
         t.frames(1);
       },
       {{"punch", true, 0.125f, 1, "Intro"}}},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework has already run this once for the test; running it again per case keeps clip
    // times, speeds and the time scale of one case out of the next. It must come before player(),
    // which looks into the new game.
    SetUp();
    c.act(*this, player());
    for (const Expect& e : c.expect) {
      // Looked up for each expectation, because a case may judge another object than the one it
      // was handed, as the activation case does with Intro.
      ClipPlayer& p = player(e.object);
      EXPECT_EQ(p.isPlaying(e.clip), e.playing) << e.clip;
      EXPECT_NEAR(p.time(e.clip), e.time, 1e-5) << e.clip;
      EXPECT_EQ(p.speed(e.clip), e.speed) << e.clip;
    }
    // The message is evaluated only when the check fails, so the first fault is never read from an
    // empty list.
    EXPECT_TRUE(game->faults().empty()) << game->faults()[0];
  }
}

// The steps share one game and build on each other: each starts from the clips and the pose the
// previous one left.
TEST_F(AnimTest, PosesFollowKeysWeightsAndLayers) {
  ClipPlayer& p = player();
  p.play("walk");
  frames(2);
  EXPECT_NEAR(arm().x, 0.25f, 1e-6) << "linear between keys";

  // Halfway through a fade, each clip has half the say.
  p.crossFade("run", 0.25f);
  // One frame is half of the 0.25 s fade. Walk has reached 0.375 and run gives 10, so x is 0.1875
  // + 5 = 5.1875.
  frames(1);
  EXPECT_NEAR(arm().x, 0.5f * 0.375f + 0.5f * 10.0f, 1e-4);
  frames(1);
  EXPECT_NEAR(arm().x, 10.0f, 1e-5);

  // A higher layer turns the hand and scales the model over the lower layer's pose.
  p.play("walk");
  // Wave is on layer 1, so walk plays on beneath it. Four frames take wave to 0.5 s, halfway
  // between its keys: 45 degrees about y and a scale of 2.
  p.play("wave");
  frames(4);
  const quat hand = game->find("Model/Arm/Hand")->transform.localRotation();
  // A quaternion and its negative are the same rotation, so the absolute dot product is compared
  // with 1 rather than the components.
  EXPECT_NEAR(std::fabs(glm::dot(hand, eulerToQuat({0, 45, 0}))), 1.0f, 1e-5);
  EXPECT_NEAR(game->find("Model")->transform.localScale().x, 2.0f, 1e-5);

  // A once clip leaves its last pose behind; a clamp clip holds it.
  p.stopAll();
  // With everything else stopped, punch alone drives the arm. It ends after four frames, and the
  // two further frames must leave x at its last key, 2, although the clip's time has gone back to
  // 0.
  p.play("punch");
  frames(6);
  EXPECT_NEAR(arm().x, 2.0f, 1e-6);
  p.play("die");
  frames(8);
  EXPECT_NEAR(arm().x, -3.0f, 1e-6);
  // This is the length of walk, the default clip, not the 0.5 s of die, which is playing.
  EXPECT_FLOAT_EQ(p.defaultClipLength(), 1.0f);
}

// Three frames with the broken clip and a second request for the unknown one would give more than
// two faults if either were logged each time. The unknown clip's fault is expected first, though
// broken was played before it.
TEST_F(AnimTest, MissingPartsAndUnknownClipsAreFaultsLoggedOnce) {
  ClipPlayer& p = player();
  p.play("broken");
  p.play("nope");
  frames(3);
  p.play("nope");
  EXPECT_FALSE(p.isPlaying("nope"));
  const auto faults = game->faults();
  ASSERT_EQ(faults.size(), 2u) << testing::PrintToString(faults);
  EXPECT_NE(faults[0].find("Model: ClipPlayer has no clip \"nope\""), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("Model: ClipPlayer clip \"broken\": no part \"Leg\""), std::string::npos) << faults[1];
  EXPECT_TRUE(p.isPlaying("broken")) << "the clip plays on without the missing part";
}

TEST_F(AnimTest, TheAnimatorPlaysTheFirstStateWhoseFlagIsSet) {
  Animator& a = *game->find("Guard")->get<Animator>();
  ClipPlayer& p = player("Guard");
  // The animator chooses during a frame, so each change of a flag below is followed by at least
  // one before the clips are checked.
  frames(1);
  EXPECT_TRUE(p.isPlaying("walk")) << "no flag: the default clip";
  a.setBool("idle", true);
  frames(1);
  EXPECT_TRUE(p.isPlaying("run"));
  EXPECT_TRUE(p.isPlaying("walk")) << "the change cross-fades";
  // Together with the frame before, this makes 0.375 s, enough to finish the 0.3 s fade and stop
  // walk.
  frames(2);
  EXPECT_FALSE(p.isPlaying("walk"));
  // Idle is still set, so both states qualify and the order of the flags decides.
  a.setBool("death", true);
  frames(3);
  EXPECT_EQ(a.chosenClip(), "die") << "the first state wins";
  EXPECT_TRUE(p.isPlaying("die"));
  EXPECT_FALSE(p.isPlaying("run"));
}

TEST_F(AnimTest, TheStateListsPlayingClipsWithTimeAndSpeed) {
  ClipPlayer& p = player();
  p.setSpeed("walk", 1.5f);
  p.play("walk");
  p.play("wave");
  frames(1);
  const nlohmann::ordered_json state = app::stateJson(game->engine(), game->services.device);
  nlohmann::ordered_json clips;
  // Guard's animator plays walk as well, so the clips must be picked by path. If Model were not
  // listed, clips would stay null and the comparison below would fail.
  for (auto& o : state["objects"])
    if (o["path"] == "Model") clips = o["clips"];
  // One frame at speed 1.5 gives 0.1875 and at speed 1 gives 0.125. Both are exact in binary and
  // the ordered JSON keeps its key order, so the text can be compared whole.
  EXPECT_EQ(clips.dump(), R"([{"name":"walk","time":0.1875,"speed":1.5},{"name":"wave","time":0.125,"speed":1.0}])");
}

struct BadClips {
  const char* what;
  const char* file;  // the clip file's text; null: no file at all
  // Text the error must contain. For a fault inside the clip file it holds the JSON path:
  // /0/tracks/0/keys/2/0 is the time of the third key in the first track of the first clip.
  const char* place;
};

TEST(AnimLoad, ClipFileFaultsRefuseTheSceneNamingFileObjectAndPlace) {
  const std::vector<BadClips> cases = {
      {"keys out of order",
       R"([{"name": "a", "length": 1, "tracks": [{"part": "", "property": "position",
           "keys": [[0, 0, 0, 0], [0.5, 1, 0, 0], [0.25, 2, 0, 0]]}]}])",
       "clips/bad.json: /0/tracks/0/keys/2/0: key time 0.25 comes before the previous key's 0.5"},
      {"unknown property",
       R"([{"name": "a", "length": 1, "tracks": [{"part": "", "property": "rotation", "keys": [[0, 0, 0, 0]]}]}])",
       "clips/bad.json: /0/tracks/0/property: expected \"position\", \"euler\" or \"scale\""},
      {"bad wrap", R"([{"name": "a", "length": 1, "wrap": "pingpong", "tracks": []}])",
       "clips/bad.json: /0/wrap: expected \"loop\", \"once\" or \"clamp\""},
      {"key after the end",
       R"([{"name": "a", "length": 1, "tracks": [{"part": "", "property": "scale", "keys": [[0, 1, 1, 1], [2, 1, 1, 1]]}]}])",
       "clips/bad.json: /0/tracks/0/keys/1/0: key time 2 is outside the clip"},
      {"missing file", nullptr, "clips/bad.json: cannot be read"},
      {"default clip in no file", R"([{"name": "a", "length": 1, "tracks": []}])",
       "the default clip \"walk\" is in none of its clip files"},
  };
  for (const BadClips& c : cases) {
    SCOPED_TRACE(c.what);
    TempContent content;
    // A null text leaves the file unwritten, which is the missing-file case.
    if (c.file) content.file("clips/bad.json", c.file);
    // The model sits one level down so that the error has to give the full path Hero/Model. Its
    // default clip is walk while the clip files define only a; in the last case, whose file is
    // valid, that is the fault.
    content.scene(0, R"({"objects": [{"name": "Hero", "children": [{"name": "Model",
      "components": [{"type": "ClipPlayer", "clips": ["clips/bad.json"], "defaultClip": "walk"}]}]}]})");
    TestGame game(content);
    EXPECT_FALSE(game.start(0));
    const std::string& err = game.engine().error();
    // The expected path stops after the component's index, leaving open which of its fields the
    // fault is reported under.
    EXPECT_NE(err.find("scenes/scene0.json: /objects/0/children/0/components/0/"), std::string::npos) << err;
    EXPECT_NE(err.find("Hero/Model: ClipPlayer"), std::string::npos) << err;
    EXPECT_NE(err.find(c.place), std::string::npos) << err;
  }
}

}  // namespace
