// Scripted playthroughs of the shipped levels: each reached from the menu with its real buttons and
// played by touch alone (the stick, press, release and tap on the heroes' buttons), then checked on
// the state file: the scene, the panel that ends the level, the time scale and the progress kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using testing_support::ExeResult;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

// The menu walk taps its level button at 1.2 s; the loading panel holds for 2 s, and the level's
// first frame is frame 194 of the run (at 60 frames a second).
constexpr double kLevelStart = 194.0 / 60.0;

// Past the splash and the story, Play, the hero carousel (Next once for the female panther),
// and the level's button, `later` frames after 1.2 s (the level then starts as many frames later).
std::string menuTo(int level, bool female = false, int later = 0) {
  std::ostringstream s;
  s << "0.6 tap Canvas/Story/NextPage\n"
       "0.7 tap Canvas/Story/NextPage\n"
       "0.8 tap Canvas/Story/Continue\n"
       "1.0 tap Canvas/StartPanel/Play\n";
  if (female) s << "1.05 tap Canvas/SelectPlayer/Next\n";
  s << "1.1 tap Canvas/SelectPlayer/Playbtn\n"
    << 1.2 + later / 60.0 << " tap Canvas/LevelSelect/Level" << level << "\n";
  return s.str();
}

// A level's beats, written in seconds from the level's first frame, moved to `start` and put in
// time order (a script's times never go back).
std::string shifted(const std::string& beats, double start) {
  std::istringstream in(beats);
  std::vector<std::pair<double, std::string>> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find(' ');
    lines.emplace_back(std::stod(line.substr(0, space)) + start, line.substr(space));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::ostringstream out;
  char buf[32];
  for (const auto& [time, rest] : lines) {
    std::snprintf(buf, sizeof buf, "%.4f", time);
    out << buf << rest << "\n";
  }
  return out.str();
}

// The stick held fully forward from t0 to t1 (the stick's centre is at 200,200 on a 1280x720
// screen).
std::string walk(double t0, double t1) {
  std::ostringstream s;
  s << t0 << " touch-down 1 200 200\n" << t0 + 0.05 << " touch-move 1 200 350\n" << t1 << " touch-up 1 200 350\n";
  return s.str();
}

std::string hold(const std::string& path, double t0, double t1) {
  std::ostringstream s;
  s << t0 << " press " << path << "\n" << t1 << " release " << path << "\n";
  return s.str();
}

// A panther's fight: for each robot, a walk up to it and a run of punches (0.45 s each, 0.15 s
// apart).
struct PantherBeat {
  double walkFrom, walkTo;
  int punches;
};

std::string pantherFight(const std::vector<PantherBeat>& beats, const std::string& hero = "MalePanther") {
  std::string s;
  for (const PantherBeat& b : beats) {
    s += walk(b.walkFrom, b.walkTo);
    for (int i = 0; i < b.punches; ++i)
      s += hold(hero + "/PantherCanvas/Actions/Punch", b.walkTo + 0.1 + 0.6 * i, b.walkTo + 0.55 + 0.6 * i);
  }
  return s;
}

// The car-robot driven for a while and braked, turned into the robot, which then punches each
// enemy at the end of a walk (pairs of walk start and end in `walks`).
std::string driveAndFight(double accel0, double accel1, const std::vector<double>& walks,
                          double punch = 1.687) {
  std::string out = hold("CarHero/CarControls/CarCanvas/Accel", accel0, accel1) +
                    hold("CarHero/CarControls/CarCanvas/Brake", accel1, accel1 + 0.75);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.3f tap CarHero/CarControls/CarCanvas/ToRobot\n", accel1 + 1.05);
  out += buf;
  for (size_t i = 0; i + 1 < walks.size(); i += 2) {
    out += walk(walks[i], walks[i + 1]);
    out += hold("RobotHero/RobotCanvas/Punch", walks[i + 1] + 0.1, walks[i + 1] + 0.1 + punch);
  }
  return out;
}

// A robbers' chase: the briefing, then the robbers' car drives on its own to its hideout, where
// the fight briefing comes up and the robots come out onto the hero's road.
std::string chaseThenFight(double fightBriefing, double accel1, const std::vector<double>& walks) {
  std::ostringstream s;
  s << "9.850 tap Panels/Briefing/OK\n" << fightBriefing << " tap Panels/FightBriefing/OK\n";
  return s.str() + driveAndFight(fightBriefing + 0.3, accel1, walks);
}

// A gangster hunt: after the briefing the car drives up behind the gangsters' car and fires.
std::string huntAndShoot() {
  std::string s = "9.850 tap Panels/Briefing/OK\n" + hold("CarHero/CarControls/CarCanvas/Accel", 10.05, 11.25);
  char buf[64];
  for (int i = 0; i < 28; ++i) {
    std::snprintf(buf, sizeof buf, "%.3f tap CarHero/CarControls/CarCanvas/Fire\n", 10.35 + 0.15 * i);
    s += buf;
  }
  return s;
}

