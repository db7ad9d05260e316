// Scripted runs of the game executable over the menu scene and a fixture level, pressing the
// scene's real buttons.
#include <gtest/gtest.h>

#include <cstdio>

#include "level/content_game.h"
#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::ExeResult;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

// Reading the story through and continuing, from the splash's hand-over at 0.5 s.
const char* kPastStory =
    "0.6 tap Canvas/Story/NextPage\n"
    "0.7 tap Canvas/Story/NextPage\n"
    "0.8 tap Canvas/Story/Continue\n";

// Writes the script to a temporary file named after the run and starts a new process on it,
// headless and from time zero. A test looks at a later moment by running the same script again
// with more seconds, since only the state at the end comes back; script lines timed after the end
// have no effect. The extra arguments go last, after the standard ones.
ExeResult play(const std::string& name, const std::string& script, double seconds,
               std::vector<std::string> extra = {}) {
  const std::string path = tempPath(name + ".txt");
  writeFile(path, script);
  std::vector<std::string> args = {
      "--headless", "--catalogue", level_tests::kCatalogue, "--seconds", std::to_string(seconds), "--script", path};
  args.insert(args.end(), extra.begin(), extra.end());
  return runGame(args);
}

// A path that is not in the state gives false, just as an inactive object does, so only a true
// result also shows that the object exists.
bool activeIn(const nlohmann::json& state, const std::string& path) {
  const nlohmann::json* o = stateObject(state, path);
  return o && (*o)["activeInHierarchy"].get<bool>();
}

// Answers for the first component of the type on the object; a missing object or component counts
// as not enabled.
bool componentEnabled(const nlohmann::json& state, const std::string& path, const std::string& type) {
  const nlohmann::json* o = stateObject(state, path);
  if (!o) return false;
  for (auto& c : (*o)["components"])
    if (c["type"] == type) return c["enabled"].get<bool>();
  return false;
}

// The carousel opens on hero 2 and turns between 2 and 3, so Next, Next, Previous goes 3, 2, 3 and
// ends on the female panther. The level tap at 1.5 s starts a wait of 2 s, so the load falls a
// little after 3.5 s: the run to 3.45 s still sees the menu and the run to 3.6 s sees the level.
TEST(MenuScript, FromTheStartPanelThroughTheCarouselIntoALevel) {
  const std::string script = std::string(kPastStory) +
                             "1.0 tap Canvas/StartPanel/Play\n"
                             "1.1 tap Canvas/SelectPlayer/Next\n"
                             "1.2 tap Canvas/SelectPlayer/Next\n"
                             "1.3 tap Canvas/SelectPlayer/Previous\n"
                             "1.4 tap Canvas/SelectPlayer/Playbtn\n"
                             "1.5 tap Canvas/LevelSelect/Level1\n";
  // Still loading just before the 2 s are up.
  ExeResult loading = play("walk-loading", script, 3.45);
  ASSERT_EQ(loading.exitCode, 0) << loading.output;
  EXPECT_EQ(loading.state["scene"], 1);
  EXPECT_TRUE(activeIn(loading.state, "Canvas/Loading"));
  // Reads the hero's own flag, which does not depend on whether the panel above it is still shown.
  EXPECT_TRUE((*stateObject(loading.state, "Canvas/SelectPlayer/Female"))["active"].get<bool>());
  ExeResult r = play("walk", script, 3.6);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 2);
  EXPECT_EQ(r.state["statics"]["MainMenu.counter"], 3);
  EXPECT_EQ(r.state["statics"]["Minimap.i"], 3);
  EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
  EXPECT_TRUE(activeIn(r.state, "Canvas/HUD")) << "the level is running";
}

TEST(MenuScript, TheBackKeyOpensTheExitDialogAndNoClosesIt) {
  // The key is let go between the presses, so the second counts as a new press, and it is never
  // released after that. The first run ends with the dialog still up, which shows that a second
  // press does not toggle it shut.
  const std::string twice =
      "1.0 key-down Escape\n"
      "1.1 key-up Escape\n"
      "1.2 key-down Escape\n";
  ExeResult open = play("exit-open", twice, 1.5);
  ASSERT_EQ(open.exitCode, 0) << open.output;
  EXPECT_TRUE(activeIn(open.state, "Canvas/ExitPanel"));
  EXPECT_EQ(open.state["quit"], false);
  // The key is still held when No is pressed; holding it does not open the dialog again.
  ExeResult closed = play("exit-no", twice + "1.5 tap Canvas/ExitPanel/NoExit\n", 2.5);
  ASSERT_EQ(closed.exitCode, 0) << closed.output;
  EXPECT_FALSE(activeIn(closed.state, "Canvas/ExitPanel"));
  EXPECT_EQ(closed.state["scene"], 1);
  EXPECT_TRUE(closed.state["misses"].empty()) << closed.state["misses"].dump();
  ExeResult yes = play("exit-yes", twice + "1.5 tap Canvas/ExitPanel/YesExit\n", 2.5);
  ASSERT_EQ(yes.exitCode, 0) << yes.output;
  EXPECT_EQ(yes.state["quit"], true);
}

