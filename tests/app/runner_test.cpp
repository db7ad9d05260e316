// The game executable: options, scripts, the state file, records and replays, exit codes.
#include <gtest/gtest.h>

#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

TEST(Runner, TheSplashMovesOnToTheMenuAfterHalfASecond) {
  auto r = runGame({"--headless", "--seconds", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 1);
  EXPECT_EQ(r.state["frames"], 60);
  EXPECT_EQ(r.state["quit"], false);
  EXPECT_EQ(r.state["screenAwake"], true);
  for (const char* key : {"clock", "timeScale", "audioPaused", "statics", "prefs", "openedUrls", "sounds", "misses", "log", "objects"})
    EXPECT_TRUE(r.state.contains(key)) << key;
}

TEST(Runner, HoldingBackDuringTheSplashQuits) {
  const std::string script = tempPath("back.txt");
  writeFile(script, "0 key-down Escape\n");
  auto r = runGame({"--headless", "--seconds", "2", "--script", script});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 0);
  EXPECT_EQ(r.state["quit"], true);
  EXPECT_EQ(r.state["frames"], 1);
}

TEST(Runner, BadArgumentsAndScriptsExitWithTwoAndALineNumber) {
  struct Case {
    std::vector<std::string> args;
    std::string script;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--headless", "--seconds", "1", "--bogus"}, "", "unknown option --bogus"},
      {{"--headless"}, "", "a headless run needs --seconds"},
      {{"--headless", "--seconds", "1", "--frame-dt", "0.6"}, "", "--frame-dt above 0.5 s is refused"},
      {{"--headless", "--seconds", "1", "--scene", "99"}, "", "scene 99 is not in the catalogue"},
      {{"--headless", "--seconds", "1", "--size", "big"}, "", "--size takes WxH"},
      {{"--headless", "--seconds", "1"}, "0 key-down Escape\nx key-up Escape\n", "line 2: expected \"TIME VERB ARGS\""},
      {{"--headless", "--seconds", "1"}, "1 tap A\n0.5 tap B\n", "line 2: the time 0.5 is before the line above it"},
      {{"--headless", "--seconds", "1"}, "# a comment\n0 release Canvas/Btn\n", "line 2: release of \"Canvas/Btn\" with no press before it"},
      {{"--headless", "--seconds", "1"}, "0 key-down NoSuchKey\n", "line 1: unknown key \"NoSuchKey\""},
      {{"--headless", "--seconds", "1"}, "0 touch-down 1 10\n", "line 1: touch-down takes a finger id"},
      {{"--headless", "--seconds", "1"}, "0 fly away\n", "line 1: unknown verb \"fly\""},
      // A header is held to what its option takes: a frame time of 0 would run forever.
      {{"--headless", "--seconds", "1"}, "#! frame-dt 0\n", "line 1: #! frame-dt takes seconds above 0 and at most 0.5"},
      {{"--headless", "--seconds", "1"}, "#! seed 7\n#! scene 4294967297\n", "line 2: #! scene takes a scene index"},
      {{"--headless", "--seconds", "1"}, "#! sede 7\n", "line 1: unknown header \"sede\""},
      {{"--headless", "--seconds", "1"}, "0 mouse-move 1e39 10\n", "line 1: mouse-move takes X Y in pixels"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (!c.script.empty()) {
      const std::string path = tempPath("bad" + std::to_string(n++) + ".txt");
      writeFile(path, c.script);
      args.push_back("--script");
      args.push_back(path);
    }
    auto r = runGame(args, false);
    EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << r.output;
  }
}

TEST(Runner, PreferencesLastAcrossTwoRuns) {
  const std::string prefs = tempPath("prefs-two-runs.db");
  auto first = runGame({"--headless", "--seconds", "0.1", "--prefs", prefs, "--pref", "levelunlock3=3"});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  auto second = runGame({"--headless", "--seconds", "0.1", "--prefs", prefs});
  ASSERT_EQ(second.exitCode, 0) << second.output;
  EXPECT_EQ(second.state["prefs"]["levelunlock3"], 3);
  // A headless run without --prefs starts empty and leaves nothing behind.
  auto temp = runGame({"--headless", "--seconds", "0.1"});
  EXPECT_TRUE(temp.state["prefs"].empty());
}

TEST(Runner, TheSameScriptGivesTheSameStateAndARecordingReplaysIt) {
  const std::string script = tempPath("determinism.txt");
  writeFile(script, "0.6 tap Canvas/Story/NextPage\n0.9 touch-down 3 100 100\n1.0 touch-move 3 400 120\n1.2 touch-up 3 400 120\n");
  const std::string rec = tempPath("recording.txt");
  const std::string d1 = tempPath("d1.txt"), d2 = tempPath("d2.txt");
  auto a = runGame({"--headless", "--seconds", "2", "--script", script, "--record", rec, "--digest", d1});
  auto b = runGame({"--headless", "--seconds", "2", "--script", script, "--digest", d2});
  ASSERT_EQ(a.exitCode, 0) << a.output;
  EXPECT_EQ(a.state, b.state);
  auto replay = runGame({"--headless", "--script", rec});
  ASSERT_EQ(replay.exitCode, 0) << replay.output;
  EXPECT_EQ(replay.state, a.state);
  auto agree = runGame({"--diverge", d1, d2}, false);
  EXPECT_EQ(agree.exitCode, 0) << agree.output;
  // A run that differs is caught at the first frame where it parts.
  const std::string d3 = tempPath("d3.txt");
  writeFile(script, "0.7 tap Canvas/Story/Skip\n");
  runGame({"--headless", "--seconds", "2", "--script", script, "--digest", d3});
  auto differ = runGame({"--diverge", d1, d3}, false);
  EXPECT_EQ(differ.exitCode, 1);
  EXPECT_NE(differ.output.find("diverge at frame 37"), std::string::npos) << differ.output;
}

TEST(Runner, APressOnAHiddenElementIsAMiss) {
  const std::string script = tempPath("miss.txt");
  writeFile(script, "0.6 tap Canvas/Story/Continue\n0.7 tap Canvas/Nothing\n");
  auto r = runGame({"--headless", "--seconds", "1", "--script", script});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.state["misses"].size(), 2u);
  EXPECT_EQ(r.state["misses"][0]["path"], "Canvas/Story/Continue");
  EXPECT_EQ(r.state["misses"][0]["reason"], "not shown");
  EXPECT_EQ(r.state["misses"][1]["reason"], "no such object");
}

TEST(Runner, TheShippedContentHasNoFaults) {
  auto r = runGame({"--check-content"}, false);
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