// Level 1: the male panther walks up to the robot in the square and punches it down.
std::string level1() { return pantherFight({{0.5, 4.261, 9}}); }

// The same with the female panther, picked in the menu's carousel.
std::string level1Female() { return pantherFight({{0.5, 4.261, 9}}, "FemalePanther"); }

// Level 2: drive, become the robot and punch the two robots at the road's end.
std::string level2() { return driveAndFight(0.5, 5.183, {10.633, 13.906, 20.868, 24.866}); }

std::string level3() {
  return chaseThenFight(61.981, 64.465, {69.915, 73.177, 80.139, 83.238, 90.201, 93.316});
}

std::string level4() {
  return chaseThenFight(61.981, 64.465,
                        {69.915, 73.177, 80.139, 83.238, 90.201, 93.316, 100.247, 103.379});
}

std::string level5() {
  return chaseThenFight(82.02, 83.366,
                        {88.816, 92.031, 98.993, 102.107, 109.07, 112.175, 119.138, 122.26, 129.222, 132.328});
}

// Level 9: the briefing starts the clock; nine robots down the avenue, one after another.
std::string level9() {
  return "0.500 tap Panels/Briefing/OK\n" + pantherFight({{5.631, 9.392, 6},
                                                        {17.611, 20.717, 6},
                                                        {28.967, 32.081, 10},
                                                        {41.412, 44.534, 6},
                                                        {52.784, 55.882, 10},
                                                        {65.525, 68.648, 10},
                                                        {78.292, 81.414, 10},
                                                        {91.058, 94.18, 10},
                                                        {103.824, 106.946, 10}});
}

// Level 10: the robot walks to each of the base's ten guards in turn and punches it down.
std::string level10() {
  const double walks[][2] = {{0.5, 3.706},     {11.043, 14.162}, {21.5, 24.619},   {31.988, 35.091},
                             {42.46, 45.571},  {52.94, 56.042},  {63.38, 66.499},  {73.868, 77.004},
                             {84.342, 87.461}, {94.799, 97.918}};
  std::string s;
  for (const auto& w : walks) s += walk(w[0], w[1]) + hold("RobotHero/RobotCanvas/Punch", w[1] + 0.1, w[1] + 2.1935);
  return s;
}

ExeResult play(const std::string& name, const std::string& script, double seconds,
               std::vector<std::string> extra = {}) {
  const std::string path = tempPath("playthrough-" + name + ".txt");
  writeFile(path, script);
  std::vector<std::string> args = {"--headless", "--seconds", std::to_string(seconds), "--script", path};
  args.insert(args.end(), extra.begin(), extra.end());
  return runGame(args);
}

bool shown(const nlohmann::json& state, const std::string& path) {
  const nlohmann::json* o = stateObject(state, path);
  return o && (*o)["activeInHierarchy"].get<bool>();
}

// No content fault, and every input found its element (a hunt's last shots may fall after the
// complete panel has hidden the controls).
void expectNoFault(const nlohmann::json& state) {
  for (const auto& line : state["log"])
    EXPECT_NE(line["kind"], "fault") << line["text"].get<std::string>();
  for (const auto& miss : state["misses"]) EXPECT_EQ(miss["reason"], "not shown") << miss.dump();
}

struct WinCase {
  int level;
  std::string (*beats)();
  double seconds;  // of the level, enough for its complete panel
  bool female;
  const char* what;
  // Frames the level's button waits. Level 9's punches land with no margin, and where the hero
  // stops after each kill camera depends on the frame phase of its slow motion: these beats win
  // when the level starts 4 frames after the others.
  int later = 0;
};

const WinCase kWins[] = {
    {1, level1, 20, false, "the male panther's first fight"},
    {1, level1Female, 20, true, "the female panther's first fight"},
    {2, level2, 36, false, "drive, transform and punch"},
    {3, level3, 105, false, "the robbers' chase turns into a fight at the hideout, won by kills"},
    {4, level4, 115, false, "a robbers' chase with four robots at the hideout"},
    {5, level5, 145, false, "the long chase, five robots and two heavies at the hideout"},
    {6, huntAndShoot, 25, false, "the gangster car shot down"},
    {7, huntAndShoot, 25, false, "rush hour's gangster car shot down"},
    {8, huntAndShoot, 25, false, "the last run's gangster car shot down"},
    {9, level9, 125, false, "nine robots against the clock", 4},
    {10, level10, 110, false, "the base's ten guards"},
};

class LevelWin : public ::testing::TestWithParam<WinCase> {};

