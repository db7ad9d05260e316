// The player's settings, the controls layout, gamepads and vibration: runs of the game executable
// over the menu and a fixture fight (content/test/settings/), and the pieces in one process.
#include <SDL.h>
#include <gtest/gtest.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/script.h"
#include "iron/camera_view.h"
#include "iron/controls.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_gamepad.h"
#include "iron/settings.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "heroes/robot_fighter.h"
#include "level/content_game.h"
#include "level/player_health.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "shell/settings_panel.h"
#include "support/run_game.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::ExeResult;
using testing_support::readFile;
using testing_support::runGame;
using testing_support::stateObject;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// The macro has to expand to a string literal, since it is joined to the text after it at compile
// time.
const std::string kContent = IRONSHIFT_TEST_DIR "/../content";
const std::string kCatalogue = "test/settings_catalogue.json";
constexpr int kFight = 2;  // level 1 of the settings catalogue: the robot hero and one weak enemy

// Writes the script to a temporary file and runs the executable headless on the settings
// catalogue. An empty script is written and passed all the same and gives a run without input. Two
// calls with one name share the script file, the later one overwriting it.
ExeResult play(const std::string& name, const std::string& script, double seconds, std::vector<std::string> extra) {
  const std::string path = tempPath(name + ".txt");
  writeFile(path, script);
  std::vector<std::string> args = {"--headless", "--catalogue", kCatalogue, "--seconds", std::to_string(seconds),
                                   "--script", path};
  args.insert(args.end(), extra.begin(), extra.end());
  return runGame(args);
}

// The arguments that start the fight scene with the robot. The settings file named here is what
// carries changes from one run to the next, so a test that passes the same path twice sees what
// the first run stored.
std::vector<std::string> fight(const std::string& settings) {
  return {"--scene", std::to_string(kFight), "--hero", "1", "--settings", settings};
}

// Gives a reference into r.state, so the result must outlive its use. A path that is not in the
// state gives a shared empty object, static so that the reference stays valid.
const nlohmann::json& object(const ExeResult& r, const std::string& path) {
  static const nlohmann::json none = nlohmann::json::object();
  const nlohmann::json* o = stateObject(r.state, path);
  return o ? *o : none;
}
// An object missing from the state counts as inactive, so a false answer does not tell hidden from
// absent.
bool activeIn(const ExeResult& r, const std::string& path) { return object(r, path).value("activeInHierarchy", false); }
// The place as fractions of the screen, 0.5 being the middle; multiply by 1280 x 720 for pixels.
// The path must exist and have a position, because operator[] on a const json cannot add a missing
// key.
vec2 centre(const ExeResult& r, const std::string& path) {
  const nlohmann::json& p = object(r, path)["position"];
  return {p[0].get<float>(), p[1].get<float>()};
}
// The texts of the log's warnings in the order they were logged; entries of other kinds are passed
// over.
std::vector<std::string> warnings(const ExeResult& r) {
  std::vector<std::string> out;
  for (auto& l : r.state["log"])
    if (l["kind"] == "warning") out.push_back(l["text"]);
  return out;
}

// A path with nothing at it. The ".damaged" copy goes too, or one left by an earlier case or test
// run would pass for a new one. Removing a file that is not there is no error.
std::string freshFile(const std::string& name) {
  const std::string p = tempPath(name);
  fs::remove(p);
  fs::remove(p + ".damaged");
  return p;
}

// The last tap is at 0.8 s, so lines appended to this must start at 0.8 or later: a script whose
// times run backwards is refused.
const char* kOpenLayoutMode =
    "0.2 tap Canvas/HUD/Pause\n"
    "0.4 tap Canvas/PausePanel/Settings\n"
    "0.6 tap Settings/Panel/ControlsTab\n"
    "0.8 tap Settings/Panel/MoveControls\n";

// Each play() is a process of its own, and the settings file is all they share, so whatever a
// later run shows of an earlier one has been through that file. The order of the runs matters:
// each builds on what the one before stored.
TEST(SettingsRun, AMovedControlKeepsItsPlaceAcrossTwoRuns) {
  const std::string settings = freshFile("moved-settings.json");
  const std::string punch = "RobotHero/RobotCanvas/Punch";
  ExeResult before = play("moved-before", "", 0.1, fight(settings));
  ASSERT_EQ(before.exitCode, 0) << before.output;
  // Taken while the settings file is still fresh, this is the unmoved place that the reset at the
  // end is measured against.
  const vec2 authored = centre(before, punch);
  // Script touches are in pixels, the state's positions in fractions, hence the factor.
  const vec2 from = authored * vec2(1280, 720);

  // The layout mode shows the paused level's controls over the hidden pause panel.
  ExeResult open = play("moved-open", kOpenLayoutMode, 1.0, fight(settings));
  EXPECT_TRUE(activeIn(open, punch));
  EXPECT_TRUE(activeIn(open, "Settings/Layout"));
  EXPECT_FALSE(activeIn(open, "Canvas/PausePanel"));
  EXPECT_FALSE(activeIn(open, "Settings/Panel"));
  EXPECT_EQ(open.state["timeScale"], 0.0) << "the level stays paused";

  // A finger drags the punch button to the middle of the screen and lets go.
  const std::string drag = std::string(kOpenLayoutMode) + "1.0 touch-down 5 " + std::to_string(from.x) + " " +
                           std::to_string(from.y) +
                           "\n"
                           "1.1 touch-move 5 900 250\n"
                           "1.2 touch-move 5 400 300\n"
                           "1.3 touch-up 5 400 300\n"
                           "1.5 tap Settings/Layout/Done\n"
                           "1.7 tap Settings/Panel/Close\n";
  // The finger goes down on the button's centre, so the offset the dragger keeps between finger
  // and centre is about zero and the centre ends where the finger lifts, at 400, 300.
  ExeResult moved = play("moved", drag, 2.0, fight(settings));
  ASSERT_EQ(moved.exitCode, 0) << moved.output;
  EXPECT_TRUE(moved.state["misses"].empty()) << moved.state["misses"].dump();
  EXPECT_EQ(moved.state["statics"]["RobotContro.PuchON"], false) << "dragging a control does not press it";
  EXPECT_TRUE(activeIn(moved, "Canvas/PausePanel")) << "back to the pause panel";
  EXPECT_FALSE(activeIn(moved, "RobotHero/RobotCanvas")) << "the controls hide again with the paused level";
  // The file is read after the process has ended, so this is what was really stored. The key is
  // the canvas and the control, without the hero object above them.
  const nlohmann::json file = nlohmann::json::parse(readFile(settings));
  ASSERT_TRUE(file["moved"].contains("RobotCanvas/Punch")) << file.dump();
  EXPECT_EQ(file["moved"].size(), 1u) << "only the dragged control moved";

  // A new process on the same settings file: the punch button starts where it was left.
  ExeResult after = play("moved-after", "", 0.1, fight(settings));
  ASSERT_EQ(after.exitCode, 0) << after.output;
  // 400 / 1280 is 0.3125 and 300 / 720 about 0.4167; the tolerance of 0.001 is a little over one
  // pixel across.
  EXPECT_NEAR(centre(after, punch).x, 400.0f / 1280, 1e-3);
  EXPECT_NEAR(centre(after, punch).y, 300.0f / 720, 1e-3);
  // Compared exactly: an unmoved control must come out of the same arithmetic in both runs, not
  // merely close to its old place.
  EXPECT_EQ(centre(after, "RobotHero/RobotCanvas/Kick"), centre(before, "RobotHero/RobotCanvas/Kick"));
  EXPECT_TRUE(warnings(after).empty());

  // Left-handed, the moved place mirrors with the rest; Reset puts everything back.
  ExeResult mirrored = play("moved-mirror",
                            "0.2 tap Canvas/HUD/Pause\n0.4 tap Canvas/PausePanel/Settings\n"
                            "0.6 tap Settings/Panel/ControlsTab\n0.8 tap Settings/Panel/ControlsPage/LeftHanded/Toggle\n"
                            "1.0 tap Settings/Panel/Close\n1.2 tap Canvas/PausePanel/Resume\n",
                            1.4, fight(settings));
  EXPECT_TRUE(mirrored.state["misses"].empty()) << mirrored.state["misses"].dump();
  // Mirroring turns the stored 0.3125 into 0.6875. The file keeps the place as it was dragged, and
  // the mirror is applied on top of it.
  EXPECT_NEAR(centre(mirrored, punch).x, 1 - 400.0f / 1280, 1e-3);
  EXPECT_NEAR(centre(mirrored, "RobotHero/RobotCanvas/Kick").x, 1 - centre(before, "RobotHero/RobotCanvas/Kick").x, 1e-3);
  ExeResult reset = play("moved-reset",
                         std::string(kOpenLayoutMode) + "1.0 tap Settings/Layout/Reset\n"
                                                        "1.2 tap Settings/Panel/ControlsPage/LeftHanded/Toggle\n",
                         1.5, fight(settings));
  // The tap on the toggle is meant to miss. Had it landed, left-handed would have been switched
  // off again, and the next run would find the button at authored.x instead of 1 - authored.x.
  EXPECT_TRUE(reset.state["misses"].size() == 1u) << "the left-handed toggle is behind the layout mode";
  ExeResult back = play("moved-back", "", 0.1, fight(settings));
  // Reset clears the moved places but not the left-handed setting, so the authored place comes
  // back mirrored.
  EXPECT_NEAR(centre(back, punch).x, 1 - authored.x, 1e-3) << "reset, still left-handed";
  EXPECT_NEAR(centre(back, punch).y, authored.y, 1e-3);
}

