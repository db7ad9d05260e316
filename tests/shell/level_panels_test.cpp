// The buttons of a level's HUD and panels click, as the menus' buttons do: each press activates
// the level's button-sound object, which the level controller's handler switches off again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "iron/audio.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

namespace {

const std::string kContent = IRONSHIFT_TEST_DIR "/../content";

// Adds one to the caller's counter for each request to play the sound named "click" and ignores
// other sounds. The count lives in the test through the pointer, so the test can set it back to
// zero, and it must outlive the device.
struct Clicks : iron::AudioDevice {
  int* n;
  explicit Clicks(int* c) : n(c) {}
  void play(const std::string& sound, float, bool, int, float) override { *n += sound == "click"; }
};

TEST(LevelPanels, EveryPressOnTheHudAndThePausePanelClicks) {
  testing_support::registerAllTypes();
  std::string err;
  auto catalogue = iron::Catalogue::load(kContent, err);
  ASSERT_TRUE(catalogue) << err;
  iron::SqlitePrefs prefs(":memory:");
  for (int scene : {2, 12}) {  // a level and free play, both written by the level builder
    SCOPED_TRACE(catalogue->scenes[static_cast<size_t>(scene)]);
    // The statics outlive an engine, so they are reset before each scene; the hero is chosen after
    // the reset and before the engine starts.
    game::resetSharedStatics();
    game::MainMenu::counter = 2;
    iron::EngineConfig cfg;
    cfg.contentRoot = kContent;
    int clicks = 0;
    Clicks sound(&clicks);
    iron::Services services(&prefs);
    services.audio = &sound;
    iron::Engine e(cfg, catalogue, services, game::sharedStatics());
    iron::attachCoreSystems(e);
    ASSERT_TRUE(e.start(scene)) << e.error();
    // A tap spends two frames, one for the press and one for the release, so both edges reach the
    // UI separately.
    auto tap = [&](const std::string& path) {
      iron::InputEvent press{iron::InputEvent::Press};
      press.path = path;
      e.frame({press}, 1.0 / 60);
      iron::InputEvent release{iron::InputEvent::Release};
      release.path = path;
      e.frame({release}, 1.0 / 60);
    };
    e.frame({}, 1.0 / 60);
    // Free play opens on a hero choice, which clicks too. Zeroing the count lets both scenes share
    // the totals below.
    if (scene == 12) {
      tap("Panels/Choose/Walker");
      EXPECT_EQ(clicks, 1);
      clicks = 0;
    }
    tap("Hud/Pause");
    ASSERT_EQ(e.time.timeScale, 0) << "paused";
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(e.scene().findByPath("Sounds/BtnAudio")->activeSelf()) << "the handler switched it off again";
    tap("Panels/Pause/Resume");
    EXPECT_EQ(e.time.timeScale, 1);
    EXPECT_EQ(clicks, 2);
    // Pausing again and leaving for the menu are the third and fourth clicks; the extra frame lets
    // the scene change happen before the index is read.
    tap("Hud/Pause");
    tap("Panels/Pause/Menu");
    e.frame({}, 1.0 / 60);
    EXPECT_EQ(e.sceneIndex(), 1);
    EXPECT_EQ(clicks, 4);
    EXPECT_TRUE(e.ui().misses().empty());
  }
}

}  // namespace