TEST_P(LevelWin, ReachedFromTheMenuAndWonByTouch) {
  const WinCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::vector<std::string> extra;
  if (c.level > 1)
    extra = {"--pref", "levelunlock" + std::to_string(c.level) + "=" + std::to_string(c.level)};
  const ExeResult r = play("win" + std::to_string(c.level) + (c.female ? "f" : ""), menuTo(c.level, c.female, c.later) + shifted(c.beats(), kLevelStart + c.later / 60.0),
                           kLevelStart + c.later / 60.0 + c.seconds, extra);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_TRUE(r.state.is_object()) << r.output;
  EXPECT_EQ(r.state["scene"], c.level + 1);
  EXPECT_EQ(r.state["statics"]["MainMenu.counter"], c.female ? 3 : 2);
  EXPECT_TRUE(shown(r.state, "Panels/Complete"));
  EXPECT_FALSE(shown(r.state, "Panels/Fail"));
  EXPECT_EQ(r.state["timeScale"], 0.0);
  const std::string next = "levelunlock" + std::to_string(c.level + 1);
  if (c.level < 10) {
    EXPECT_EQ(r.state["prefs"][next], c.level + 1) << r.state["prefs"].dump();
  }
  expectNoFault(r.state);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelWin, ::testing::ValuesIn(kWins),
                         [](const ::testing::TestParamInfo<WinCase>& i) {
                           return "Level" + std::to_string(i.param.level) + (i.param.female ? "Female" : "");
                         });

// A gangster hunt left alone after its briefing: the gangsters' car reaches the hideout and the
// level is lost on the escaped panel, with nothing unlocked.
TEST(LevelLoss, TheGangsterCarReachesTheHideout) {
  const ExeResult r = play("escaped", menuTo(6) + shifted("9.850 tap Panels/Briefing/OK\n", kLevelStart),
                           kLevelStart + 75, {"--pref", "levelunlock6=6"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 7);
  EXPECT_TRUE(shown(r.state, "Panels/Escaped"));
  EXPECT_FALSE(shown(r.state, "Panels/Complete"));
  EXPECT_EQ(r.state["timeScale"], 0.0);
  EXPECT_FALSE(r.state["prefs"].contains("levelunlock7")) << r.state["prefs"].dump();
  expectNoFault(r.state);
}

// Standing still in front of the first robot of the timed level: its strikes empty the health
// bar and the level is lost on the fail panel.
TEST(LevelLoss, TheHealthBarEmpties) {
  const std::string stand = "0.500 tap Panels/Briefing/OK\n" + walk(5.631, 9.392);
  const ExeResult r = play("health", stand, 130, {"--scene", "10", "--frame-dt", "0.0333333"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 10);
  EXPECT_TRUE(shown(r.state, "Panels/Fail"));
  EXPECT_FALSE(shown(r.state, "Panels/Complete"));
  EXPECT_EQ(r.state["timeScale"], 0.0);
  EXPECT_FALSE(r.state["prefs"].contains("levelunlock10")) << r.state["prefs"].dump();
  expectNoFault(r.state);
}

// The timed level's briefing taken and nothing done: the countdown runs out on the time-up panel.
TEST(LevelLoss, TheCountdownRunsOut) {
  const ExeResult r = play("timeup", "0.500 tap Panels/Briefing/OK\n", 262, {"--scene", "10", "--frame-dt", "0.1"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 10);
  EXPECT_TRUE(shown(r.state, "Panels/TimeUp"));
  EXPECT_FALSE(shown(r.state, "Panels/Complete"));
  EXPECT_FALSE(shown(r.state, "Panels/Fail"));
  EXPECT_EQ(r.state["timeScale"], 0.0);
  EXPECT_EQ((*stateObject(r.state, "Hud/Countdown"))["text"], "0");
  EXPECT_FALSE(r.state["prefs"].contains("levelunlock10")) << r.state["prefs"].dump();
  expectNoFault(r.state);
}

// From an empty progress file, each level is won in its own run of the game, its button opened by
// the run before; a level tried before it is unlocked stays shut.
TEST(Campaign, FromNothingEachLevelUnlocksTheNext) {
  const std::string prefs = tempPath("playthrough-campaign.db");
  std::remove(prefs.c_str());
  const ExeResult locked = play("campaign-locked", menuTo(2), 5, {"--prefs", prefs});
  ASSERT_EQ(locked.exitCode, 0) << locked.output;
  EXPECT_EQ(locked.state["scene"], 1) << "level 2 is shut at first";
  int campaignLevels = 0;
  for (const WinCase& c : kWins) {
    if (c.female) continue;
    ++campaignLevels;
    SCOPED_TRACE(c.what);
    const ExeResult r = play("campaign" + std::to_string(c.level),
                             menuTo(c.level, c.female, c.later) + shifted(c.beats(), kLevelStart + c.later / 60.0),
                             kLevelStart + c.later / 60.0 + c.seconds,
                             {"--prefs", prefs});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    ASSERT_EQ(r.state["scene"], c.level + 1) << "level " << c.level << " was not unlocked";
    EXPECT_TRUE(shown(r.state, "Panels/Complete"));
    EXPECT_EQ(r.state["timeScale"], 0.0);
    if (c.level < 10) {
      EXPECT_EQ(r.state["prefs"]["levelunlock" + std::to_string(c.level + 1)], c.level + 1) << r.state["prefs"].dump();
      EXPECT_FALSE(r.state["prefs"].contains("levelunlock" + std::to_string(c.level + 2))) << r.state["prefs"].dump();
    }
  }
  EXPECT_EQ(campaignLevels, 10);
}

}  // namespace