// Each case plants a file, runs the game once on it, and looks at three things: the settings in
// force, the single warning, and what became of the file. The last part covers files that are
// sound but hold values outside their range.
TEST(SettingsRun, ADamagedSettingsFileStartsWithDefaultsAndOneWarning) {
  // A file the game could have written is kept aside; another program's is left where it is.
  struct Case {
    const char* what;
    std::string bytes;
    bool keptAside;
  };
  // The four cases kept aside begin with an opening brace, as the game's own file does, even the
  // one cut short; the two left in place do not. The binary case gives its length, 4, because its
  // first byte is zero and a string made from the bare literal would be empty.
  const std::vector<Case> cases = {
      {"cut short", "{\"musicVolume\": 0.3, \"shad", true},
      {"a wrong type", "{\"musicVolume\": \"loud\", \"shadows\": false}", true},
      {"a bad position", "{\"moved\": {\"RobotCanvas/Punch\": [0.5]}}", true},
      {"tips seen that are no list", "{\"tipsSeen\": \"punch\"}", true},
      {"not an object", "[0.3, true]", false},
      {"binary", std::string("\x00\x01\xff\xfe", 4), false},
  };
  // Turned to JSON because the run's state reports its settings in that form.
  nlohmann::json defaults = settingsToJson(Settings{});
  for (auto& [what, bytes, keptAside] : cases) {
    SCOPED_TRACE(what);
    // The same name serves every case, so clearing the ".damaged" copy matters: the one left by a
    // kept case would fail the check in the cases where none may exist.
    const std::string settings = freshFile("damaged-settings.json");
    writeFile(settings, bytes);
    ExeResult r = play("damaged", "", 0.1, fight(settings));
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.state["settings"], defaults);
    // An ASSERT, since the next check reads the first warning and must not run on an empty list.
    ASSERT_EQ(warnings(r).size(), 1u) << r.output;
    EXPECT_NE(warnings(r)[0].find("the settings file " + settings + " could not be read"), std::string::npos)
        << warnings(r)[0];
    if (keptAside) {
      // Byte for byte, so that nothing the player had in the file is lost to a rewrite.
      EXPECT_EQ(readFile(settings + ".damaged"), bytes) << "the damaged file is kept aside";
    } else {
      EXPECT_EQ(readFile(settings), bytes) << "another program's file is left as it is";
      EXPECT_FALSE(fs::exists(settings + ".damaged"));
    }
  }
  // Values out of range are brought into range, not refused.
  const std::string settings = freshFile("range-settings.json");
  // Values past an end stop at that end: 7 becomes 1, -1 becomes 0, a size of 9 becomes 1.5. The
  // render scale of 0.6 moves to 0.5, which is nearer than 0.75, and the frame cap of 24 to 30. A
  // key the game does not know is no reason for a warning.
  writeFile(settings, R"({"musicVolume": 7, "soundVolume": -1, "renderScale": 0.6, "frameCap": 24, "controlsSize": 9,
                          "futureKey": {"a": 1}})");
  ExeResult r = play("range", "", 0.1, fight(settings));
  EXPECT_TRUE(warnings(r).empty()) << r.output;
  EXPECT_EQ(r.state["settings"]["musicVolume"], 1.0);
  EXPECT_EQ(r.state["settings"]["soundVolume"], 0.0);
  EXPECT_EQ(r.state["settings"]["renderScale"], 0.5);
  EXPECT_EQ(r.state["settings"]["frameCap"], 30);
  EXPECT_EQ(r.state["settings"]["controlsSize"], 1.5);
}

