// The level controller: the win rule and its progress key, the kill camera, the pause and
// complete panels, and what a level start clears.
#include <gtest/gtest.h>

#include <map>

#include "enemies/melee_enemy.h"
#include "level/briefing.h"
#include "level/content_game.h"
#include "level/player_health.h"
#include "iron/render.h"
#include "shell/main_menu.h"

using game::EnemyPuch;
using level_tests::ContentGame;

namespace {

// A preferences store that remembers every write.
class CountingPrefs : public iron::Prefs {
 public:
  int get(const std::string& key) override {
    // Looks up with find, since indexing the map would add the missing key; a key never written
    // reads as 0.
    auto it = values.find(key);
    return it == values.end() ? 0 : it->second;
  }
  void set(const std::string& key, int value) override {
    // The map keeps the last value per key, while the list keeps each write in order, so storing
    // the same value twice still shows as two writes.
    values[key] = value;
    writes.emplace_back(key, value);
  }
  std::vector<std::pair<std::string, int>> all() override { return {values.begin(), values.end()}; }
  std::map<std::string, int> values;
  std::vector<std::pair<std::string, int>> writes;
};

// Sets the time scale to 0 in every per-frame step, as the chased car's empty bar does.
class FreezeProbe : public iron::Component {
 public:
  static void describe(iron::Fields<FreezeProbe>&) {}
  // Runs again in each frame, so setting the time scale back once is not enough while the probe
  // lives.
  void update() override { engine().time.timeScale = 0; }
};

struct LevelController : ::testing::Test {
  void SetUp() override {
    testing_support::registerAllTypes();
    // The type registry is global and outlives each test, so the probe is added once per process.
    static bool registered = false;
    if (!registered) iron::TypeRegistry::global().add<FreezeProbe>("FreezeProbe");
    registered = true;
  }
};

bool cameraOn(ContentGame& g, const std::string& path) {
  // Looks at the camera component, not at whether its object is active. A path without a camera
  // also gives false.
  auto* c = g.get<iron::Camera>(path);
  return c && c->enabled();
}

// Frames until the complete panel shows, at most `limit`; -1 if it never does.
int framesUntilComplete(ContentGame& g, int limit) {
  // Counts from 1: a result of 1 means the panel was up after the first frame stepped here.
  for (int i = 1; i <= limit; ++i) {
    g.frame();
    if (g.active("Canvas/CompletePanel")) return i;
  }
  return -1;
}

TEST_F(LevelController, EachLevelIsWonAtItsNumberOfKillsAndStoresItsKey) {
  // Scene 2 of the test catalogue has a real enemy: the test after this one.
  for (int scene = 3; scene <= 11; ++scene) {
    SCOPED_TRACE("scene " + std::to_string(scene));
    // The kills needed are one less than the scene number: scene 3 is won at 2, scene 11 at 10.
    const int k = scene - 1;
    CountingPrefs prefs;
    ContentGame g(&prefs);
    ASSERT_TRUE(g.start(scene));
    g.frame();
    EnemyPuch::Counter = k - 1;
    // Longer than the 2 s between a win and its panel, so a win granted one kill early would show
    // here.
    g.run(3);
    EXPECT_FALSE(g.active("Canvas/CompletePanel")) << "one kill short";
    EnemyPuch::Counter = k;
    // The rule sees the count in the next frame; the panel follows 2 s (120 frames) later.
    EXPECT_EQ(framesUntilComplete(g, 200), 121);
    EXPECT_EQ(g.timeScale(), 0.0f);
    EXPECT_EQ(EnemyPuch::Counter, 0);
    for (const char* hidden :
         {"Canvas/HUD", "Canvas/Minimap", "Canvas/RobotCanvas", "Canvas/PantherCanvas", "Canvas/FemalePantherCanvas"})
      EXPECT_FALSE(g.active(hidden)) << hidden;
    // Scenes 3 to 10 write one key holding their own number, such as levelunlock10 with 10.
    // Comparing the whole list also rules out a second write.
    if (scene <= 10)
      EXPECT_EQ(prefs.writes,
                (std::vector<std::pair<std::string, int>>{{"levelunlock" + std::to_string(scene), scene}}));
    else
      EXPECT_TRUE(prefs.writes.empty()) << "the last level unlocks nothing";
  }
}

TEST_F(LevelController, TheRemovalOfLevelOnesOnlyEnemyWinsItAfterTheKillCamera) {
  CountingPrefs prefs;
  ContentGame g(&prefs);
  game::MainMenu::counter = 2;
  ASSERT_TRUE(g.start(2));
  g.frame();
  // The enemy is at the end of its strength: it dies at once, and the kill camera takes over.
  EXPECT_TRUE(EnemyPuch::xyz);
  g.frame();
  EXPECT_TRUE(g.active("Cameras/Kill2"));
  EXPECT_EQ(g.timeScale(), 0.5f);
  // Shared by both loops, so the second limit of 4000 includes the frames the first one used. The
  // limits keep a level that is never won from hanging the test.
  int frames = 0;
  while (EnemyPuch::Counter == 0 && frames < 2000) g.frame(), ++frames;
  ASSERT_EQ(EnemyPuch::Counter, 1);
  // The clock counts scaled time, so the half speed of the kill camera stretches the real wait but
  // not this figure.
  EXPECT_NEAR(g.engine->time.clock, 2.5, 0.05) << "removed 2.5 s of game time after its death";
  const double won = g.engine->time.clock;
  while (!g.active("Canvas/CompletePanel") && frames < 4000) g.frame(), ++frames;
  ASSERT_TRUE(g.active("Canvas/CompletePanel"));
  EXPECT_NEAR(g.engine->time.clock - won, 2.0, 0.02);
  EXPECT_EQ(g.find("Enemy"), nullptr);
  EXPECT_FALSE(g.active("Cameras/Kill2")) << "the panel shows with the main camera back";
  EXPECT_TRUE(cameraOn(g, "Cameras/Main2"));
  EXPECT_EQ(g.timeScale(), 0.0f);
  EXPECT_EQ(prefs.writes, (std::vector<std::pair<std::string, int>>{{"levelunlock2", 2}}));
}

TEST_F(LevelController, TwoKillsInOneFrameStillWin) {
  CountingPrefs prefs;
  ContentGame g(&prefs);
  ASSERT_TRUE(g.start(3));
  g.frame();
  // Scene 3 needs 2 kills. The count goes from 1 straight to 3, so a rule that asked for exactly 2
  // would never fire.
  EnemyPuch::Counter = 1;
  g.run(1);
  EnemyPuch::Counter = 3;  // two enemies removed in the same frame: 2 is stepped over
  EXPECT_EQ(framesUntilComplete(g, 200), 121);
  EXPECT_EQ(prefs.get("levelunlock3"), 3);
}

TEST_F(LevelController, AKillDuringTheWinWaitNeitherDelaysNorRepeatsIt) {
  CountingPrefs prefs;
  ContentGame g(&prefs);
  ASSERT_TRUE(g.start(3));
  g.frame();
  EnemyPuch::Counter = 2;
  g.frame();  // the win sequence starts here
  g.run(1);
  EnemyPuch::Counter = 3;
  // The whole wait is 1 frame to see the count and 120 more. The first frame and the 60 of the run
  // are spent, which leaves 60; a wait restarted by the third kill would take longer.
  EXPECT_EQ(framesUntilComplete(g, 200), 60);
  EXPECT_EQ(EnemyPuch::Counter, 0);
  g.run(3);
  EXPECT_EQ(prefs.writes.size(), 1u);
}

TEST_F(LevelController, ScenesOutsideTheLevelsAreNeverWon) {
  struct Case {
    int scene;
    int kills;
  };
  // 11 kills in scene 12 and 12 in scene 13 are what the one-less rule would ask for if it reached
  // past scene 11.
  for (Case c : {Case{12, 1}, Case{12, 11}, Case{12, 40}, Case{level_tests::kDefeatScene, 12}}) {
    SCOPED_TRACE("scene " + std::to_string(c.scene) + ", kills " + std::to_string(c.kills));
    CountingPrefs prefs;
    ContentGame g(&prefs);
    ASSERT_TRUE(g.start(c.scene));
    g.frame();
    EnemyPuch::Counter = c.kills;
    g.run(4);
    EXPECT_FALSE(g.active("Canvas/CompletePanel"));
    EXPECT_EQ(g.timeScale(), 1.0f);
    EXPECT_TRUE(prefs.writes.empty());
  }
}

TEST_F(LevelController, WinningALevelAgainStoresItsKeyAgain) {
  CountingPrefs prefs;
  ContentGame g(&prefs);
  ASSERT_TRUE(g.start(4));
  // The preferences live through both rounds, so the second win finds its key already stored and
  // must write it all the same.
  for (int round = 0; round < 2; ++round) {
    g.frame();
    EnemyPuch::Counter = 3;
    ASSERT_GT(framesUntilComplete(g, 200), 0);
    g.tap("Canvas/CompletePanel/Menu");
    ASSERT_EQ(g.scene(), 1);
    g.engine->loadScene(4, true);
    g.frame();
    ASSERT_EQ(g.scene(), 4);
  }
  EXPECT_EQ(prefs.writes, (std::vector<std::pair<std::string, int>>{{"levelunlock4", 4}, {"levelunlock4", 4}}));
}

TEST_F(LevelController, LeavingDuringTheWinWaitStoresNothing) {
  CountingPrefs prefs;
  ContentGame g(&prefs);
  ASSERT_TRUE(g.start(3));
  g.frame();
  EnemyPuch::Counter = 2;
  // Half of the 2 s wait, so the win is still pending when the level is left.
  g.run(1);
  g.tap("Canvas/HUD/Pause");
  g.tap("Canvas/PausePanel/Menu");
  EXPECT_EQ(g.scene(), 1);
  // Outlasts the rest of the wait: a win sequence that survived the change of scene would write
  // its key here.
  g.run(3);
  EXPECT_TRUE(prefs.writes.empty());
}

TEST_F(LevelController, TheKillCameraRunsInOneSecondCyclesForTheSelectedHero) {
  for (int hero : {2, 3}) {
    SCOPED_TRACE("hero " + std::to_string(hero));
    ContentGame g;
    // Set after the game is built, as building it resets the shared statics.
    game::MainMenu::counter = hero;
    ASSERT_TRUE(g.start(3));
    g.frame();
    const std::string kill = "Cameras/Kill" + std::to_string(hero), main = "Cameras/Main" + std::to_string(hero);
    ASSERT_FALSE(g.active(kill));
    EnemyPuch::xyz = true;
    g.frame();
    EXPECT_TRUE(g.active(kill));
    EXPECT_FALSE(cameraOn(g, main));
    EXPECT_EQ(g.timeScale(), 0.5f);
    // One second of scaled time at half speed: 120 frames.
    for (int i = 0; i < 119; ++i) g.frame();
    EXPECT_TRUE(g.active(kill));
    EXPECT_TRUE(EnemyPuch::xyz);
    // The 120th frame ends the cycle: 120 frames of 1/60 s at half speed make one second of scaled
    // time. It also clears the request flag, so another cycle needs a new request.
    g.frame();
    EXPECT_FALSE(g.active(kill));
    EXPECT_TRUE(cameraOn(g, main));
    EXPECT_EQ(g.timeScale(), 1.0f);
    EXPECT_FALSE(EnemyPuch::xyz);
    // A still-dying enemy asks again: the next cycle starts.
    EnemyPuch::xyz = true;
    g.frame();
    EXPECT_TRUE(g.active(kill));
    EXPECT_EQ(g.timeScale(), 0.5f);
  }
}

TEST_F(LevelController, TheKillCameraLeavesAFrozenGameFrozen) {
  // Paused through the pause button, and frozen as a fail panel leaves it.
  for (bool viaPause : {true, false}) {
    SCOPED_TRACE(viaPause ? "paused" : "fail panel");
    ContentGame g;
    game::MainMenu::counter = 2;
    ASSERT_TRUE(g.start(3));
    g.frame();
    if (viaPause)
      g.tap("Canvas/HUD/Pause");
    else
      g.engine->time.timeScale = 0;
    EnemyPuch::xyz = true;
    // At time scale 0 the cycle's one second never passes, so the kill camera is still on after 3
    // s of real time.
    g.run(3);
    EXPECT_EQ(g.timeScale(), 0.0f);
    EXPECT_TRUE(g.active("Cameras/Kill2")) << "the cameras still switch";
    EXPECT_FALSE(cameraOn(g, "Cameras/Main2"));
    // The fail-panel case has no pause panel to resume from.
    if (!viaPause) continue;
    // Resumed, the kill camera runs its cycle and hands back to normal speed.
    g.tap("Canvas/PausePanel/Resume");
    // Resuming gives half speed, not full, because the kill camera's cycle is still under way.
    EXPECT_EQ(g.timeScale(), 0.5f);
    // 126 frames, just over the 120 that one cycle takes at half speed.
    g.run(2.1);
    EXPECT_EQ(g.timeScale(), 1.0f);
    EXPECT_TRUE(cameraOn(g, "Cameras/Main2"));
  }
}

TEST_F(LevelController, AHeroNumberWithoutCamerasSkipsTheSwitchAndLogsOnce) {
  ContentGame g;
  game::MainMenu::counter = 0;  // a level reached without the menu
  ASSERT_TRUE(g.start(3));
  g.frame();
  EnemyPuch::xyz = true;
  g.run(3);
  EXPECT_EQ(g.scene(), 3);
  EXPECT_FALSE(g.active("Cameras/Kill1"));
  EXPECT_TRUE(cameraOn(g, "Cameras/Main2"));
  int cameraFaults = 0, mainFaults = 0;
  // The log may hold other faults, so the two camera lists are counted by name; a fault repeated
  // in each frame would push its count above 1.
  for (auto& f : g.faults()) {
    cameraFaults += f.find("Genral.cameraclas") != std::string::npos;
    mainFaults += f.find("Genral.maincamera") != std::string::npos;
  }
  EXPECT_EQ(cameraFaults, 1);
  EXPECT_EQ(mainFaults, 1);
}

TEST_F(LevelController, ALevelStartClearsTheHoldsLeftByTheLevelBefore) {
  ContentGame g;
  game::MainMenu::counter = 2;
  // These are set after the game is built, since building it resets the shared statics. Set
  // earlier, they would be gone before the level start had anything to clear.
  EnemyPuch::Counter = 4;
  EnemyPuch::xyz = true;
  EnemyPuch::diebool = true;
  game::EnemyPuch1::diebool = true;
  game::PlayerHealth::playerhealthoff = true;
  ASSERT_TRUE(g.start(6));
  g.frame();
  EXPECT_EQ(EnemyPuch::Counter, 0);
  EXPECT_FALSE(EnemyPuch::xyz);
  EXPECT_FALSE(EnemyPuch::diebool);
  EXPECT_FALSE(game::EnemyPuch1::diebool);
  EXPECT_FALSE(game::PlayerHealth::playerhealthoff);
  EXPECT_EQ(g.timeScale(), 1.0f) << "no kill camera from the level before";
  EXPECT_FALSE(g.active("Cameras/Kill2"));
}

const char* kCanvases[] = {"Canvas/HUD",         "Canvas/Minimap",       "Canvas/CarCanvas",
                           "Canvas/RobotCanvas", "Canvas/PantherCanvas", "Canvas/FemalePantherCanvas"};

TEST_F(LevelController, PauseHidesTheControlsAndResumeShowsAllOfThem) {
  ContentGame g;
  game::MainMenu::counter = 2;
  ASSERT_TRUE(g.start(3));
  g.frame();
  ASSERT_FALSE(g.active("Canvas/RobotCanvas"));  // a panther level: the robot's controls are off
  g.tap("Canvas/HUD/Pause");
  EXPECT_EQ(g.timeScale(), 0.0f);
  EXPECT_TRUE(g.engine->audioPaused());
  EXPECT_TRUE(g.active("Canvas/PausePanel"));
  for (const char* c : kCanvases) EXPECT_FALSE(g.active(c)) << c;
  // The clock counts scaled time, so a full second of real frames must leave it unchanged.
  const double clock = g.engine->time.clock;
  g.run(1);
  EXPECT_EQ(g.engine->time.clock, clock) << "paused";
  g.tap("Canvas/PausePanel/Resume");
  EXPECT_EQ(g.timeScale(), 1.0f);
  EXPECT_FALSE(g.engine->audioPaused());
  EXPECT_FALSE(g.active("Canvas/PausePanel"));
  // Resume does not restore what was shown before: the robot's controls were off before the pause
  // and are on now.
  for (const char* c : kCanvases) EXPECT_TRUE(g.active(c)) << c;
  EXPECT_EQ(g.misses(), 0u);
}

TEST_F(LevelController, TheWaysOutOfALevelStartTheNextSceneRunningWithSound) {
  struct Case {
    const char* panel;  // how the panel is reached
    const char* button;
    int scene;
  };
  for (Case c : {Case{"pause", "Canvas/PausePanel/Restart", 3}, Case{"pause", "Canvas/PausePanel/Menu", 1},
                 Case{"win", "Canvas/CompletePanel/Next", 1}, Case{"win", "Canvas/CompletePanel/Menu", 1}}) {
    // Each way out is tried twice, the second time with the probe working against the new scene's
    // normal speed.
    for (bool forcedFrozen : {false, true}) {
      SCOPED_TRACE(std::string(c.button) + (forcedFrozen ? ", with a behaviour forcing time scale 0" : ""));
      ContentGame g;
      game::MainMenu::counter = 2;
      ASSERT_TRUE(g.start(3));
      g.frame();
      if (std::string(c.panel) == "pause") {
        g.tap("Canvas/HUD/Pause");
      } else {
        EnemyPuch::Counter = 2;
        ASSERT_GT(framesUntilComplete(g, 200), 0);
        g.engine->pauseAudio();  // as a defeat would have left it
      }
      // Added only once the panel is up: a time scale of 0 any earlier would stop the 2 s wait,
      // and the complete panel would never show.
      if (forcedFrozen) g.find("Level")->add<FreezeProbe>();
      g.tap(c.button);
      EXPECT_EQ(g.scene(), c.scene);
      EXPECT_EQ(g.timeScale(), 1.0f);
      EXPECT_FALSE(g.engine->audioPaused());
      // One more frame shows that the probe went with the old scene; had it survived, the time
      // scale would be back at 0.
      g.frame();
      EXPECT_EQ(g.timeScale(), 1.0f);
      // Only the restart lands in a level, where the panels can be checked.
      if (c.scene == 3) {
        EXPECT_FALSE(g.active("Canvas/PausePanel")) << "a fresh copy of the level";
        EXPECT_TRUE(g.active("Canvas/HUD"));
      }
    }
  }
}

TEST_F(LevelController, LightAndSoundButtons) {
  ContentGame g;
  game::MainMenu::counter = 2;
  ASSERT_TRUE(g.start(3));
  g.frame();
  // Press and release are sent by hand instead of through tap, so that the lights can be checked
  // while the button is held.
  iron::InputEvent press{iron::InputEvent::Press};
  press.path = "Canvas/HUD/LightsOn";
  g.frame({press});
  EXPECT_TRUE(g.active("Hero/Car/BackLights")) << "held down: lights on";
  iron::InputEvent release{iron::InputEvent::Release};
  release.path = "Canvas/HUD/LightsOn";
  g.frame({release});
  EXPECT_FALSE(g.active("Hero/Car/BackLights"));
  // Off beforehand, so it must be the horn's tap that turns it on.
  ASSERT_FALSE(g.active("Sounds/Toggle"));
  g.tap("Canvas/HUD/Horn");
  EXPECT_TRUE(g.active("Sounds/Toggle"));
}

}  // namespace
