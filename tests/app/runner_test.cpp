// The game executable: options, scripts, the state file, records and replays, exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::TempContent;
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
      // Bounds that keep a run's frame count finite, named in the message.
      {{"--headless", "--seconds", "1", "--frame-dt", "0.6"}, "", "--frame-dt takes seconds from 0.0001 to 0.5"},
      {{"--headless", "--seconds", "1", "--frame-dt", "1e-300"}, "", "--frame-dt takes seconds from 0.0001 to 0.5"},
      {{"--headless", "--seconds", "1e308"}, "", "--seconds takes seconds from 0 to 1000000"},
      {{"--headless", "--seconds", "1", "--size", "8x8"}, "", "--size takes WxH in pixels, each from 16 to 16384"},
      {{"--headless", "--seconds", "1", "--seed", "18446744073709551616"}, "", "--seed takes a whole number from 0 to 18446744073709551615"},
      {{"--headless", "--seconds", "1", "--seed", "-1"}, "", "--seed takes a whole number from 0 to"},
      {{"--headless", "--seconds", "1", "--scene", "99"}, "", "scene 99 is not in the catalogue"},
      {{"--headless", "--seconds", "1", "--size", "big"}, "", "--size takes WxH"},
      {{"--headless", "--seconds", "1"}, "0 key-down Escape\nx key-up Escape\n", "line 2: expected \"TIME VERB ARGS\""},
      {{"--headless", "--seconds", "1"}, "1 tap A\n0.5 tap B\n", "line 2: the time 0.5 is before the line above it"},
      {{"--headless", "--seconds", "1"}, "# a comment\n0 release Canvas/Btn\n", "line 2: release of \"Canvas/Btn\" with no press before it"},
      {{"--headless", "--seconds", "1"}, "0 key-down NoSuchKey\n", "line 1: unknown key \"NoSuchKey\""},
      {{"--headless", "--seconds", "1"}, "0 touch-down 1 10\n", "line 1: touch-down takes a finger id"},
      {{"--headless", "--seconds", "1"}, "0 fly away\n", "line 1: unknown verb \"fly\""},
      // A header is held to what its option takes: a frame time of 0 would run forever.
      {{"--headless", "--seconds", "1"}, "#! frame-dt 0\n", "line 1: #! frame-dt takes seconds from 0.0001 to 0.5"},
      {{"--headless", "--seconds", "1"}, "#! seed 7\n#! scene 4294967297\n", "line 2: #! scene takes a scene index"},
      {{"--headless", "--seconds", "1"}, "#! sede 7\n", "line 1: unknown header \"sede\""},
      {{"--headless", "--seconds", "1"}, "0 mouse-move 1e39 10\n", "line 1: mouse-move takes X Y in pixels"},
      // A token ten megabytes long is shown by its start and its length.
      {{"--headless", "--seconds", "1"}, "0 tap A\n1 " + std::string(10000000, 'x') + " B\n",
       "line 2: unknown verb \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx... (10000000 bytes)\""},
      {{"--headless", "--seconds", "1", "--frame-dt", "0.01"}, "#! frame-dt 0.00001\n", "line 1: #! frame-dt takes seconds from 0.0001 to 0.5"},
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
    EXPECT_EQ(r.exitCode, 2) << c.message << "\n" << r.output.substr(0, 2000);
    EXPECT_NE(r.output.find(c.message), std::string::npos) << "wanted: " << c.message << "\ngot: " << r.output.substr(0, 2000);
    EXPECT_LT(r.output.size(), 2000u) << "a message of " << r.output.size() << " bytes";
  }
}