// The back key's pause is off unless the player turns it on. Files of the first version wrote the
// old default (on) whether or not the player chose it, so only a newer file's value is read; the
// rest of an old file reads as it always did.
TEST(SettingsFile, TheBackKeysPauseIsReadOnlyFromFilesThatKnowItStartsOff) {
  struct Case {
    const char* file;
    bool backPauses;
  };
  // A file without a version counts as an old one, and a version 2 file without the key keeps the
  // default, off. Each case also carries a controlsSize, to show that ignoring one key does not
  // drop the others.
  const Case cases[] = {
      {R"({"version": 1, "backPauses": true, "controlsSize": 1.2})", false},
      {R"({"version": 1, "backPauses": false, "controlsSize": 1.2})", false},
      {R"({"backPauses": true, "controlsSize": 1.2})", false},
      {R"({"version": 2, "backPauses": true, "controlsSize": 1.2})", true},
      {R"({"version": 2, "controlsSize": 1.2})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Settings s;
    std::string why;
    ASSERT_TRUE(settingsFromJson(nlohmann::json::parse(c.file), s, why)) << why;
    EXPECT_EQ(s.backPauses, c.backPauses);
    EXPECT_FLOAT_EQ(s.controlsSize, 1.2f);
    // Writing must mark the file with a version whose backPauses is believed; otherwise the fourth
    // case, read as true, would come back false here.
    Settings again;
    ASSERT_TRUE(settingsFromJson(settingsToJson(s), again, why));
    EXPECT_EQ(again, s) << "as written, read back";
  }
  Settings s;
  std::string why;
  // An old file's value is not used, but its type is still checked: 3 is no boolean, so the read
  // fails.
  EXPECT_FALSE(settingsFromJson(nlohmann::json::parse(R"({"version": 1, "backPauses": 3})"), s, why))
      << "a damaged value is still a damaged file";
}

// Two strikes of the punch finish the fixture's one enemy; the gamepad's X does it as the finger
// does, frame for frame, and the level is won and stored.
TEST(SettingsRun, AScriptedGamepadWinsTheFightAsAFingerDoes) {
  // Both scripts press and release at the same four times, so the two runs can be compared frame
  // by frame. The pad's extra line at 0.1 s only connects it.
  const std::string finger =
      "0.3 press RobotHero/RobotCanvas/Punch\n0.7 release RobotHero/RobotCanvas/Punch\n"
      "0.9 press RobotHero/RobotCanvas/Punch\n1.3 release RobotHero/RobotCanvas/Punch\n";
  const std::string pad =
      "0.1 pad-connect\n"
      "0.3 pad-button-down X\n0.7 pad-button-up X\n"
      "0.9 pad-button-down X\n1.3 pad-button-up X\n";
  // Kept past the loop, because the two runs are compared with each other after it.
  std::map<std::string, ExeResult> runs;
  for (auto& [name, script] : {std::pair{"finger", finger}, std::pair{"pad", pad}}) {
    SCOPED_TRACE(name);
    // Progress and settings files of its own for each way of playing, so that the second run does
    // not start with the first one's win already stored.
    const std::string prefs = freshFile(std::string("won-") + name + ".db");
    const std::string settings = freshFile(std::string("won-") + name + "-settings.json");
    auto args = fight(settings);
    args.insert(args.end(), {"--prefs", prefs});
    ExeResult r = play(std::string("won-") + name, script, 12, args);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(activeIn(r, "Canvas/CompletePanel"));
    // Winning stops the level's time, which together with the shown panel tells a finished level
    // from one still being fought.
    EXPECT_EQ(r.state["timeScale"], 0.0);
    EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
    // The progress file holds the game's key and nothing of the settings.
    SqlitePrefs store(prefs);
    // Compares the whole store, not one key, so that a setting or any other stray key in the
    // progress file fails here.
    EXPECT_EQ(store.all(), (std::vector<std::pair<std::string, int>>{{"levelunlock2", 2}}));
    ASSERT_EQ(r.state["vibrations"].size(), 1u) << "one rumble for the one death";
    EXPECT_EQ(r.state["vibrations"][0]["strength"], 1.0);
    runs[name] = r;
  }
  // The whole vibration records are compared, and they carry the frame, so a strike landing one
  // frame later by pad than by finger would show.
  EXPECT_EQ(runs["pad"].state["vibrations"], runs["finger"].state["vibrations"]) << "the enemy died in the same frame";
  EXPECT_EQ(runs["pad"].state["prefs"], runs["finger"].state["prefs"]);
}

// Goes through the three pages from the menu, tapping one control after another, then checks both
// files. The first tap waits until 0.6 s, past the splash's half second, and the story has to be
// read through before the start panel's cog can be tapped.
TEST(SettingsRun, ThePreferencesFileHoldsNoSettingsKeys) {
  const std::string prefs = freshFile("keys.db");
  const std::string settings = freshFile("keys-settings.json");
  const std::string script =
      "0.6 tap Canvas/Story/NextPage\n0.7 tap Canvas/Story/NextPage\n0.8 tap Canvas/Story/Continue\n"
      "1.0 tap Canvas/StartPanel/SettingsCog\n"
      "1.1 tap Settings/Panel/SoundPage/Music/Down\n"
      "1.2 tap Settings/Panel/SoundPage/Vibration/Toggle\n"
      "1.3 tap Settings/Panel/GraphicsTab\n"
      "1.4 tap Settings/Panel/GraphicsPage/Shadows/Toggle\n"
      "1.5 tap Settings/Panel/GraphicsPage/RenderScale/Toggle\n"
      "1.6 tap Settings/Panel/GraphicsPage/FrameRate/Toggle\n"
      "1.7 tap Settings/Panel/ControlsTab\n"
      "1.8 tap Settings/Panel/ControlsPage/Size/Up\n"
      "1.9 tap Settings/Panel/ControlsPage/Opacity/Down\n"
      "2.0 tap Settings/Panel/ControlsPage/BackPauses/Toggle\n"
      "2.1 tap Settings/Panel/Close\n";
  ExeResult r = play("keys", script, 2.3, {"--prefs", prefs, "--settings", settings});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
  EXPECT_FALSE(activeIn(r, "Settings/Panel"));
  EXPECT_FALSE(activeIn(r, "Settings/Panel/MoveControls")) << "the menu has no controls to move";
  Settings s;
  std::string why;
  ASSERT_TRUE(settingsFromJson(nlohmann::json::parse(readFile(settings)), s, why)) << why;
  // One tap each: music goes from 0.8 to 0.7, the controls' size up a step to 1.1, their opacity
  // down a step to 0.9, the rest switch or move to their next value. Fields not named here keep
  // their defaults, so the comparison also shows that no tap changed anything else.
  Settings expected;
  expected.musicVolume = 0.7f;
  expected.vibration = false;
  expected.shadows = false;
  expected.renderScale = 0.75f;
  expected.frameCap = 30;
  expected.controlsSize = 1.1f;
  expected.controlsOpacity = 0.9f;
  expected.backPauses = true;  // turned on: it starts off
  EXPECT_EQ(settingsToJson(s), settingsToJson(expected));
  // Opened after the run has ended, so this reads what is on disk; the state's prefs below show
  // the same from inside the run.
  SqlitePrefs store(prefs);
  EXPECT_TRUE(store.all().empty()) << "the settings went to their own file";
  EXPECT_TRUE(r.state["prefs"].empty());
  // The menu's text shows the changed values.
  EXPECT_EQ(object(r, "Settings/Panel/SoundPage/Music/Value")["text"], "70%");
  EXPECT_EQ(object(r, "Settings/Panel/GraphicsPage/FrameRate/Toggle/Label")["text"], "30 fps");
}

// The graphics settings reach the renderer: shadows off takes the robot's shadow off the road,
// half the render scale coarsens the 3D view, and neither touches the sky.
TEST(SettingsRun, ShadowsAndRenderScaleChangeThePicture) {
  // A screenshot as rows of red, green and blue bytes; w and h stay 0 if it could not be read.
  struct Shot {
    int w = 0, h = 0;
    std::vector<unsigned char> px;
    // Three bytes a pixel, row after row: x 2, y 1 in a picture 1280 wide starts at (1280 + 2) * 3
    // = 3846, and c picks the colour. No bounds are checked.
    int at(int x, int y, int c) const { return px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 3 + c]; }
  };
  // Runs the fight for 0.2 s and reads the picture back. Without input and with the same length,
  // the runs differ by their settings alone. An empty settingsJson leaves the file missing, which
  // gives the defaults.
  auto shoot = [&](const std::string& name, const std::string& settingsJson) {
    const std::string settings = freshFile(name + "-settings.json"), png = freshFile(name + ".png");
    if (!settingsJson.empty()) writeFile(settings, settingsJson);
    ExeResult r = runGame({"--headless", "--catalogue", kCatalogue, "--scene", std::to_string(kFight), "--hero", "1",
                           "--seconds", "0.2", "--settings", settings, "--screenshot", png},
                          false);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    Shot s;
    // Receives the number of channels in the file; the 3 passed to stbi_load asks for RGB whatever
    // that number is.
    int n = 0;
    unsigned char* data = stbi_load(png.c_str(), &s.w, &s.h, &n, 3);
    // Where loading failed, the pixels stay empty, and the width checks further down end the test
    // before differ can index into them.
    if (data) s.px.assign(data, data + static_cast<size_t>(s.w) * static_cast<size_t>(s.h) * 3);
    stbi_image_free(data);
    return s;
  };
  // Pixels that differ in a band of rows.
  auto differ = [](const Shot& a, const Shot& b, int y0, int y1) {
    int n = 0;
    // Rows y0 up to but not including y1. Both pictures are walked by the first one's width, so
    // they must be of one size. A colour may be off by 8 without counting; 9 counts.
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < a.w; ++x)
        for (int c = 0; c < 3; ++c)
          if (std::abs(a.at(x, y, c) - b.at(x, y, c)) > 8) {
            ++n;
            // One differing colour settles the pixel, which is therefore counted once, not up to
            // three times.
            break;
          }
    return n;
  };
  const Shot plain = shoot("plain", ""), flat = shoot("no-shadows", R"({"shadows": false})"),
             coarse = shoot("half-scale", R"({"renderScale": 0.5})");
  // These three are ASSERTs because the comparisons below read pixels without checking bounds.
  ASSERT_EQ(plain.w, 1280);
  ASSERT_EQ(flat.w, 1280);
  ASSERT_EQ(coarse.w, 1280) << "the screenshot keeps the screen's size";
  EXPECT_EQ(differ(plain, flat, 0, 120), 0) << "the sky";
  EXPECT_EQ(differ(plain, coarse, 0, 120), 0) << "the sky";
  // The band is 90 rows of 1280 pixels, 115200 in all, of which more than 500 must change: enough
  // for a shadow and far more than a few stray pixels.
  EXPECT_GT(differ(plain, flat, 380, 470), 500) << "the robot's shadow on the road is gone";
  EXPECT_GT(differ(plain, coarse, 170, 720), 2000) << "edges in the 3D view are coarser";
}

