// Each hero in its test scene, played headless by a script of touches and presses, read back
// from the state file.
#include <gtest/gtest.h>

#include <cmath>

#include "support/run_game.h"
#include "support/test_support.h"

using nlohmann::json;
using testing_support::runGame;
using testing_support::stateObject;

namespace {

// The macro must expand to a string literal, because it is joined to the rest by adjacency.
const std::string kContent = IRONSHIFT_TEST_DIR "/../content";

// The values are passed as the --scene number, so their order has to match the scenes of
// test/heroes_catalogue.json.
enum Scene { kCarRobot = 0, kRobot, kMalePanther, kFemalePanther, kWalker, kSubmarine, kFighter };

// Writes the script to a file, plays it in one headless run and returns the state at the end.
// Nothing can be read midway: a test that needs two moments runs the same script twice with
// different lengths.
json run(Scene scene, const std::string& script, double seconds, const char* platform = "desktop") {
  // The counter gives each call its own script file, so two runs within one test do not overwrite
  // each other's.
  static int n = 0;
  const std::string file = testing_support::tempPath("hero_script_" + std::to_string(n++) + ".txt");
  testing_support::writeFile(file, script);
  auto r = runGame({"--headless", "--content", kContent, "--catalogue", "test/heroes_catalogue.json", "--scene",
                    std::to_string(scene), "--platform", platform, "--script", file, "--seconds",
                    std::to_string(seconds)});
  // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value. The state is returned even after a failure.
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.state.is_object()) << r.output;
  return r.state;
}

// The result points into state, so the caller must keep state alive while using it. A missing path
// fails the test and yields a shared empty object, on which contains() and value() still work.
const json& object(const json& state, const std::string& path) {
  static const json none = json::object();
  const json* o = stateObject(state, path);
  EXPECT_NE(o, nullptr) << path;
  return o ? *o : none;
}

double coord(const json& state, const std::string& path, int axis) {
  const json& o = object(state, path);
  // Axis 0 is x, 1 is y and 2 is z. NAN makes a later EXPECT_NEAR or EXPECT_GT fail instead of
  // comparing with a made-up zero.
  return o.contains("position") ? o["position"][axis].get<double>() : NAN;
}

bool active(const json& state, const std::string& path) { return object(state, path).value("activeInHierarchy", false); }

// An object without a "clips" entry gives an empty list, so playing() then answers false rather
// than throwing.
std::vector<std::string> clips(const json& state, const std::string& path) {
  std::vector<std::string> out;
  const json& o = object(state, path);
  if (o.contains("clips"))
    for (auto& c : o["clips"]) out.push_back(c["name"]);
  return out;
}

bool playing(const json& state, const std::string& path, const std::string& clip) {
  auto c = clips(state, path);
  return std::find(c.begin(), c.end(), clip) != c.end();
}

std::vector<std::string> faults(const json& state) {
  std::vector<std::string> out;
  for (auto& l : state["log"])
    if (l["kind"] == "fault") out.push_back(l["text"]);
  return out;
}

// These prefixes end in a slash so that a script can append the button's name directly.
const char* kCar = "CarHero/CarControls/CarCanvas/";
const char* kRobotUi = "RobotHero/RobotCanvas/";