// A file the run was asked to write but cannot (its folder missing, a folder in its place) is
// an error before the run starts, and so is a digest to compare that is not there.
TEST(Runner, OutputsThatCannotBeWrittenExitWithTwo) {
  const std::string missing = tempPath("no-such-folder") + "/out";
  const std::string folder = tempPath("a-folder");
  std::filesystem::create_directories(folder);
  for (const char* option : {"--state-out", "--screenshot", "--record", "--digest"})
    for (const std::string& path : {missing, folder}) {
      auto r = runGame({"--headless", "--seconds", "0.1", option, path}, false);
      EXPECT_EQ(r.exitCode, 2) << option << " " << path << "\n" << r.output;
      EXPECT_NE(r.output.find(std::string(option) + " " + path + ": cannot be written"), std::string::npos) << r.output;
    }
  const std::string digest = tempPath("digest.txt");
  ASSERT_EQ(runGame({"--headless", "--seconds", "0.1", "--digest", digest}, false).exitCode, 0);
  auto r = runGame({"--diverge", digest, missing}, false);
  EXPECT_EQ(r.exitCode, 2) << r.output;
  EXPECT_NE(r.output.find("--diverge: " + missing + " cannot be read"), std::string::npos) << r.output;
}

// The whole range of a seed, through the command line and a recording's header.
TEST(Runner, TheLargestSeedIsTakenAndReplayed) {
  const std::string rec = tempPath("largest-seed.txt");
  auto a = runGame({"--headless", "--seconds", "0.2", "--seed", "18446744073709551615", "--record", rec});
  ASSERT_EQ(a.exitCode, 0) << a.output;
  EXPECT_NE(readFile(rec).find("#! seed 18446744073709551615\n"), std::string::npos);
  auto replay = runGame({"--headless", "--script", rec});
  ASSERT_EQ(replay.exitCode, 0) << replay.output;
  EXPECT_EQ(replay.state, a.state);
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A content fault never stops play, but a headless run that logged one ends with 1, so that a
// test run of the game cannot pass over it. Each fault is told once, a scene's that cannot load
// included.
TEST(Runner, AHeadlessRunThatLoggedAContentFaultPlaysOnAndExitsWithOne) {
  auto r = runGame({"--headless", "--seconds", "1", "--scene", "2", "--hero", "1000"});
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_EQ(r.state["frames"], 60) << "play went on";
  EXPECT_EQ(r.state["scene"], 2);
  const std::string fault = "content fault: scenes/level01.json: Level: HeroSelect.heroes index outside the list";
  EXPECT_EQ(count(r.output, fault), 1u) << r.output;

  TempContent content;
  content.scene(0, R"({"objects": [{"name": "A", "components": [{"type": "NoSuchType"}]}]})");
  auto refused = runGame({"--headless", "--seconds", "1", "--content", content.root()});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_EQ(count(refused.output, "unknown component type 'NoSuchType'"), 1u) << refused.output;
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

// A press or a tap that cannot land is a miss in the state file, with its reason and its script
// line, and the run tells it with the line as it happens.
TEST(Runner, APressOnAHiddenElementOrAMissingPathIsAMiss) {
  const std::string script = tempPath("miss.txt");
  writeFile(script, "0.6 tap Canvas/Story/Continue\n# a comment\n0.7 tap Canvas/Nothing\n0.8 press No/Such/Path\n0.9 release No/Such/Path\n");
  auto r = runGame({"--headless", "--seconds", "1", "--script", script});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  ASSERT_EQ(r.state["misses"].size(), 3u) << r.state["misses"].dump();
  const std::tuple<const char*, const char*, int> misses[] = {
      {"Canvas/Story/Continue", "not shown", 1}, {"Canvas/Nothing", "no such object", 3}, {"No/Such/Path", "no such object", 4}};
  for (size_t i = 0; i < 3; ++i) {
    auto [path, reason, line] = misses[i];
    EXPECT_EQ(r.state["misses"][i]["path"], path);
    EXPECT_EQ(r.state["misses"][i]["reason"], reason);
    EXPECT_EQ(r.state["misses"][i]["line"], line);
    const std::string told = "script line " + std::to_string(line) + ": the press of " + path + " missed: " + reason + "\n";
    EXPECT_EQ(count(r.output, told), 1u) << "wanted: " << told << "got: " << r.output;
  }
}

TEST(Runner, TheShippedContentHasNoFaults) {
  auto r = runGame({"--check-content"}, false);
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