// Parses a script with each of the gamepad verbs, formats the events again and expects the same
// text, then feeds the parser lines it has to refuse.
TEST(GamepadScript, VerbsParseWriteBackAndRefuseWhatNoPadSends) {
  app::Script script;
  std::string err;
  ASSERT_TRUE(app::parseScript("0 pad-connect\n0.1 pad-button-down RightTrigger\n0.2 pad-axis LeftY -0.3\n"
                               "0.3 pad-button-up RightTrigger\n0.4 pad-disconnect\n",
                               script, err))
      << err;
  // Guards the indexing of the events below.
  ASSERT_EQ(script.events.size(), 5u);
  // RightTrigger is used here as a button's name; the axis of the same name is looked up
  // separately, by the verb.
  EXPECT_EQ(script.events[1].event.code, kPadRightTrigger);
  EXPECT_EQ(script.events[2].event.kind, InputEvent::PadAxis);
  EXPECT_EQ(script.events[2].event.value, -0.3f);
  // A recording writes them as they were read.
  std::string written;
  // The texts can match only if a number is written in its short form: the float nearest -0.3 has
  // to come out as "-0.3", not with the digits a float adds.
  for (auto& e : script.events) written += app::formatEvent(e.time, e.event) + "\n";
  EXPECT_EQ(written,
            "0 pad-connect\n0.1 pad-button-down RightTrigger\n0.2 pad-axis LeftY -0.3\n"
            "0.3 pad-button-up RightTrigger\n0.4 pad-disconnect\n");
  // Each line has one thing wrong: an unknown name, a missing argument, a value past 1, or an
  // argument too many. The nan is a case of its own, since it compares false with both ends of a
  // range and a test for "too small or too large" would let it pass.
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"0 pad-button-down Z\n", "line 1: unknown gamepad button \"Z\""},
      {"0 pad-button-up\n", "line 1: pad-button-up takes one gamepad button name"},
      {"0 pad-axis LeftX 1.5\n", "line 1: pad-axis takes an axis"},
      {"0 pad-axis Wheel 0\n", "line 1: pad-axis takes an axis"},
      {"0 pad-axis LeftX nan\n", "line 1: pad-axis takes an axis"},
      {"0 pad-connect 2\n", "line 1: pad-connect takes nothing"},
  };
  for (auto& [text, why] : bad) {
    SCOPED_TRACE(text);
    app::Script s;
    EXPECT_FALSE(app::parseScript(text, s, err));
    // Found at position 0 means that the message begins with the expected text; what follows it is
    // left open.
    EXPECT_EQ(err.rfind(why, 0), 0u) << err;
  }
}

// --- in one process ----------------------------------------------------------------------------

// The game's engine on the settings catalogue, with the core systems (and the controls layout).
struct Game {
  // An in-memory database, so each Game starts without progress and leaves no file. The order of
  // the members matters: the engine, declared last, is destroyed first, while the store, the
  // catalogue and the services it was given still exist.
  SqlitePrefs prefs{":memory:"};
  std::shared_ptr<Catalogue> catalogue;
  testing_support::TestServices services;
  std::unique_ptr<Engine> engine;
  explicit Game(Settings settings = {}) {
    testing_support::registerAllTypes();
    // The shared statics belong to the process, not to a Game. Without this a hero or flag set by
    // one test would carry over into the next.
    game::resetSharedStatics();
    std::string err;
    catalogue = Catalogue::load(kContent, err, kCatalogue);
    EngineConfig cfg;
    cfg.contentRoot = kContent;
    // Has to come before the engine is made, which gets these services in its constructor.
    services.settings.settings = std::move(settings);
    engine = std::make_unique<Engine>(cfg, catalogue, services.with(&prefs), game::sharedStatics());
    // Hands over the address of the engine's frame counter, so the test device can stamp what it
    // records with the frame; this needs the engine to exist already.
    services.device.stampWith(&engine->time.frame);
    attachCoreSystems(*engine);
  }
  // One step of a sixtieth of a second, with these events arriving in it.
  void frame(std::vector<InputEvent> e = {}) { engine->frame(e, 1.0 / 60.0); }
  void run(double s) {
    // Adding a half rounds to the nearest frame count: 0.6 s times 60 may land just under 36 and
    // would otherwise be cut to 35.
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) frame();
  }
  // Takes two frames, the press in the first and the release in the second, as a finger's tap
  // would.
  void tap(const std::string& path) {
    InputEvent p{InputEvent::Press};
    p.path = path;
    frame({p});
    InputEvent r{InputEvent::Release};
    r.path = path;
    frame({r});
  }
  GameObject* find(const std::string& p) { return engine->scene().findByPath(p); }
  // The path must exist and carry a UIRect; nothing is checked here, unlike in active(), where a
  // missing object is simply not active.
  Rect rect(const std::string& p) { return find(p)->get<UIRect>()->rect; }
  bool active(const std::string& p) { return find(p) && find(p)->activeInHierarchy(); }
  bool startFight() {
    // The in-process counterpart of the executable's --hero 1. It is set after the constructor's
    // reset of the statics and before the scene starts.
    game::MainMenu::counter = 1;
    return engine->start(kFight);
  }
};

