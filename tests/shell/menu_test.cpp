// The menu scene in the game: the story, the hero carousel, the level select with its locks, the
// mode menu, the exit dialog and the menus' web pages.
#include <gtest/gtest.h>

#include <optional>

#include "level/content_game.h"
#include "cameras/kit_routing.h"
#include "iron/kits.h"
#include "iron/render.h"
#include "iron/ui.h"
#include "iron/typewriter.h"
#include "shell/main_menu.h"
#include "shell/menu_stage.h"
#include "shell/mode_menu.h"
#include "shell/splash_screen.h"

using level_tests::ContentGame;
using level_tests::kMenu;

namespace {

// A sound device that counts the clicks asked of it (the engine lists only the sounds still
// playing, so a short click can be gone from its list by the time a test looks).
struct ClickCounter : iron::AudioDevice {
  int* clicks;
  explicit ClickCounter(int* c) : clicks(c) {}
  void play(const std::string& sound, float, bool, int, float) override { *clicks += sound == "click"; }
};

struct Menu : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(g.start(kMenu));
    g.frame();
  }
  // Reads the story to its end and continues to the start panel.
  void passStory() {
    g.tap("Canvas/Story/NextPage");  // the rest of the first page
    g.tap("Canvas/Story/NextPage");  // the last page
    g.tap("Canvas/Story/Continue");
    ASSERT_FALSE(g.active("Canvas/Story"));
    ASSERT_TRUE(g.active("Canvas/StartPanel"));
  }
  void toLevelSelect() {
    passStory();
    g.tap("Canvas/StartPanel/Play");
    g.tap("Canvas/SelectPlayer/Playbtn");
    ASSERT_TRUE(g.active("Canvas/LevelSelect"));
  }
  bool buttonOn(const std::string& path) {
    auto* b = g.get<iron::Button>(path);
    return b && b->enabled();
  }
  ContentGame g;
};

TEST_F(Menu, TheStoryOffersContinueOnlyOnItsLastPageAndIsToldOncePerRun) {
  EXPECT_TRUE(g.active("Canvas/Story"));
  g.tap("Canvas/Story/NextPage");
  EXPECT_FALSE(g.active("Canvas/Story/Continue"));
  EXPECT_TRUE(g.active("Canvas/Story/NextPage"));
  g.tap("Canvas/Story/Play");  // no such button: a miss, nothing else
  g.tap("Canvas/StartPanel/Play");
  EXPECT_FALSE(g.active("Canvas/SelectPlayer")) << "the story covers the start panel";
  g.tap("Canvas/Story/NextPage");
  EXPECT_TRUE(g.active("Canvas/Story/Continue"));
  EXPECT_FALSE(g.active("Canvas/Story/NextPage"));
  EXPECT_FALSE(g.active("Canvas/Story/Skip"));
  g.tap("Canvas/Story/Continue");
  EXPECT_FALSE(g.active("Canvas/Story"));
  // The menu opened again in the same run goes straight to the start panel.
  g.engine->loadScene(kMenu);
  g.frame();
  EXPECT_FALSE(g.active("Canvas/Story"));
  EXPECT_TRUE(g.active("Canvas/StartPanel"));
}

TEST_F(Menu, TheCarouselCyclesBetweenTheTwoPanthersAndNeverShowsTheRobot) {
  passStory();
  g.tap("Canvas/StartPanel/Play");
  EXPECT_FALSE(g.active("Canvas/StartPanel"));
  struct Step {
    const char* button;
    int hero;
  };
  const Step steps[] = {{nullptr, 2},
                        {"Canvas/SelectPlayer/Next", 3},
                        {"Canvas/SelectPlayer/Next", 2},
                        {"Canvas/SelectPlayer/Previous", 3},
                        {"Canvas/SelectPlayer/Previous", 2},
                        {"Canvas/SelectPlayer/Previous", 3}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.button ? s.button : "opened");
    if (s.button) g.tap(s.button);
    g.frame();  // a 4 or a 1 left by the handler turns round in the per-frame step; the displays follow
    EXPECT_EQ(game::MainMenu::counter, s.hero);
    EXPECT_EQ(game::Minimap::i, s.hero);
    EXPECT_FALSE(g.active("Canvas/SelectPlayer/Robot"));
    EXPECT_EQ(g.active("Canvas/SelectPlayer/Male"), s.hero == 2);
    EXPECT_EQ(g.active("Canvas/SelectPlayer/Female"), s.hero == 3);
    EXPECT_TRUE(g.active("Canvas/SelectPlayer/Playbtn"));
  }
  g.tap("Canvas/SelectPlayer/Back");
  EXPECT_TRUE(g.active("Canvas/StartPanel"));
  EXPECT_FALSE(g.active("Canvas/SelectPlayer"));
  EXPECT_EQ(g.misses(), 0u);
}