TEST(HeroRuns, TheCarDrivesTurnsIntoTheRobotRunsAndPunches) {
  const std::string script = std::string("0.0 press ") + kCar + "Accel\n1.5 release " + kCar + "Accel\n" +
                             "2.0 tap " + kCar + "ToRobot\n" +  // the change starts at about 2.03 s
                             "6.5 press " + kRobotUi + "Run\n7.5 release " + kRobotUi + "Run\n" +
                             "7.6 press " + kRobotUi + "Punch\n";
  // The run stops 0.1 s after the punch is pressed and the script never releases it, so the checks
  // below see the punch still held.
  const json s = run(kCarRobot, script, 7.7);
  // The message after << is evaluated only when the expectation fails, so indexing [0] never
  // touches an empty list.
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  EXPECT_FALSE(active(s, "CarHero/Car"));
  EXPECT_TRUE(active(s, "RobotHero/Robot"));
  EXPECT_FALSE(active(s, "CarHero/CarAnimation"));
  EXPECT_FALSE(active(s, "CarHero/CarCamera"));
  EXPECT_EQ(s["statics"]["Minimap.i"], 0);
  EXPECT_EQ(s["timeScale"], 1.0);
  // The car drove forward; the robot stood up where it stopped and ran 20 units further.
  const double carZ = coord(s, "CarHero/Car", 2);
  EXPECT_GT(carZ, 20);
  // Run is held from 6.5 to 7.5 s, one second at 20 units per second. Measuring from the car's
  // resting place keeps the check independent of how far the car drove.
  EXPECT_NEAR(coord(s, "RobotHero", 2) - carZ, 20, 1.0);
  EXPECT_NEAR(coord(s, "RobotHero", 0), coord(s, "CarHero/Car", 0), 0.5);
  EXPECT_TRUE(playing(s, "RobotHero/Robot", "Punch"));
  EXPECT_TRUE(active(s, "RobotHero/Robot/Punch")) << "the striking collider is out while punch is held";
  EXPECT_EQ(s["statics"]["RobotContro.PuchON"], true);
}

TEST(HeroRuns, TheRobotTurnsBackIntoTheCarWhereItStands) {
  const std::string script = std::string("0.0 tap ") + kCar + "ToRobot\n" + "4.5 press " + kRobotUi + "Run\n5.0 release " +
                             kRobotUi + "Run\n" + "5.5 tap " + kRobotUi + "ToCar\n";
  // Slow motion at 0.7 for 2 s of game time: the car is back at about 5.53 + 2.86 s.
  const json during = run(kCarRobot, script, 8.2);
  // 2 s of game time at 0.7 take 2 / 0.7 = 2.86 s, so the change ends near 8.39 s. The first run
  // stops before that at 8.2 s, the second after it at 8.6 s.
  EXPECT_FALSE(active(during, "CarHero/Car"));
  EXPECT_TRUE(active(during, "RobotHero/RobotAnimation"));
  EXPECT_TRUE(active(during, "RobotHero/CameraRig"));
  EXPECT_TRUE(playing(during, "RobotHero/RobotAnimation", "robottocar"));
  EXPECT_EQ(during["timeScale"], 0.7);
  EXPECT_EQ(during["statics"]["Minimap.i"], 1);
  const json after = run(kCarRobot, script, 8.6);
  EXPECT_TRUE(faults(after).empty()) << faults(after)[0];
  EXPECT_TRUE(active(after, "CarHero/Car"));
  EXPECT_TRUE(active(after, "CarHero/CarCamera"));
  EXPECT_FALSE(active(after, "RobotHero"));
  EXPECT_EQ(after["timeScale"], 1.0);
  // The robot ran for 0.5 s at 20 units per second, which is 10 units from the start.
  EXPECT_NEAR(coord(after, "CarHero/Car", 2), 10, 1.0) << "where the robot ran to";
}

TEST(HeroRuns, TheRobotsPunchReachesTheTrainingPost) {
  const json s = run(kRobot, "0.2 press RobotHero/RobotCanvas/Punch\n0.6 release RobotHero/RobotCanvas/Punch\n"
                             "1.0 press RobotHero/RobotCanvas/Run\n2.0 release RobotHero/RobotCanvas/Run\n",
                     2.2);
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  int touched = 0, beforeRun = 0;
  for (auto& l : s["log"])
    if (l["text"] == "Touched!") {
      ++touched;
      // Run is pressed at 1.0 s, which is frame 60 at 60 frames per second. A touch logged earlier
      // can only come from the punch, which is held from 0.2 to 0.6 s.
      beforeRun += l["frame"].get<int>() < 60;
    }
  EXPECT_EQ(beforeRun, 1) << "the punch's collider entered the post";
  EXPECT_GE(touched, 2) << "and the robot itself ran through it";
  EXPECT_NEAR(coord(s, "RobotHero", 2), 20, 0.5);
  EXPECT_TRUE(playing(s, "RobotHero/Robot", "idle"));
  EXPECT_FALSE(active(s, "RobotHero/Robot/Punch"));
  EXPECT_EQ(s["statics"]["Joystick.chaal"], true);
}