// The kind decides where the name is looked up, since a name such as RightTrigger stands for a
// button as well as an axis. The value matters for axis events and is left 0 for the others.
InputEvent pad(InputEvent::Kind k, const char* name, float value = 0) {
  InputEvent e{k};
  e.code = k == InputEvent::PadAxis ? padAxisCode(name) : padButtonCode(name);
  e.value = value;
  return e;
}

// Starts the same fight twice, once with default settings and once with changed ones, and compares
// the laid-out controls of the two.
TEST(ControlsLayout, SizeOpacityAndMirroringReachTheControls) {
  Game plain;
  ASSERT_TRUE(plain.startFight()) << plain.engine->error();
  // A frame has to pass before the rectangles are read, so that the layout has been worked out;
  // the changed game below gets one too.
  plain.frame();
  struct Case {
    const char* what;
    float size, opacity;
    bool leftHanded;
  };
  for (const Case& c : {Case{"larger and fainter", 1.5f, 0.2f, false}, Case{"smaller, left-handed", 0.6f, 1.0f, true}}) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.controlsSize = c.size;
    s.controlsOpacity = c.opacity;
    s.leftHanded = c.leftHanded;
    Game g(s);
    ASSERT_TRUE(g.startFight()) << g.engine->error();
    g.frame();
    for (const char* path : {"RobotHero/RobotCanvas/Punch", "RobotHero/RobotCanvas/Joystick"}) {
      SCOPED_TRACE(path);
      const Rect a = plain.rect(path), b = g.rect(path);
      // The size is a factor on the authored size: at 1.5, a control 100 pixels wide would become
      // 150.
      EXPECT_NEAR(b.size().x, a.size().x * c.size, 0.01f);
      EXPECT_NEAR(b.size().y, a.size().y * c.size, 0.01f);
      // A control grows about its pivot (its centre, for these), and mirrors about the middle.
      EXPECT_NEAR(b.center().x, c.leftHanded ? 1280 - a.center().x : a.center().x, 0.01f);
      // Mirroring is sideways only, so the height on the screen must not change, whichever hand is
      // set.
      EXPECT_NEAR(b.center().y, a.center().y, 0.01f);
    }
    // The joystick is drawn by its ring.
    for (const char* path : {"RobotHero/RobotCanvas/Punch", "RobotHero/RobotCanvas/Joystick/Ring"})
      EXPECT_NEAR(g.find(path)->get<Image>()->color.a, plain.find(path)->get<Image>()->color.a * c.opacity, 1e-4) << path;
    // The text has to grow with its button, or a label would look lost on a large one and spill
    // over a small one.
    EXPECT_NEAR(g.find("RobotHero/RobotCanvas/Punch/Label")->get<Text>()->fontSize,
                plain.find("RobotHero/RobotCanvas/Punch/Label")->get<Text>()->fontSize * c.size, 1e-3);
    // The level's own screen elements are not controls.
    EXPECT_EQ(g.rect("Canvas/HUD/Pause").center(), plain.rect("Canvas/HUD/Pause").center());
  }
  // The key is canvas plus control, as the settings file stores it. An empty key means "not a
  // control of its own": neither the label inside a button nor the level's pause button has one,
  // so they cannot be moved separately.
  EXPECT_EQ(controlKey(*plain.find("RobotHero/RobotCanvas/Punch")), "RobotCanvas/Punch");
  EXPECT_EQ(controlKey(*plain.find("RobotHero/RobotCanvas/Punch/Label")), "");
  EXPECT_EQ(controlKey(*plain.find("Canvas/HUD/Pause")), "");
}

// Drives InputState alone, without an engine. The frames build on each other: whatever is pressed
// or pushed stays so until an event changes it, which the disconnect at the end relies on.
TEST(Gamepad, SticksFeedTheAxesAndBackIsTheBackKey) {
  InputState in;
  auto frame = [&](std::vector<InputEvent> e) { in.beginFrame(e, 1 / 60.f); };
  frame({pad(InputEvent::PadConnect, ""), pad(InputEvent::PadAxis, "LeftX", 0.1f), pad(InputEvent::PadAxis, "LeftY", -1)});
  EXPECT_EQ(in.axis("Horizontal"), 0) << "a stick at rest is not quite at 0";
  EXPECT_EQ(in.axis("Vertical"), 1) << "the stick's y runs down";
  frame({pad(InputEvent::PadAxis, "LeftX", -0.6f), pad(InputEvent::PadAxis, "RightX", 1)});
  // The stick's small first part is cut off and the rest stretched to the full range. -0.6 giving
  // -0.5 fits a cut at 0.2: (0.6 - 0.2) / (1 - 0.2) = 0.5. The raw axis gives just the direction,
  // -1.
  EXPECT_NEAR(in.axis("Horizontal"), -0.5f, 1e-6);
  EXPECT_EQ(in.axisRaw("Horizontal"), -1);
  EXPECT_NEAR(in.axis("Mouse X"), 0.3f, 1e-6) << "the right stick turns like a mouse";
  frame({pad(InputEvent::PadAxis, "LeftX", 0), pad(InputEvent::PadButtonDown, "DpadRight")});
  // The stick went back to 0 in this frame, so the d-pad starts from rest; 0.05 in a sixtieth of a
  // second is a climb of 3 per second. The raw axis jumps to 1 at once.
  EXPECT_NEAR(in.axis("Horizontal"), 0.05f, 1e-6) << "the d-pad is smoothed like the arrow keys";
  EXPECT_EQ(in.axisRaw("Horizontal"), 1);
  frame({pad(InputEvent::PadButtonDown, "Back")});
  EXPECT_TRUE(in.backPressed());
  // A trigger reports an axis, not a button press; pushed to 0.7 it must still read as a held
  // button. Back was not released, so it is still held in this frame.
  frame({pad(InputEvent::PadAxis, "RightTrigger", 0.7f)});
  EXPECT_TRUE(in.padButton(kPadRightTrigger));
  EXPECT_TRUE(in.backHeld());
  // The last pad unplugged: nothing of it stays held.
  frame({pad(InputEvent::PadDisconnect, "")});
  EXPECT_FALSE(in.backHeld());
  EXPECT_TRUE(in.keyUp(InputState::kEscape));
  EXPECT_FALSE(in.padButton(kPadRight));
  EXPECT_EQ(in.axis("Vertical"), 0);
  EXPECT_EQ(in.axis("Mouse X"), 0);
}