TEST_F(Menu, ALevelButtonLoadsItsSceneAfterTwoSecondsOfLoadingPanel) {
  toLevelSelect();
  g.tap("Canvas/LevelSelect/Level1");
  EXPECT_TRUE(g.active("Canvas/Loading"));
  EXPECT_FALSE(g.active("Canvas/LevelSelect"));
  // The load is asked for 2 s (120 frames) after the release that chose the level.
  for (int i = 0; i < 119; ++i) g.frame();
  EXPECT_EQ(g.scene(), kMenu);
  g.frame();
  EXPECT_EQ(g.scene(), 2);
  EXPECT_EQ(game::MainMenu::counter, 2);
}

TEST_F(Menu, BackFromTheLevelSelectReturnsToTheCarousel) {
  toLevelSelect();
  g.tap("Canvas/LevelSelect/Back");
  EXPECT_FALSE(g.active("Canvas/LevelSelect"));
  EXPECT_TRUE(g.active("Canvas/SelectPlayer"));
  EXPECT_FALSE(g.active("Canvas/StartPanel"));
}

TEST_F(Menu, EachLevelsLockReadsOnlyItsOwnKey) {
  g.prefs->set("levelunlock7", 7);
  g.prefs->set("levelunlock5", 1);  // not its own number: still locked
  g.prefs->set("levelunlock3", 4);
  toLevelSelect();
  for (int n = 2; n <= 10; ++n) {
    SCOPED_TRACE("level " + std::to_string(n));
    const std::string tile = "Canvas/LevelSelect/Level" + std::to_string(n);
    EXPECT_EQ(g.active(tile + "/Lock"), n != 7);
    EXPECT_EQ(buttonOn(tile), n == 7);
  }
  EXPECT_TRUE(buttonOn("Canvas/LevelSelect/Level1")) << "level 1 is always open";
  // The mode menu's buttons carry the same locks: level 7 is scene 8, Mode3level2.
  EXPECT_FALSE(g.find("Canvas/Modes/ThirdMode/Mode3level2/Lock")->activeSelf());
  EXPECT_TRUE(buttonOn("Canvas/Modes/ThirdMode/Mode3level2"));
  EXPECT_TRUE(g.find("Canvas/Modes/ThirdMode/Mode3level1/Lock")->activeSelf());
  EXPECT_FALSE(buttonOn("Canvas/Modes/ThirdMode/Mode3level1"));
  // A locked level takes no press.
  g.tap("Canvas/LevelSelect/Level6");
  g.run(3);
  EXPECT_EQ(g.scene(), kMenu);
  ASSERT_FALSE(g.engine->ui().misses().empty());
  EXPECT_EQ(g.engine->ui().misses().back().reason, "not interactable");
  // A key stored while the level select is shown opens its level in the next frame.
  g.prefs->set("levelunlock6", 6);
  g.frame();
  EXPECT_FALSE(g.active("Canvas/LevelSelect/Level6/Lock"));
  g.tap("Canvas/LevelSelect/Level6");
  g.run(2.1);
  EXPECT_EQ(g.scene(), 7);
}

TEST_F(Menu, TheModeMenuWalksToALevelAndBack) {
  passStory();
  g.tap("Canvas/StartPanel/Modes");
  EXPECT_TRUE(g.active("Canvas/Modes/ModeSelect"));
  EXPECT_FALSE(g.active("Canvas/StartPanel"));
  g.tap("Canvas/Modes/ModeSelect/Mode2");
  EXPECT_TRUE(g.active("Canvas/Modes/SecondMode"));
  EXPECT_FALSE(g.active("Canvas/Modes/ModeSelect"));
  g.tap("Canvas/Modes/SecondMode/Back");
  for (const char* p : {"FirstMode", "SecondMode", "ThirdMode", "FourthMode"})
    EXPECT_FALSE(g.active(std::string("Canvas/Modes/") + p)) << p;
  EXPECT_TRUE(g.active("Canvas/Modes/ModeSelect"));
  g.tap("Canvas/Modes/ModeSelect/Back");
  EXPECT_TRUE(g.active("Canvas/StartPanel"));
  g.tap("Canvas/StartPanel/Modes");
  g.tap("Canvas/Modes/ModeSelect/Mode1");
  g.tap("Canvas/Modes/FirstMode/Mode1level2");
  EXPECT_TRUE(g.active("Canvas/Loading"));
  EXPECT_FALSE(g.active("Canvas/Modes/FirstMode"));
  for (int k = 1; k <= 12; ++k) EXPECT_EQ(*game::Mainh::flag(k), k == 2) << k;
  g.run(2);
  EXPECT_EQ(g.scene(), 2);
  EXPECT_TRUE(game::Mainh::two) << "the flag outlives the menu";
  EXPECT_EQ(g.misses(), 0u);
}