// Over a paused level, each back press closes one layer: the layout mode, then the settings; the
// pause panel stays up and the level stays paused.
TEST(MenuScript, InALevelTheBackKeyStepsOutOfTheSettingsOneLayerAtATime) {
  // Both cases write to this one path, which works because each run has finished before the next
  // script replaces it.
  const std::string path = tempPath("back-settings-layers.txt");
  const std::string script =
      "0.2 tap Canvas/HUD/Pause\n"
      "0.4 tap Canvas/PausePanel/Settings\n"
      "0.6 tap Settings/Panel/ControlsTab\n"
      "0.8 tap Settings/Panel/MoveControls\n"
      "1.0 key-down Escape\n"
      "1.1 key-up Escape\n";
  struct Case {
    std::string more;
    bool layout, settings;
  };
  // With nothing added, the run ends after one back press: the layout mode is gone and the
  // settings remain. The added press at 1.2 s closes the settings as well; it counts as a new
  // press only because the shared script released the key at 1.1 s.
  const Case cases[] = {{"", false, true}, {"1.2 key-down Escape\n", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.more);
    writeFile(path, script + c.more);
    // Calls the runner directly because this level needs its own catalogue, while the helper above
    // passes the usual one.
    ExeResult r = runGame({"--headless", "--catalogue", "test/settings_catalogue.json", "--scene", "2", "--hero", "1",
                           "--seconds", "1.5", "--script", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(activeIn(r.state, "Settings/Layout"), c.layout);
    EXPECT_EQ(activeIn(r.state, "Settings/Panel"), c.settings);
    EXPECT_TRUE(activeIn(r.state, "Canvas/PausePanel"));
    // Script times keep running while the level is paused, which is why the taps after the pause
    // at 0.2 s still arrive.
    EXPECT_EQ(r.state["timeScale"], 0);
    EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
  }
}

// The tap on the locked level must leave the mode's panel open, or the tap at 1.3 s would find no
// button. That second tap starts the 2 s wait, so the level loads at about 3.3 s, inside the 3.5 s
// run.
TEST(MenuScript, TheModeMenuLoadsALevel) {
  const std::string script = std::string(kPastStory) +
                             "1.0 tap Canvas/StartPanel/Modes\n"
                             "1.1 tap Canvas/Modes/ModeSelect/Mode1\n"
                             "1.2 tap Canvas/Modes/FirstMode/Mode1level3\n"  // level 2: locked
                             "1.3 tap Canvas/Modes/FirstMode/Mode1level2\n";
  ExeResult r = play("modes", script, 3.5);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.state["scene"], 2);
  EXPECT_EQ(r.state["statics"]["Mainh.two"], true);
  // The flag of the locked button stays false, so its press never chose a level.
  EXPECT_EQ(r.state["statics"]["Mainh.three"], false);
  // Stops the test here if the count is wrong, since the lines below index the first entry.
  ASSERT_EQ(r.state["misses"].size(), 1u);
  EXPECT_EQ(r.state["misses"][0]["path"], "Canvas/Modes/FirstMode/Mode1level3");
  EXPECT_EQ(r.state["misses"][0]["reason"], "not interactable");
}

// Four runs replay one script and stop between its steps: at 0.5 s after the pause, 0.8 s after
// the resume, 1.1 s after the second pause and 1.5 s after the restart. Starting directly in scene
// 3 avoids the story and the menu.
TEST(MenuScript, PauseResumeAndRestartALevel) {
  // The back lights are held on until the restart drops the press with the old scene.
  const std::string script =
      "0.1 press Canvas/HUD/LightsOn\n"
      "0.3 tap Canvas/HUD/Pause\n"
      "0.6 tap Canvas/PausePanel/Resume\n"
      "0.9 tap Canvas/HUD/Pause\n"
      "1.2 tap Canvas/PausePanel/Restart\n";
  const std::vector<std::string> level = {"--scene", "3"};
  ExeResult paused = play("pause", script, 0.5, level);
  ASSERT_EQ(paused.exitCode, 0) << paused.output;
  EXPECT_EQ(paused.state["timeScale"], 0.0);
  EXPECT_EQ(paused.state["audioPaused"], true);
  EXPECT_TRUE(activeIn(paused.state, "Canvas/PausePanel"));
  EXPECT_FALSE(activeIn(paused.state, "Canvas/HUD"));
  ExeResult resumed = play("resume", script, 0.8, level);
  EXPECT_EQ(resumed.state["timeScale"], 1.0);
  EXPECT_EQ(resumed.state["audioPaused"], false);
  EXPECT_FALSE(activeIn(resumed.state, "Canvas/PausePanel"));
  EXPECT_TRUE(activeIn(resumed.state, "Canvas/RobotCanvas")) << "resume shows every hero's controls";
  // The press on the lights began before the pause and has no release in the script, so it has to
  // last through pause and resume.
  EXPECT_TRUE(activeIn(resumed.state, "Hero/Car/BackLights"));
  ExeResult pausedAgain = play("pause-again", script, 1.1, level);
  EXPECT_EQ(pausedAgain.state["timeScale"], 0.0);
  ExeResult restarted = play("restart", script, 1.5, level);
  ASSERT_EQ(restarted.exitCode, 0) << restarted.output;
  EXPECT_EQ(restarted.state["scene"], 3);
  // The restart is tapped while the level is paused, so time and sound must be set running again
  // along with the new scene.
  EXPECT_EQ(restarted.state["timeScale"], 1.0);
  EXPECT_EQ(restarted.state["audioPaused"], false);
  EXPECT_FALSE(activeIn(restarted.state, "Canvas/PausePanel"));
  EXPECT_FALSE(activeIn(restarted.state, "Hero/Car/BackLights")) << "a fresh copy of the level";
  // Resume had switched these controls on; finding them off again shows that the restart did not
  // keep the old scene's state.
  EXPECT_FALSE(activeIn(restarted.state, "Canvas/RobotCanvas"));
  EXPECT_TRUE(restarted.state["misses"].empty()) << restarted.state["misses"].dump();
}

TEST(MenuScript, AWonLevelUnlocksTheNextInThisRunAndTheNext) {
  const std::string prefs = tempPath("progress-next-run.db");
  // A file left by an earlier run could already hold the unlock and let the test pass without a
  // win.
  std::remove(prefs.c_str());
  // Level 1's one enemy is at the end of its strength: it dies as the level starts, and some
  // 8 s later (the kill camera runs at half speed) the complete panel is up.
  const std::string won = std::string(kPastStory) +
                          "1.0 tap Canvas/StartPanel/Play\n"
                          "1.05 tap Canvas/SelectPlayer/Next\n"
                          "1.1 tap Canvas/SelectPlayer/Playbtn\n"
                          "1.2 tap Canvas/LevelSelect/Level1\n"
                          "12.0 tap Canvas/CompletePanel/Next\n"
                          "12.2 tap Canvas/StartPanel/Play\n"
                          "12.3 tap Canvas/SelectPlayer/Playbtn\n";
  // After the win the script taps Play without reading the story again, because the story is told
  // once per process and this is still the same one.
  ExeResult first = play("won", won, 12.5, {"--prefs", prefs});
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(first.state["scene"], 1);
  // The stored value is the level's own number, which is what its lock compares with; another
  // number would leave it shut.
  EXPECT_EQ(first.state["prefs"]["levelunlock2"], 2);
  // The script had turned the carousel to hero 3, so a 2 here comes from the menu being opened
  // again.
  EXPECT_EQ(first.state["statics"]["MainMenu.counter"], 2) << "the menu selects the male panther again";
  EXPECT_TRUE(first.state["misses"].empty()) << first.state["misses"].dump();
  EXPECT_TRUE(activeIn(first.state, "Canvas/LevelSelect"));
  EXPECT_FALSE(activeIn(first.state, "Canvas/LevelSelect/Level2/Lock"));
  EXPECT_TRUE(componentEnabled(first.state, "Canvas/LevelSelect/Level2", "Button"));
  // One win opens one level: the lock after it stays.
  EXPECT_TRUE(activeIn(first.state, "Canvas/LevelSelect/Level3/Lock"));
  // A new process on the same preferences file.
  const std::string again = std::string(kPastStory) +
                            "1.0 tap Canvas/StartPanel/Play\n"
                            "1.1 tap Canvas/SelectPlayer/Playbtn\n";
  // The new process tells its story again, hence the shared opening lines, and only the
  // preferences file carries the progress over.
  ExeResult shown = play("next-run", again, 1.3, {"--prefs", prefs});
  ASSERT_EQ(shown.exitCode, 0) << shown.output;
  EXPECT_FALSE(activeIn(shown.state, "Canvas/LevelSelect/Level2/Lock"));
  // The lock picture and the button are separate objects in the state, so both are checked: the
  // picture gone and the button taking presses.
  EXPECT_TRUE(componentEnabled(shown.state, "Canvas/LevelSelect/Level2", "Button"));
  EXPECT_TRUE(activeIn(shown.state, "Canvas/LevelSelect/Level3/Lock"));
  EXPECT_FALSE(componentEnabled(shown.state, "Canvas/LevelSelect/Level3", "Button"));
  // Level 2 is scene 3. The tap at 1.3 s and the 2 s wait put the load at about 3.3 s, before the
  // run ends at 3.5 s.
  ExeResult entered = play("next-run-enter", again + "1.3 tap Canvas/LevelSelect/Level2\n", 3.5, {"--prefs", prefs});
  EXPECT_EQ(entered.state["scene"], 3);
  EXPECT_TRUE(entered.state["misses"].empty()) << entered.state["misses"].dump();
}

}  // namespace
