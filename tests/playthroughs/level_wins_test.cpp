// Scripted playthroughs of the shipped levels: each reached from the menu with its real buttons and
// played by touch alone (its walkthrough in tools/levels/walkthroughs/: the stick, press, release
// and tap on the heroes' buttons), then checked on the state file: the scene, the panel that ends
// the level, the time scale and the progress kept.
#include <gtest/gtest.h>

#include <algorithm>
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

// The stick held fully forward from t0 to t1 (the stick's centre is at 200,200 on a 1280x720
// screen).
std::string walk(double t0, double t1) {
  std::ostringstream s;
  s << t0 << " touch-down 1 200 200\n" << t0 + 0.05 << " touch-move 1 200 350\n" << t1 << " touch-up 1 200 350\n";
  return s.str();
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
    {3, "level03.txt", false, "the robbers' chase turns into a fight at the hideout, won by kills"},
    {4, "level04.txt", false, "a robbers' chase with four robots at the hideout"},
    {5, "level05.txt", false, "the long chase, five robots and two heavies at the hideout"},
    {6, "level06.txt", false, "the gangster car shot down"},
    {7, "level07.txt", false, "rush hour's gangster car shot down"},
    {8, "level08.txt", false, "the last run's gangster car shot down"},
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