TEST_F(Menu, TheModeMenuLoadsTheLevelChosenLast) {
  passStory();
  auto* modes = g.get<game::Mainh>("Menu");
  ASSERT_TRUE(modes);
  modes->Mode1level2();
  g.run(1);
  modes->Mode2level1();  // a second choice within the two seconds
  g.run(1.02);
  EXPECT_EQ(g.scene(), 4) << "the first sequence to finish loads the level chosen last";
  g.run(1.5);
  EXPECT_EQ(g.scene(), 4) << "and its stop ended the other";
}

TEST_F(Menu, TheBackKeyOpensTheExitDialogWhichOnlyNoCloses) {
  g.key("Escape", true);
  EXPECT_TRUE(g.active("Canvas/ExitPanel"));
  g.key("Escape", false);
  g.key("Escape", true);
  EXPECT_TRUE(g.active("Canvas/ExitPanel")) << "a second press keeps it open";
  g.tap("Canvas/ExitPanel/NoExit");
  EXPECT_FALSE(g.active("Canvas/ExitPanel"));
  g.run(0.5);
  EXPECT_FALSE(g.active("Canvas/ExitPanel")) << "a held key does not open it again";
  g.key("Escape", false);
  g.key("Escape", true);
  EXPECT_TRUE(g.active("Canvas/ExitPanel"));
  iron::InputEvent press{iron::InputEvent::Press};
  press.path = "Canvas/ExitPanel/YesExit";
  g.frame({press});
  iron::InputEvent release{iron::InputEvent::Release};
  release.path = press.path;
  EXPECT_FALSE(g.frame({release})) << "yes quits";
  EXPECT_TRUE(g.engine->quitRequested());
}

// The back key closes the topmost panel only: the settings first, the exit dialog on the next press.
TEST_F(Menu, TheBackKeyClosesTheSettingsBeforeItOpensTheExitDialog) {
  passStory();
  g.tap("Canvas/StartPanel/SettingsCog");
  ASSERT_TRUE(g.active("Settings/Panel"));
  g.key("Escape", true);
  EXPECT_FALSE(g.active("Settings/Panel"));
  EXPECT_FALSE(g.active("Canvas/ExitPanel")) << "one press, one panel";
  g.run(0.2);
  EXPECT_FALSE(g.active("Canvas/ExitPanel")) << "nor while the key is held";
  g.key("Escape", false);
  g.key("Escape", true);
  EXPECT_TRUE(g.active("Canvas/ExitPanel"));
  EXPECT_FALSE(g.active("Settings/Panel"));
  // Closed by its own button, the settings leave the back key to the exit dialog at once.
  g.key("Escape", false);
  g.tap("Canvas/ExitPanel/NoExit");
  g.tap("Canvas/StartPanel/SettingsCog");
  g.tap("Settings/Panel/Close");
  g.key("Escape", true);
  EXPECT_TRUE(g.active("Canvas/ExitPanel"));
}

TEST_F(Menu, EveryMenuButtonClicksAndTheWebButtonsOpenTheSettingsAddresses) {
  passStory();
  int clickCount = 0;
  ClickCounter counting(&clickCount);
  g.services.audio.to = &counting;
  auto clicks = [&] { return clickCount; };
  g.tap("Canvas/StartPanel/Rate");
  g.tap("Canvas/StartPanel/More");
  g.tap("Canvas/StartPanel/Play");
  g.tap("Canvas/SelectPlayer/Next");
  EXPECT_EQ(clicks(), 4);
  EXPECT_FALSE(g.active("ButtonSound"));
  EXPECT_EQ(g.services.device.openedUrls(), (std::vector<std::string>{g.engine->catalogue().setting("storeUrl"),
                                                                     g.engine->catalogue().setting("moreGamesUrl")}));
  EXPECT_EQ(g.services.device.openedUrls()[0].rfind("https://", 0), 0u);
  g.services.audio.to = nullptr;  // the menu's music stops as the game goes, after `counting`
}

