// Scripted playthroughs of the shipped levels: each reached from the menu with its real buttons and
// played by touch alone (its walkthrough in tools/levels/walkthroughs/: the stick, press, release
// and tap on the heroes' buttons), then checked on the state file: the scene, the panel that ends
// the level, the time scale and the progress kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_game.h"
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

// A level's walkthrough (tools/levels/walkthroughs/), written from the level's first frame.
std::string walkthrough(const std::string& file) {
  return testing_support::readFile(IRONSHIFT_TEST_DIR "/../tools/levels/walkthroughs/" + file);
}

// Seconds of the level a walkthrough needs: to its last beat, and 8 more for the last kill and
// the complete panel (as the walkthrough tool checks it).
double lengthOf(const std::string& beats) {
  std::istringstream in(beats);
  double last = 0;
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') last = std::max(last, std::stod(line));
  return last + 8;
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
  const char* file;  // its walkthrough
  bool female;
  const char* what;
  // Frames the level's button waits. Level 9's punches land with no margin, and where the hero
  // stops after each kill camera depends on the frame phase of its slow motion: its walkthrough
  // wins when the level starts 4 frames after the others.
  int later = 0;
};

const WinCase kWins[] = {
    {1, "level01.txt", false, "the male panther's first fight"},
    {1, "level01_female.txt", true, "the female panther's first fight"},
    {2, "level02.txt", false, "drive, transform and punch"},
    {3, "level03.txt", false, "the robbers followed through the city to their hideout, the fight there won by kills"},
    {4, "level04.txt", false, "the robbers' car steered after at night and shot down"},
    {5, "level05.txt", false, "the long way round steered and the robbers' car shot down"},
    {6, "level06.txt", false, "the gangster car steered after through gangland and shot down"},
    {7, "level07.txt", false, "rush hour's gangster car caught through the traffic and shot down"},
    {8, "level08.txt", false, "the last run's fastest gangster car shot down"},
    {9, "level09.txt", false, "nine robots against the clock", 4},
    {10, "level10.txt", false, "the base's ten guards"},
};

// The level reached from the menu and played by its walkthrough.
ExeResult playWin(const std::string& name, const WinCase& c, std::vector<std::string> extra) {
  const std::string beats = walkthrough(c.file);
  const double start = kLevelStart + c.later / 60.0;
  return play(name, menuTo(c.level, c.female, c.later) + shifted(beats, start), start + lengthOf(beats),
              std::move(extra));
}

class LevelWin : public ::testing::TestWithParam<WinCase> {};

