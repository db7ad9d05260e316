// Every level, and free play, left alone for two minutes of real time: no crash, no content fault,
// still in its scene at the end.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include "support/run_game.h"
#include "support/test_support.h"

namespace {

struct IdleCase {
  int scene;
  int hero;  // the hero number the menu left (2 or 3; the panther levels differ by it)
  const char* what;
};

const IdleCase kIdle[] = {
    {2, 2, "level 1, the male panther's first fight"},
    {2, 3, "level 1 with the female panther"},
    {3, 2, "level 2, drive and transform"},
    {4, 2, "level 3, robbers' chase: frozen on the briefing"},
    {5, 2, "level 4, robbers' chase"},
    {6, 2, "level 5, robbers' chase"},
    {7, 2, "level 6, gangster hunt: frozen on the briefing"},
    {8, 2, "level 7, gangster hunt"},
    {9, 2, "level 8, gangster hunt with shooting robots"},
    {10, 2, "level 9, timed: waiting on its briefing"},
    {10, 3, "level 9 with the female panther"},
    {11, 2, "level 10, the base: the hunter comes for the idle robot"},
    {12, 2, "free play: the hero chooser"},
};

void PrintTo(const IdleCase& c, std::ostream* os) { *os << c.what; }

class IdleLevel : public ::testing::TestWithParam<IdleCase> {};

TEST_P(IdleLevel, RunsTwoMinutesWithoutAFault) {
  const IdleCase& c = GetParam();
  SCOPED_TRACE(c.what);
  // Frames of a tenth of a second: five physics steps each, as a slow phone would run them.
  const auto r = testing_support::runGame({"--headless", "--scene", std::to_string(c.scene), "--hero",
                                           std::to_string(c.hero), "--frame-dt", "0.1", "--seconds", "120"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(r.state.is_object()) << r.output;
  EXPECT_EQ(r.state["scene"], c.scene);
  EXPECT_EQ(r.state["frames"], 1200);
  for (const auto& line : r.state["log"])
    EXPECT_NE(line["kind"], "fault") << line["text"].get<std::string>();
}

INSTANTIATE_TEST_SUITE_P(Scenes, IdleLevel, ::testing::ValuesIn(kIdle),
                         [](const ::testing::TestParamInfo<IdleCase>& i) {
                           return "Scene" + std::to_string(i.param.scene) + "Hero" + std::to_string(i.param.hero);
                         });

}  // namespace

namespace {

// Naive ways to play a fight level, each kept as a script: none wins a level past the first, and
// doing nothing loses.
struct Naive {
  int scene;
  const char* what;
  const char* briefing;  // tapped first, if the level has one
  const char* button;    // hammered on the spot (press and release every 0.3 s), or null: nothing
  double seconds;
  const char* lost;      // the panel that must end it, or null: it must only not be won
};

const Naive kNaive[] = {
    {2, "level 1 left alone", nullptr, nullptr, 180, "Panels/Fail"},
    {10, "level 9 left alone after its briefing", "Panels/Briefing/OK", nullptr, 180, "Panels/Fail"},
    {11, "level 10 left alone", nullptr, nullptr, 300, "Panels/Fail"},
    {3, "level 2: the transformation hammered where the car stands", nullptr, "CarHero/CarControls/CarCanvas/ToRobot",
     120, nullptr},
    {10, "level 9: PUNCH hammered on the spot", "Panels/Briefing/OK", "MalePanther/PantherCanvas/Actions/Punch", 250,
     nullptr},
    {11, "level 10: PUNCH hammered on the spot", nullptr, "RobotHero/RobotCanvas/Punch", 240, nullptr},
};

void PrintTo(const Naive& n, std::ostream* os) { *os << n.what; }

class NaiveFight : public ::testing::TestWithParam<Naive> {};

TEST_P(NaiveFight, WinsNothingAndDoingNothingLoses) {
  const Naive& n = GetParam();
  std::ostringstream script;
  if (n.briefing) script << "0.5 tap " << n.briefing << "\n";
  for (double t = 6.0; n.button && t < n.seconds; t += 0.3)
    script << t << " press " << n.button << "\n" << t + 0.15 << " release " << n.button << "\n";
  const std::string path = testing_support::tempPath("naive-" + std::to_string(n.scene) + (n.button ? "b" : "i") + ".txt");
  testing_support::writeFile(path, script.str());
  const auto r = testing_support::runGame({"--headless", "--scene", std::to_string(n.scene), "--hero", "2", "--seconds",
                                           std::to_string(n.seconds), "--script", path});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const nlohmann::json* complete = testing_support::stateObject(r.state, "Panels/Complete");
  ASSERT_NE(complete, nullptr);
  EXPECT_FALSE((*complete)["activeInHierarchy"].get<bool>()) << "won";
  EXPECT_FALSE(r.state["prefs"].contains("levelunlock" + std::to_string(n.scene))) << r.state["prefs"].dump();
  if (n.lost) {
    const nlohmann::json* panel = testing_support::stateObject(r.state, n.lost);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE((*panel)["activeInHierarchy"].get<bool>()) << "not lost within " << n.seconds << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, NaiveFight, ::testing::ValuesIn(kNaive),
                         [](const ::testing::TestParamInfo<Naive>& i) {
                           return "Scene" + std::to_string(i.param.scene) + (i.param.button ? "Hammered" : "LeftAlone");
                         });

// Level 1 left alone: its robot comes to the hero and lands a strike within 15 s.
TEST(IdleLevelOne, TheRobotComesAndStrikesWithinFifteenSeconds) {
  for (int hero : {2, 3}) {
    SCOPED_TRACE("hero " + std::to_string(hero));
    const auto r = testing_support::runGame({"--headless", "--scene", "2", "--hero", std::to_string(hero), "--seconds", "15"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const nlohmann::json* bar = testing_support::stateObject(r.state, "Hud/Health/Fill");
    ASSERT_NE(bar, nullptr);
    EXPECT_LT((*bar)["fill"].get<double>(), 1.0) << "no strike landed in 15 s";
  }
}

}  // namespace