// The stage behind the panels: the camera glides to the shot of the panel shown, the carousel's
// turntable shows the panther chosen, and each tile's picture is painted while its panel shows.
TEST_F(Menu, TheStageFollowsThePanelShownAndPaintsEveryTilesPicture) {
  passStory();
  auto camera = [&] { return g.find("Stage/Camera")->transform.position(); };
  auto shot = [&](const char* s) { return g.find(std::string("Stage/Shots/") + s)->transform.position(); };
  g.run(0.5);
  EXPECT_LT(glm::distance(camera(), shot("Orbit/Start")), 0.5f);
  g.tap("Canvas/StartPanel/Play");
  const float away = glm::distance(camera(), shot("Carousel"));
  EXPECT_GT(away, 5.0f) << "the camera glides; it does not jump";
  g.run(2.5);
  EXPECT_LT(glm::distance(camera(), shot("Carousel")), 0.1f);
  EXPECT_TRUE(g.active("Stage/Podium/MaleStand/Panther"));
  EXPECT_FALSE(g.active("Stage/Podium/FemaleStand/Panther"));
  g.tap("Canvas/SelectPlayer/Next");
  g.frame();
  EXPECT_FALSE(g.active("Stage/Podium/MaleStand/Panther"));
  EXPECT_TRUE(g.active("Stage/Podium/FemaleStand/Panther"));

  // Which render textures the running cameras paint, against what the shown tiles show.
  auto painted = [&](const std::string& texture) {
    for (const char* group : {"Stage/LevelPictures", "Stage/ModePictures"})
      for (iron::GameObject* c : g.find(group)->children())
        if (auto* cam = c->get<iron::Camera>(); cam && c->activeInHierarchy() && cam->targetTexture == texture) return true;
    return false;
  };
  EXPECT_FALSE(painted("level1")) << "no picture is painted while its tiles are hidden";
  g.tap("Canvas/SelectPlayer/Playbtn");
  g.frame();
  for (int k = 1; k <= 10; ++k) {
    auto* view = g.get<iron::TextureView>("Canvas/LevelSelect/Level" + std::to_string(k) + "/Picture");
    ASSERT_NE(view, nullptr) << k;
    EXPECT_TRUE(painted(view->texture)) << "level " << k;
  }
  EXPECT_FALSE(painted("mode1"));
  g.tap("Canvas/LevelSelect/Back");
  g.tap("Canvas/SelectPlayer/Back");
  g.tap("Canvas/StartPanel/Modes");
  g.frame();
  for (int k = 1; k <= 4; ++k) {
    auto* view = g.get<iron::TextureView>("Canvas/Modes/ModeSelect/Mode" + std::to_string(k) + "/Picture");
    ASSERT_NE(view, nullptr) << k;
    EXPECT_TRUE(painted(view->texture)) << "mode " << k;
  }
  EXPECT_FALSE(painted("level1"));
  // A mode's level tiles show the pictures of the levels they open.
  g.tap("Canvas/Modes/ModeSelect/Mode3");
  g.frame();
  for (int k = 1; k <= 3; ++k) {
    auto* view = g.get<iron::TextureView>("Canvas/Modes/ThirdMode/Mode3level" + std::to_string(k) + "/Picture");
    ASSERT_NE(view, nullptr) << k;
    EXPECT_EQ(view->texture, "level" + std::to_string(5 + k));
    EXPECT_TRUE(painted(view->texture)) << "mode 3, tile " << k;
  }
  EXPECT_EQ(g.misses(), 0u);
}

// A panel eases in from below each time it opens and comes to rest where the scene put it.
TEST_F(Menu, APanelEasesIntoItsPlaceEachTimeItOpens) {
  passStory();
  auto* rect = g.get<iron::UIRect>("Canvas/SelectPlayer");
  ASSERT_NE(rect, nullptr);
  const iron::vec2 rest = rect->offset;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    g.tap("Canvas/StartPanel/Play");
    EXPECT_LT(rect->offset.y, rest.y - 10) << "it starts below its place";
    const float early = rect->offset.y;
    g.run(0.1);
    EXPECT_GT(rect->offset.y, early) << "and rises";
    g.run(0.5);
    EXPECT_EQ(rect->offset, rest);
    g.tap("Canvas/SelectPlayer/Back");
  }
}