TEST(HeroRuns, ThePantherWalksByTheStickFliesAndTurnsByTheLookZone) {
  const char* ui = "MalePanther/PantherCanvas/";
  const std::string script = std::string("0.0 touch-down 1 200 200\n0.1 touch-move 1 200 340\n1.1 touch-up 1 200 340\n") +
                             "1.3 tap " + ui + "Ground/Fly\n" + "1.5 press " + ui + "Air/Up\n2.5 release " + ui + "Air/Up\n" +
                             "2.7 touch-down 2 700 450\n2.8 touch-move 2 800 450\n2.9 touch-up 2 800 450\n" +
                             "3.0 press " + ui + "Actions/Punch\n";
  // The stick uses finger 1 and the look drag finger 2, one after the other. The run ends 0.1 s
  // after the punch is pressed, so its button is still held.
  const json s = run(kMalePanther, script, 3.1, "phone");
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  // The stick at 140 of its 150 travel: 0.21 of full speed, 20 x 0.21 units per second for 1 s.
  EXPECT_NEAR(coord(s, "MalePanther", 2), 4.2, 0.3);
  EXPECT_NEAR(coord(s, "MalePanther", 1), 15, 0.3) << "one second of the up button";
  EXPECT_TRUE(active(s, "MalePanther/FlyCamera"));
  EXPECT_FALSE(active(s, "MalePanther/NormalCamera"));
  EXPECT_TRUE(active(s, "MalePanther/PantherCanvas/Air"));
  EXPECT_FALSE(active(s, "MalePanther/PantherCanvas/Ground"));
  // Ten units turn it by 100 degrees, so each unit is worth 10 degrees here.
  EXPECT_NEAR(object(s, "MalePanther")["euler"][1].get<double>(), 100, 1e-2) << "a 100 pixel drag: 10 units of Mouse X";
  EXPECT_TRUE(playing(s, "MalePanther/Model", "Punch"));
  EXPECT_EQ(s["statics"]["PantharScript.PuchON"], true);
  EXPECT_FALSE(active(s, "MalePanther/PantherCanvas/Actions/Punch/Rim")) << "the rim is hidden while held";
  EXPECT_TRUE(active(s, "MalePanther/PantherCanvas/Actions/Punch/Label")) << "the label stays";
}

TEST(HeroRuns, TheFemalePanthersComboClosesWithAKick) {
  const char* ui = "FemalePanther/PantherCanvas/Actions/";
  // The same tap is observed twice: 0.8 s after it the combo is still playing, and 1.1 s after it
  // the kick has taken over.
  const json combo = run(kFemalePanther, std::string("0.1 tap ") + ui + "Combo\n", 0.9, "phone");
  EXPECT_TRUE(playing(combo, "FemalePanther/Model", "Combo"));
  const json kick = run(kFemalePanther, std::string("0.1 tap ") + ui + "Combo\n", 1.2, "phone");
  EXPECT_TRUE(faults(kick).empty()) << faults(kick)[0];
  EXPECT_TRUE(playing(kick, "FemalePanther/Model", "Kick"));
  EXPECT_EQ(kick["statics"]["PantharScript.PuchON"], false);
}