TEST_P(LevelWin, ReachedFromTheMenuAndWonByTouch) {
  const WinCase& c = GetParam();
  SCOPED_TRACE(c.what);
  std::vector<std::string> extra;
  if (c.level > 1)
    extra = {"--pref", "levelunlock" + std::to_string(c.level) + "=" + std::to_string(c.level)};
  const ExeResult r = playWin("win" + std::to_string(c.level) + (c.female ? "f" : ""), c, extra);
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

// Each gangster hunt left alone after its briefing: the gangsters' car reaches the hideout and the
// level is lost on the escaped panel, with nothing unlocked. Level 8's car is first driven 3 s
// down the road, out of reach of the two lookouts at its start, whose fire would wreck it first.
TEST(LevelLoss, TheGangsterCarReachesTheHideout) {
  const std::string ok = "9.850 tap Panels/Briefing/OK\n";
  const std::string away = ok + "10.2 press CarHero/CarControls/CarCanvas/Accel\n13.2 release CarHero/CarControls/CarCanvas/Accel\n"
                                "13.2 press CarHero/CarControls/CarCanvas/Brake\n15.2 release CarHero/CarControls/CarCanvas/Brake\n";
  for (int level : {6, 7, 8}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string unlock = "levelunlock" + std::to_string(level);
    const ExeResult r = play("escaped" + std::to_string(level), menuTo(level) + shifted(level == 8 ? away : ok, kLevelStart),
                             kLevelStart + 75, {"--pref", unlock + "=" + std::to_string(level)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.state["scene"], level + 1);
    EXPECT_TRUE(shown(r.state, "Panels/Escaped"));
    EXPECT_FALSE(shown(r.state, "Panels/Complete"));
    EXPECT_EQ(r.state["timeScale"], 0.0);
    EXPECT_FALSE(r.state["prefs"].contains("levelunlock" + std::to_string(level + 1))) << r.state["prefs"].dump();
    expectNoFault(r.state);
  }
}

// A robbers' chase whose car is left parked at its start: the robbers' lookout's bursts wreck it,
// the health bar empties and the level is lost on the fail panel (also after the robbers reached
// their hideout and its briefing was taken).
TEST(LevelLoss, TheLookoutsGunfireWrecksAParkedCar) {
  for (int level : {3, 4, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::string script = "9.850 tap Panels/Briefing/OK\n";
    for (int t = 30; t <= 110; t += 5) script += std::to_string(t) + " tap Panels/FightBriefing/OK\n";
    const ExeResult r = play("wrecked" + std::to_string(level), script, 120, {"--scene", std::to_string(level + 1)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.state["scene"], level + 1);
    EXPECT_TRUE(shown(r.state, "Panels/Fail"));
    EXPECT_FALSE(shown(r.state, "Panels/Complete"));
    EXPECT_EQ((*stateObject(r.state, "Hud/Health/Fill"))["fill"], 0.0);
    EXPECT_EQ(r.state["timeScale"], 0.0);
    EXPECT_FALSE(r.state["prefs"].contains("levelunlock" + std::to_string(level + 1))) << r.state["prefs"].dump();
    expectNoFault(r.state);
  }
}

// A naive strategy (tests/playthroughs/naive/): script lines from the level's first frame, and
// "every STEP FROM TO LINE" for LINE repeated from FROM to TO seconds.
std::string naiveScript(const std::string& file) {
  std::istringstream in(testing_support::readFile(IRONSHIFT_TEST_DIR "/playthroughs/naive/" + file));
  std::ostringstream out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("every ", 0) != 0) {
      out << line << "\n";
      continue;
    }
    std::istringstream e(line.substr(6));
    double step = 0, from = 0, to = 0;
    std::string rest;
    e >> step >> from >> to;
    std::getline(e, rest);
    for (int k = 0; from + k * step <= to; ++k) out << from + k * step << rest << "\n";
  }
  return shifted(out.str(), 0);
}

struct Naive {
  const char* file;
  bool drives;  // holds or taps GO: the car leaves its start
};

const Naive kNaive[] = {
    {"chase_straight.txt", true},
    {"chase_tap_go.txt", true},
    {"chase_go_fire.txt", true},
    {"chase_hammer_fire.txt", false},
    {"chase_nudge_fire.txt", false},
};

class ChaseNaive : public ::testing::TestWithParam<int> {};

// Driving straight on, tapping GO, holding GO while firing all the time, hammering FIRE on the
// spot, or a nudge of GO and then FIRE every 0.4 s: two and a half minutes of each win no chase,
// though each takes the briefings (and those that hold GO drive off).
TEST_P(ChaseNaive, NoNaiveStrategyWinsIt) {
  const int level = GetParam();
  char name[32];
  std::snprintf(name, sizeof name, "level%02d.json", level);
  const nlohmann::json file = nlohmann::json::parse(testing_support::readFile(IRONSHIFT_TEST_DIR "/../content/levels/" + std::string(name)));
  const std::vector<double> start = file["start"].get<std::vector<double>>();
  for (const Naive& n : kNaive) {
    SCOPED_TRACE(n.file);
    const ExeResult r = play("naive" + std::to_string(level) + n.file, naiveScript(n.file), 150,
                             {"--scene", std::to_string(level + 1)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.state["scene"], level + 1);
    EXPECT_FALSE(shown(r.state, "Panels/Briefing")) << "the briefing was never taken";
    EXPECT_FALSE(shown(r.state, "Panels/Complete"));
    EXPECT_FALSE(r.state["prefs"].contains("levelunlock" + std::to_string(level + 1))) << r.state["prefs"].dump();
    if (n.drives) {
      const std::vector<double> at = (*stateObject(r.state, "CarHero/Car"))["position"].get<std::vector<double>>();
      EXPECT_GT(std::hypot(at[0] - start[0], at[2] - start[2]), 30.0) << "the car never left its start";
    }
    // Taps that fall on the fail panel or on a frozen briefing miss; no content fault may show.
    for (const auto& line : r.state["log"]) EXPECT_NE(line["kind"], "fault") << line["text"].get<std::string>();
  }
}

INSTANTIATE_TEST_SUITE_P(Chases, ChaseNaive, ::testing::Values(3, 4, 5, 6, 7, 8),
                         [](const ::testing::TestParamInfo<int>& i) { return "Level" + std::to_string(i.param); });

// The timed level's briefing taken and nothing done: the robots that come into the plaza empty
// the health bar and the level is lost on the fail panel.
TEST(LevelLoss, TheHealthBarEmpties) {
  const std::string stand = "0.500 tap Panels/Briefing/OK\n";
  const ExeResult r = play("health", stand, 130, {"--scene", "10", "--frame-dt", "0.0333333"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 10);
  EXPECT_TRUE(shown(r.state, "Panels/Fail"));
  EXPECT_FALSE(shown(r.state, "Panels/Complete"));
  EXPECT_EQ(r.state["timeScale"], 0.0);
  EXPECT_FALSE(r.state["prefs"].contains("levelunlock10")) << r.state["prefs"].dump();
  expectNoFault(r.state);
}

// The timed level fought until only the three robots keeping the plaza's corners are left, and
// then left alone: they never come, and the countdown runs out on the time-up panel.
TEST(LevelLoss, TheCountdownRunsOut) {
  std::istringstream beats(walkthrough("level09.txt"));
  std::string line, upToTheCorners;
  while (std::getline(beats, line))
    if (!line.empty() && line[0] != '#' && std::stod(line) <= 62.0) upToTheCorners += line + "\n";
  const ExeResult r = play("timeup", upToTheCorners, 262, {"--scene", "10"});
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
    const ExeResult r = playWin("campaign" + std::to_string(c.level), c, {"--prefs", prefs});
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