// Walks the focus over the menu's start panel and into the settings panel. Each step starts from
// the button the one before reached, so the order of the checks is part of the test.
TEST(Gamepad, TheDpadWalksTheMenuAndAPresses) {
  Game g;
  ASSERT_TRUE(g.engine->start(1)) << g.engine->error();
  g.run(0.6);
  for (const char* b : {"Canvas/Story/NextPage", "Canvas/Story/NextPage", "Canvas/Story/Continue"}) {
    g.tap(b);
    g.run(0.1);
  }
  ASSERT_TRUE(g.active("Canvas/StartPanel/Play"));
  ASSERT_FALSE(g.active("Canvas/Story"));
  // Presses and releases a pad button over two frames and gives the path of the button that has
  // the focus afterwards, or "none".
  auto step = [&](const char* button) {
    g.frame({pad(InputEvent::PadButtonDown, button)});
    g.frame({pad(InputEvent::PadButtonUp, button)});
    Button* f = g.engine->ui().focus();
    return f ? f->gameObject->path() : std::string("none");
  };
  EXPECT_EQ(step("DpadDown"), "Canvas/StartPanel/Play") << "the first step goes to the middle";
  EXPECT_TRUE(g.find("Canvas/StartPanel/Play")->get<Button>()->focused);
  EXPECT_EQ(step("DpadDown"), "Canvas/StartPanel/Rate");
  EXPECT_EQ(step("DpadRight"), "Canvas/StartPanel/More");
  EXPECT_EQ(step("DpadRight"), "Canvas/StartPanel/More") << "nothing further right";
  EXPECT_EQ(step("DpadUp"), "Canvas/StartPanel/SettingsCog");
  EXPECT_FALSE(g.find("Canvas/StartPanel/Play")->get<Button>()->focused);
  // The left stick walks as the d-pad does, once per push.
  g.frame({pad(InputEvent::PadAxis, "LeftX", -0.9f)});
  // Pushed further without returning to the middle, the stick is still in the same push. The focus
  // stood on the cog and must move left once, to Play; the return to 0 ends the push.
  g.frame({pad(InputEvent::PadAxis, "LeftX", -1.0f)});
  g.frame({pad(InputEvent::PadAxis, "LeftX", 0)});
  EXPECT_EQ(g.engine->ui().focus()->gameObject->path(), "Canvas/StartPanel/Play");
  EXPECT_EQ(step("DpadUp"), "Canvas/StartPanel/Play") << "the cog is more aside than above";
  // From Play the cog cannot be reached upwards, so the way goes round: down to Rate, right to
  // More, up to the cog.
  step("DpadDown");
  step("DpadRight");
  EXPECT_EQ(step("DpadUp"), "Canvas/StartPanel/SettingsCog");
  // A presses through the button's own press and release: the settings panel opens, and the
  // focus goes on inside it (the shade covers what lies below).
  step("A");
  EXPECT_TRUE(g.active("Settings/Panel"));
  EXPECT_EQ(step("DpadDown"), "Settings/Panel/SoundPage/Sound/Down");
  step("A");
  // The focus was on the sound's Down button, so the second A lowers the volume by one step, from
  // 1 to 0.9.
  EXPECT_FLOAT_EQ(g.engine->settings.soundVolume, 0.9f);
  EXPECT_TRUE(g.engine->ui().misses().empty());
}

// Follows the pad through play, the pause panel and the settings panel over it. The same Start
// button must pause, do nothing, or resume, depending on what is on top.
TEST(Gamepad, PadButtonsPressTheControlsAndStartPauses) {
  Game g;
  ASSERT_TRUE(g.startFight()) << g.engine->error();
  g.frame();
  Button* punch = g.find("RobotHero/RobotCanvas/Punch")->get<Button>();
  EXPECT_EQ(punch->padButtons, std::vector<std::string>{"X"});
  EXPECT_EQ(g.find("RobotHero/RobotCanvas/ToCar")->get<Button>()->padButtons, std::vector<std::string>{"LeftShoulder"});
  EXPECT_EQ(g.find("Canvas/HUD/Pause")->get<Button>()->padButtons, std::vector<std::string>{"Start"});
  g.frame({pad(InputEvent::PadButtonDown, "X")});
  // held is a count of what is holding the button: 1 while X is down, 0 again after its release.
  EXPECT_EQ(punch->held, 1);
  EXPECT_TRUE(game::RobotContro::PuchON);
  EXPECT_TRUE(g.active("RobotHero/Robot/Punch")) << "the strike object shows while held";
  EXPECT_EQ(g.engine->ui().focus(), nullptr) << "in play the d-pad walks no focus";
  g.frame({pad(InputEvent::PadButtonUp, "X")});
  EXPECT_EQ(punch->held, 0);
  EXPECT_FALSE(g.active("RobotHero/Robot/Punch"));
  // Start presses the shown pause button; in the pause panel, Start is resume.
  g.frame({pad(InputEvent::PadButtonDown, "Start")});
  g.frame({pad(InputEvent::PadButtonUp, "Start")});
  EXPECT_TRUE(g.active("Canvas/PausePanel"));
  EXPECT_EQ(g.engine->time.timeScale, 0);
  g.frame({pad(InputEvent::PadButtonDown, "DpadLeft")});
  EXPECT_NE(g.engine->ui().focus(), nullptr) << "the pause panel is a menu";
  // Under the settings panel, Start does not reach the pause panel's Resume.
  g.tap("Canvas/PausePanel/Settings");
  g.frame({pad(InputEvent::PadButtonDown, "Start")});
  g.frame({pad(InputEvent::PadButtonUp, "Start")});
  // Time still standing shows that Start did not resume the level behind the settings panel.
  EXPECT_EQ(g.engine->time.timeScale, 0);
  g.tap("Settings/Panel/Close");
  // With the settings panel closed, the same press reaches Resume, so the block above came from
  // the panel and not from the button.
  g.frame({pad(InputEvent::PadButtonDown, "Start")});
  g.frame({pad(InputEvent::PadButtonUp, "Start")});
  EXPECT_FALSE(g.active("Canvas/PausePanel"));
  EXPECT_EQ(g.engine->time.timeScale, 1);
  // The left stick pushed up walks the robot up the screen, as its view is drawn.
  GameObject* robot = g.find("RobotHero");
  const vec3 from = robot->transform.position();
  // The camera's forward direction turned into world space. Seen from above at a slant, it also
  // points down, so its height is dropped and its length brought back to 1 before use.
  const vec3 up = viewPose(*g.find("RobotHero/RobotCamera")->get<Camera>()).rotation * kForward;
  // No event lets the stick go, so the push lasts through the three frames of the run that follows
  // as well.
  g.frame({pad(InputEvent::PadAxis, "LeftY", -1)});
  g.run(0.05);
  // The dot product with a direction of length 1 gives the distance walked that way. Walking
  // sideways would give about 0, walking down the screen a negative number.
  EXPECT_GT(glm::dot(robot->transform.position() - from, glm::normalize(vec3(up.x, 0, up.z))), 0.2f);
}