TEST(HeroRuns, TheWalkerFollowsItsKnobByTouch) {
  // The knob rests at (0.15, 0.2) of the screen: pixel (192, 144). 33 pixels up is 0.046.
  const json s = run(kWalker, "0.0 touch-down 1 192 144\n0.1 touch-move 1 192 177\n2.1 press WalkerHero/WalkerCanvas/Run\n",
                     3.1, "phone");
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  // The script never lifts finger 1, so the knob is still held and still off its rest when the
  // state is written.
  EXPECT_EQ(s["statics"]["PlayerJoyStickMouse1.isJoyStickTouched"], true);
  // About 2 s at 6 units per second, then 1 s running at three times that.
  EXPECT_NEAR(coord(s, "WalkerHero", 2), 2 * 6 + 18, 0.6);
  EXPECT_TRUE(active(s, "WalkerHero/Dust"));
  const json& model = object(s, "WalkerHero/Model");
  ASSERT_TRUE(model.contains("clips") && !model["clips"].empty());
  EXPECT_EQ(model["clips"][0]["name"], "fly");
  // The clip plays at double speed because Run was pressed at 2.1 s.
  EXPECT_EQ(model["clips"][0]["speed"], 2.0);
  // The knob's position is a fraction of the screen, so 33 pixels of a 720 pixel height put it at
  // about 0.2458.
  EXPECT_NEAR(coord(s, "WalkerHero/WalkerCanvas/Knob", 1), 0.2 + 33 / 720.0, 1e-4);
}

TEST(HeroRuns, TheSubmarineBacksAtRestAndGoesAheadWhenPushed) {
  // This run keeps the default desktop platform and steers with the mouse. It goes on for 0.5 s
  // after the release, so a submarine that kept moving would miss the expected 3 units by more
  // than the tolerance.
  const json s = run(kSubmarine, "0.0 mouse-down 0 192 144\n1.0 mouse-move 192 177\n2.0 mouse-up 0 192 177\n", 2.5);
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  // 1 s astern at 3 units per second, then 1 s ahead at 6.
  EXPECT_NEAR(coord(s, "SubmarineHero", 2), -3 + 6, 0.2);
  EXPECT_FALSE(active(s, "SubmarineHero/Bubbles"));
  EXPECT_NEAR(coord(s, "SubmarineHero/SubCanvas/Knob", 1), 0.2, 1e-6) << "back at rest after the release";
}

TEST(HeroRuns, TheKeyboardFighterPlaysByTouchAlone) {
  const char* ui = "FighterHero/FighterCanvas/";
  const std::string script = std::string("0.0 press ") + ui + "Forward\n1.0 release " + ui + "Forward\n" +
                             "1.2 touch-down 5 700 450\n1.3 touch-move 5 760 450\n1.4 touch-up 5 760 450\n" +
                             "1.6 press " + ui + "Forward\n2.6 release " + ui + "Forward\n" +
                             "2.8 tap " + ui + "Punch\n";
  const json s = run(kFighter, script, 3.0, "phone");
  EXPECT_TRUE(faults(s).empty()) << faults(s)[0];
  // 1 s forward at 7, a 60 pixel look drag (6 units of Mouse X at 1.5 degrees), 1 s forward again.
  const double turn = 9 * 3.1415927 / 180;
  // 60 pixels are 6 units, and 6 x 1.5 = 9 degrees.
  EXPECT_NEAR(object(s, "FighterHero")["euler"][1].get<double>(), 9, 1e-3);
  // Only the second leg is turned: z is 7 + 7 x cos 9 = 13.91 and x is 7 x sin 9 = 1.10. A turn
  // that came too early or not at all would show in x or z.
  EXPECT_NEAR(coord(s, "FighterHero", 2), 7 + 7 * std::cos(turn), 0.2);
  EXPECT_NEAR(coord(s, "FighterHero", 0), 7 * std::sin(turn), 0.2);
  // The state is taken 0.2 s after the tap, while the punch clip is still playing.
  EXPECT_TRUE(playing(s, "FighterHero", "Punch"));
}

}  // namespace