// A panel that closes eases away as a fading picture of itself, which takes no fingers: the
// button that closed it acts once, as it is let go, and once the picture is gone nothing is left.
TEST_F(Menu, AClosingPanelEasesOutAndItsButtonActsOnce) {
  passStory();
  int clicks = 0;
  ClickCounter counting(&clicks);
  g.services.audio.to = &counting;
  iron::GameObject* panel = g.find("Canvas/StartPanel");
  iron::GameObject* play = g.find("Canvas/StartPanel/Play");
  ASSERT_TRUE(panel && play);
  g.run(0.5);  // the panel at rest
  const iron::Rect was = play->get<iron::UIRect>()->rect;
  iron::UiSystem& ui = g.engine->ui();
  auto leaving = [&]() -> std::optional<iron::UiSystem::Leaving> {
    for (const auto& l : ui.leaving())
      if (l.object == play->id()) return l;
    return std::nullopt;
  };
  g.tap("Canvas/StartPanel/Play");
  EXPECT_FALSE(panel->activeInHierarchy());
  EXPECT_TRUE(g.active("Canvas/SelectPlayer"));
  EXPECT_EQ(clicks, 1);
  const auto early = leaving();
  ASSERT_TRUE(early) << "the closed panel is still drawn as it goes";
  EXPECT_LT(early->alpha, 1.0f);
  EXPECT_LE(early->rect.min.y, was.min.y);
  // Where Play was, a finger finds nothing of the closed panel.
  if (iron::UIRect* hit = ui.hitTest(was.center())) {
    for (iron::GameObject* o = hit->gameObject; o; o = o->parent()) EXPECT_NE(o, panel) << hit->gameObject->path();
  }
  g.frame();
  g.frame();
  const auto later = leaving();
  ASSERT_TRUE(later);
  EXPECT_LT(later->rect.min.y, early->rect.min.y) << "it eases down, the way it came in";
  EXPECT_LT(later->alpha, early->alpha) << "and fades";
  EXPECT_NEAR(later->rect.size().x, was.size().x, 0.01f);
  // A second tap on Play while it goes is a miss, not a second start.
  const size_t missed = g.misses();
  g.tap("Canvas/StartPanel/Play");
  EXPECT_EQ(g.misses(), missed + 1);
  EXPECT_EQ(clicks, 1);
  g.run(0.5);
  EXPECT_FALSE(leaving()) << "and is gone";
  EXPECT_TRUE(ui.leaving().empty());
  g.services.audio.to = nullptr;
}

// Every button of the story, the mode menu and the exit dialog clicks as it is pressed.
TEST_F(Menu, TheStoryTheModeTilesAndTheExitDialogClickToo) {
  int clicks = 0;
  ClickCounter counting(&clicks);
  g.services.audio.to = &counting;
  passStory();
  EXPECT_EQ(clicks, 3);
  const char* taps[] = {"Canvas/StartPanel/Modes", "Canvas/Modes/ModeSelect/Mode3", "Canvas/Modes/ThirdMode/Back",
                        "Canvas/Modes/ModeSelect/Back"};
  for (const char* t : taps) {
    const int before = clicks;
    g.tap(t);
    EXPECT_EQ(clicks, before + 1) << t;
  }
  g.key("Escape", true);
  g.key("Escape", false);
  ASSERT_TRUE(g.active("Canvas/ExitPanel"));
  g.tap("Canvas/ExitPanel/NoExit");
  EXPECT_EQ(clicks, 8);
  g.services.audio.to = nullptr;
}

// The typewriter's continue rule belongs to the menu scene alone.
TEST(TypewriterContinue, DoesNothingOutsideTheMenuScene) {
  testing_support::TempContent content;
  content.scene(0, R"({"objects": [
    {"name": "Menu", "components": [{"type": "TypewriterContinue", "effect": "Canvas/Text",
      "continuebtn": "Canvas/Continue", "nextbtn": "Canvas/Next", "skipbtn": "Canvas/Skip", "story": "Canvas"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Text", "components": [{"type": "Text"}, {"type": "Typewriter", "text": "Canvas/Text", "pages": ["Only page."]}]},
      {"name": "Continue", "active": false}, {"name": "Next"}, {"name": "Skip"}]}]})");
  testing_support::TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.run(1);
  EXPECT_FALSE(game.find("Canvas/Continue")->activeSelf());
  EXPECT_TRUE(game.find("Canvas/Next")->activeSelf());
}

}  // namespace