// First the ways to ask for a pause while the pause button is shown, then the same with the button
// hidden, and last a request while the level's time already stands still.
TEST(LevelPause, TheBackgroundAndTheBackKeyShowThePausePanel) {
  struct Case {
    const char* what;
    bool backPauses;
    std::function<void(Game&)> act;
    bool paused;
  };
  // Sends the key going down and no release, so the key stays held in the frames that follow; that
  // must not count as a second press.
  auto back = [](Game& g) {
    InputEvent e{InputEvent::KeyDown};
    e.code = InputState::kEscape;
    g.frame({e});
  };
  const std::vector<Case> cases = {
      {"the app went to the background", false, [](Game& g) { g.engine->enterBackground(); g.frame(); }, true},
      {"the back key, where it pauses", true, back, true},
      {"the back key, where it does not", false, back, false},
      {"the pad's back button", true, [](Game& g) { g.frame({pad(InputEvent::PadButtonDown, "Back")}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Settings s;
    s.backPauses = c.backPauses;
    Game g(s);
    ASSERT_TRUE(g.startFight()) << g.engine->error();
    g.run(0.1);
    c.act(g);
    EXPECT_EQ(g.active("Canvas/PausePanel"), c.paused);
    EXPECT_EQ(g.engine->time.timeScale, c.paused ? 0 : 1);
    EXPECT_EQ(g.engine->audioPaused(), c.paused);
    // Six more frames without input: a request that lingered would pause the level late or act on
    // the panel a second time.
    g.run(0.1);
    EXPECT_EQ(g.active("Canvas/PausePanel"), c.paused) << "a request lasts one frame only";
  }
  // With no pause button on screen the back key does nothing, and leaving for the background
  // freezes the game as it is instead: no pause panel, the game's sound flag untouched.
  for (bool backPauses : {true, false}) {
    SCOPED_TRACE(backPauses ? "the back key pauses" : "the back key does not pause");
    Settings s;
    s.backPauses = backPauses;
    Game g(s);
    ASSERT_TRUE(g.startFight());
    g.run(0.1);
    // Pausing goes through the button that is on screen, so hiding it takes away the means to
    // pause. The frame after it lets the change settle before the key is pressed.
    g.find("Canvas/HUD/Pause")->setActive(false);
    g.frame();
    back(g);
    EXPECT_FALSE(g.active("Canvas/PausePanel"));
    g.engine->enterBackground();
    EXPECT_TRUE(g.engine->frozen());
    EXPECT_FALSE(g.engine->audioPaused());
    g.engine->leaveBackground();
    EXPECT_FALSE(g.engine->frozen());
    // A frame after coming back, in case the stay in the background left a request behind that
    // would open the panel now.
    g.frame();
    EXPECT_FALSE(g.active("Canvas/PausePanel"));
    EXPECT_EQ(g.engine->time.timeScale, 1);
  }
  // A request while a level already stands still leaves it as it is (the complete panel stays).
  Game g;
  ASSERT_TRUE(g.startFight());
  // Pausing and resuming first shows that the panel works in this game, so its absence at the end
  // has to come from the stopped time.
  g.tap("Canvas/HUD/Pause");
  g.tap("Canvas/PausePanel/Resume");
  // Set by hand to stand for a level that has ended: time at 0 with no pause panel open.
  g.engine->time.timeScale = 0;
  g.engine->suspend();
  g.frame();
  EXPECT_FALSE(g.active("Canvas/PausePanel"));
}

// Kills the fixture's enemy with the setting on and then off, and looks both at the services'
// record and at a device behind it.
TEST(Vibration, StrikesAndDeathsVibrateOnlyWhenTheSettingIsOn) {
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    Settings s;
    s.vibration = on;
    Game g(s);
    struct Motor : iron::Device {
      std::vector<std::pair<float, float>> felt;
      void vibrate(float strength, float seconds) override { felt.emplace_back(strength, seconds); }
    } motor;
    const auto& felt = motor.felt;
    // Has the test device pass its calls on to the motor, so strength and length can be checked as
    // a real device would receive them.
    g.services.device.passTo(&motor);
    ASSERT_TRUE(g.startFight());
    // X stays down for the whole second, long enough for the enemy to be struck down; the half
    // second after the release would show a second vibration for the same death.
    g.frame({pad(InputEvent::PadButtonDown, "X")});
    g.run(1.0);
    g.frame({pad(InputEvent::PadButtonUp, "X")});
    g.run(0.5);
    // With the setting off the record is empty too, so the request is dropped before it reaches
    // the device.
    ASSERT_EQ(g.services.device.vibrations().size(), on ? 1u : 0u) << "one death, felt once";
    EXPECT_EQ(felt.size(), on ? 1u : 0u);
    if (on) {
      EXPECT_EQ(felt[0], (std::pair<float, float>{1.0f, 0.3f}));
    }
  }
}

// A pad plugged in, used and pulled out while the window is open: SDL's virtual joystick stands
// in for the hardware, and its events come through the window's own event loop.
TEST(Gamepad, APadPluggedInWhileTheWindowIsOpenIsHeardAndLetGo) {
  std::string err;
  auto backend = makeSdlBackend(true, 320, 180, false, err);
  ASSERT_TRUE(backend) << err;
  // Without this SDL drops joystick events for a window that has no focus, and the test would wait
  // for input that never comes.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");  // the offscreen window never has focus
  openGamepads();
  // Gathers the events of 20 polls with 2 ms between them, about 40 ms in all, because SDL may
  // need more than one round to report a change.
  auto poll = [&] {
    std::vector<InputEvent> out;
    for (int i = 0; i < 20; ++i) {
      backend->pollEvents(out);
      SDL_Delay(2);
    }
    return out;
  };
  // Counts the events of one kind, so a pad reported twice fails as surely as one not reported.
  auto kinds = [](const std::vector<InputEvent>& ev, InputEvent::Kind k) {
    return std::count_if(ev.begin(), ev.end(), [k](const InputEvent& e) { return e.kind == k; });
  };
  // Attached as a game controller with the full set of axes and buttons and no hats, so that SDL
  // treats it as a gamepad and not as a bare joystick.
  const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                              SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(index, 0) << SDL_GetError();
  std::vector<InputEvent> plugged = poll();
  EXPECT_EQ(kinds(plugged, InputEvent::PadConnect), 1);
  EXPECT_EQ(gamepadsOpen(), 1);
  // Finds the stick among those already opened, so a null here means that the event loop did not
  // open the pad.
  SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
  ASSERT_TRUE(stick);
  // Setting a virtual button or axis changes the stick's state; the events come with the next
  // polls.
  SDL_JoystickSetVirtualButton(stick, SDL_CONTROLLER_BUTTON_X, 1);
  SDL_JoystickSetVirtualAxis(stick, SDL_CONTROLLER_AXIS_LEFTY, -32768);
  std::vector<InputEvent> used = poll();
  bool x = false, y = false;
  for (auto& e : used) {
    x = x || (e.kind == InputEvent::PadButtonDown && e.code == kPadX);
    // -32768 is the lowest value of a 16-bit axis and must come out as exactly -1. Divided by
    // 32767 it would give slightly less than -1, outside the range an axis may have.
    y = y || (e.kind == InputEvent::PadAxis && e.code == kPadLeftY && e.value == -1.0f);
  }
  EXPECT_TRUE(x);
  EXPECT_TRUE(y);
  rumble(0.5f, 0.1f);  // a pad without motors takes it quietly
  SDL_JoystickDetachVirtual(index);
  std::vector<InputEvent> pulled = poll();
  EXPECT_EQ(kinds(pulled, InputEvent::PadDisconnect), 1);
  EXPECT_EQ(gamepadsOpen(), 0);
}

// Calls triggerEnter directly, so no movement or physics step is needed to bring about the
// contact. The car comes first, while the record is still empty, to show that touching something
// that does not strike leaves it so.
TEST(Vibration, AStrikeOnTheHeroVibratesLightly) {
  level_tests::ContentGame g;
  game::MainMenu::counter = 2;
  ASSERT_TRUE(g.start(level_tests::kDefeatScene));
  g.frame();
  auto* health = g.get<game::PlayerHealth>("Body");
  auto* fist = g.get<Collider>("EnemyFist");
  auto* car = g.get<Collider>("RobbersCar");
  ASSERT_TRUE(health && fist && car);
  health->triggerEnter(*car);
  EXPECT_TRUE(g.services.device.vibrations().empty()) << "not a strike";
  health->triggerEnter(*fist);
  ASSERT_EQ(g.services.device.vibrations().size(), 1u);
  // Weaker and shorter than the 1.0 for 0.3 s of an enemy's death, so the two can be told apart by
  // feel.
  EXPECT_FLOAT_EQ(g.services.device.vibrations()[0].strength, 0.6f);
  EXPECT_FLOAT_EQ(g.services.device.vibrations()[0].seconds, 0.15f);
}

// What the settings panel asks of the sound device.
struct VolumeRecorder : AudioDevice {
  // Points to the test's own list, which has to outlive the recorder.
  std::vector<std::pair<float, float>>* calls;
  explicit VolumeRecorder(std::vector<std::pair<float, float>>* c) : calls(c) {}
  void setVolumes(float music, float sound) override { calls->emplace_back(music, sound); }
};

TEST(Volume, ThePanelsButtonsSetTheDevicesVolumesAndStopAtTheEnds) {
  std::vector<std::pair<float, float>> calls;
  VolumeRecorder volumes(&calls);  // outlives the game, whose music stops as it goes
  Game g;
  g.services.audio.to = &volumes;
  // A reference to the store's growing list, not a copy, so its size below counts the saves made
  // by the taps.
  const std::vector<Settings>& saved = g.services.settings.saved;
  ASSERT_TRUE(g.engine->start(1));
  g.frame();
  // Opened by a direct call, which spares the test the way through the menu's story and start
  // panel.
  g.find("Settings")->get<game::SettingsPanel>()->Open();
  g.tap("Settings/Panel/SoundPage/Sound/Down");
  // From 0.8, two taps reach 1.0 and the other ten push against the top.
  for (int i = 0; i < 12; ++i) g.tap("Settings/Panel/SoundPage/Music/Up");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), (std::pair<float, float>{0.8f, 0.9f}));
  EXPECT_EQ(calls.back(), (std::pair<float, float>{1.0f, 0.9f})) << "100% is the top";
  // Each save must go with one call to the device, whether or not a tap at the end of the range
  // counts as a change.
  EXPECT_EQ(saved.size(), calls.size()) << "every change is stored";
  for (int i = 0; i < 12; ++i) g.tap("Settings/Panel/SoundPage/Sound/Down");
  // Nine of the twelve taps take 0.9 down to 0. The comparison is exact, so repeated steps of 0.1
  // may leave no remainder behind.
  EXPECT_EQ(calls.back(), (std::pair<float, float>{1.0f, 0.0f}));
  EXPECT_EQ(g.find("Settings/Panel/SoundPage/Sound/Value")->get<Text>()->text, "0%");
}

