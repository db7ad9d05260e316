// The app sent to the background and brought back on the shipped levels: over a briefing or a
// cut-in the game stands still and goes on from the very frame it left (the whole state file as
// in a run that never left); in play the level comes back paused.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

nlohmann::json play(int scene, const std::string& name, const std::string& script, double seconds) {
  const std::string path = tempPath("away_" + name + ".txt");
  writeFile(path, script);
  std::ostringstream secs;
  secs << seconds;
  auto r = runGame({"--headless", "--scene", std::to_string(scene), "--hero", "2", "--script", path, "--seconds", secs.str()});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  return r.state;
}

bool shown(const nlohmann::json& state, const char* path) {
  const nlohmann::json* o = stateObject(state, path);
  return o && (*o)["activeInHierarchy"].get<bool>();
}

struct Away {
  const char* what;
  int scene;
  double leave, back;      // seconds into the run
  const char* before;      // the script's beats before the app leaves
  const char* after;       // and after it is back, at the times of a run that never left
  double end;              // when the run that never left is compared
  const char* cinematic;   // what is on screen when the app leaves
};

std::string beats(const std::string& text, double shift) {
  std::istringstream in(text);
  std::ostringstream out;
  double t;
  std::string rest;
  while (in >> t && std::getline(in, rest)) out << t + shift << rest << "\n";
  return out.str();
}

class Background : public ::testing::TestWithParam<Away> {};

TEST_P(Background, OverABriefingOrACutInTheGameStandsStillAndGoesOnExactly) {
  const Away& c = GetParam();
  SCOPED_TRACE(c.what);
  const double away = c.back - c.leave;
  std::ostringstream left;
  left << c.before << c.leave << " background\n" << c.back << " foreground\n" << beats(c.after, away);
  // While away: nothing ran after the frame it left, no pause panel, the game's sound flag as it was.
  const nlohmann::json during = play(c.scene, "during", left.str(), c.back - 0.5);
  EXPECT_EQ(during["frames"], std::llround(c.leave * 60));
  EXPECT_TRUE(shown(during, c.cinematic)) << c.cinematic;
  EXPECT_FALSE(shown(during, "Panels/Pause"));
  EXPECT_EQ(during["audioPaused"], false);
  const nlohmann::json stayed = play(c.scene, "stayed", std::string(c.before) + beats(c.after, 0), c.end);
  const nlohmann::json returned = play(c.scene, "returned", left.str(), c.end + away);
  EXPECT_EQ(returned["frames"], stayed["frames"]);
  EXPECT_FALSE(shown(returned, "Panels/Pause"));
  for (auto& [key, value] : stayed.items()) EXPECT_EQ(returned[key], value) << "the state's \"" << key << "\"";
}

const Away kAway[] = {
    {"level 9's briefing", 10, 1.0, 3.0, "", "4.0 tap Panels/Briefing/OK\n", 8.0, "Panels/Briefing"},
    {"level 9's cinematic after the briefing", 10, 2.0, 4.5, "0.5 tap Panels/Briefing/OK\n", "", 9.0, "MovieCam"},
    {"level 3's cut-in", 4, 3.0, 6.0, "", "", 12.0, "MovieCam"},
};

INSTANTIATE_TEST_SUITE_P(Levels, Background, ::testing::ValuesIn(kAway),
                         [](const ::testing::TestParamInfo<Away>& i) { return "Case" + std::to_string(i.index); });

// In play there is a pause button, so leaving shows the pause panel and the level comes back paused.
TEST(BackgroundInPlay, ALevelLeftInPlayComesBackPaused) {
  const nlohmann::json s = play(2, "inplay", "2.0 background\n3.0 foreground\n", 4.0);
  EXPECT_TRUE(shown(s, "Panels/Pause"));
  EXPECT_EQ(s["timeScale"], 0.0);
  EXPECT_EQ(s["audioPaused"], true);
}

// A recorded session replays frame for frame after trips to the background: one over the
// briefing, where the game stood still for two seconds that are no frame's time, and one in play,
// which paused the level until the player resumed it and went on moving.
TEST(BackgroundRecorded, ASessionThatLeftReplaysToTheSameDigest) {
  const std::string script = tempPath("away_recorded.txt"), rec = tempPath("away_recording.txt");
  const std::string d1 = tempPath("away_d1.txt"), d2 = tempPath("away_d2.txt");
  writeFile(script,
            "1.0 background\n3.0 foreground\n4.0 tap Panels/Briefing/OK\n"
            "14.0 background\n14.5 foreground\n15.5 tap Panels/Pause/Resume\n"
            "16.0 touch-down 1 150 300\n16.5 touch-move 1 200 260\n18.0 touch-up 1 200 260\n");
  auto recorded = runGame({"--headless", "--scene", "10", "--hero", "2", "--script", script, "--seconds", "19",
                           "--record", rec, "--digest", d1});
  ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
  EXPECT_EQ(recorded.state["misses"].size(), 0u) << recorded.state["misses"];
  EXPECT_EQ(recorded.state["frames"], (19 - 2) * 60);
  auto replay = runGame({"--headless", "--script", rec, "--digest", d2});
  ASSERT_EQ(replay.exitCode, 0) << replay.output;
  for (auto& [key, value] : recorded.state.items()) EXPECT_TRUE(replay.state[key] == value) << "the state's \"" << key << "\"";
  auto agree = runGame({"--diverge", d1, d2}, false);
  EXPECT_EQ(agree.exitCode, 0) << agree.output;
}

}  // namespace