// Runs the real mixer on SDL's disk driver with these volumes and gives the loudest sample it
// wrote while the sounds played.
int loudestOnDisk(float music, float sound, const std::vector<std::string>& sounds) {
  const std::string raw = freshFile("volume.raw");
  // SDL reads both variables when the audio device is opened, so they have to be set before
  // makeSdlAudio.
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  {
    // Lives in a block of its own, so that the device is gone before the file is read and no
    // longer writes to it.
    std::unique_ptr<AudioDevice> device = makeSdlAudio(kContent, true);
    device->setVolumes(music, sound);
    for (auto& s : sounds) device->play(s, 1, false, -1);
    // Waits in steps of 10 ms, for about 3 s at the longest, until the mixer has written 70000
    // bytes.
    for (int i = 0; i < 300 && (!fs::exists(raw) || fs::file_size(raw) < 70000); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Puts later sound in this process back on the silent driver, so that it does not write to the
  // file.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const std::string bytes = readFile(raw);
  // Too short a record gives -1 and not 0, or a mixer that wrote nothing would pass for silence.
  if (bytes.size() < 70000) return -1;
  int loudest = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Samples are 16 bits, low byte first. The bytes are made unsigned before they are joined,
    // since a negative char would fill the upper bits: 0x00 then 0x80 has to give 0x8000, which is
    // -32768.
    const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
    // Widened to int first, because 32768, the size of the lowest sample, does not fit in 16 bits.
    loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  }
  return loudest;
}

// The full-volume runs prove that these sounds reach the record at all; without them the zeros
// would say nothing. Each volume is also tried at 0 with the other at 1, to show that neither acts
// on the other's sounds.
TEST(Volume, VolumeZeroPlaysNothingOnTheDiskDriversRecord) {
  EXPECT_GT(loudestOnDisk(1, 1, {"punch"}), 10000) << "heard at full volume";
  EXPECT_EQ(loudestOnDisk(1, 0, {"punch", "kick"}), 0) << "sound volume 0";
  EXPECT_GT(loudestOnDisk(1, 0, {"music_menu"}), 1000) << "music has a volume of its own";
  EXPECT_EQ(loudestOnDisk(0, 1, {"music_menu"}), 0) << "music volume 0";
  const int half = loudestOnDisk(1, 0.5f, {"punch"});
  // 400 is a little over one percent of the largest sample, 32767, and leaves room for rounding in
  // the mixer.
  EXPECT_NEAR(half, loudestOnDisk(1, 1, {"punch"}) / 2, 400) << "half the volume, half the loudness";
}

}  // namespace
