// Level 1 teaches its controls one at a time: each tip comes when its control first matters,
// goes when the control is used, keeps clear of the controls and of the fight, and is kept in
// the player's settings file so that it shows once, across restarts. The pause panel opens the
// controls card of the hero in play and closes back to the pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "app/run_log.h"
#include "app/script.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/ui.h"
#include "level/tips.h"
#include "platform/prefs_sqlite.h"
#include "support/run_game.h"
#include "support/test_support.h"

namespace {

using iron::GameObject;
using testing_support::ExeResult;

constexpr int kLevel1 = 2;

// The stick at 844x390, pushed up and let go; then each of the panther's buttons as its tip
// comes (RUN held with the stick while the robot is still far).
const char* kLesson =
    "2.0 touch-down 1 108 110\n2.1 touch-move 1 108 170\n2.6 touch-up 1 108 170\n"
    "3.6 press MalePanther/PantherCanvas/Actions/Run\n3.6 touch-down 2 108 110\n3.7 touch-move 2 108 170\n"
    "4.0 touch-up 2 108 170\n4.0 release MalePanther/PantherCanvas/Actions/Run\n"
    "5.8 tap MalePanther/PantherCanvas/Actions/Punch\n9.0 tap MalePanther/PantherCanvas/Actions/Kick\n"
    "12.2 tap MalePanther/PantherCanvas/Actions/Combo\n15.4 tap MalePanther/PantherCanvas/Actions/Combo1\n"
    "19.1 tap MalePanther/PantherCanvas/Ground/Fly\n";

bool overlap(const iron::Rect& a, const iron::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool within(const GameObject* o, const GameObject* root) {
  for (; o; o = o->parent())
    if (o == root) return true;
  return false;
}

// An enemy's bar or a pointer, or a piece of one: markers that follow what they mark, and make
// way for the card themselves.
bool following(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* r = o->get<iron::UIRect>(); r && r->screenSpace) return true;
  return false;
}

// Level 1 with the male panther at 844x390, played by a script in this process.
class Lesson {
 public:
  explicit Lesson(const std::string& script) {
    testing_support::registerAllTypes();
    std::string err;
    app::RunDescription d;
    d.catalogue = iron::Catalogue::load(IRONSHIFT_TEST_DIR "/../content", err);
    if (!d.catalogue) throw std::runtime_error(err);
    d.prefs = std::make_unique<iron::SqlitePrefs>(":memory:");
    d.engine.width = 844;
    d.engine.height = 390;
    d.scene = kLevel1;
    d.hero = 2;
    run_ = std::make_unique<app::GameRun>(std::move(d));
    if (!app::parseScript(script, script_, err)) throw std::runtime_error(err);
  }
  iron::Engine& engine() { return run_->engine(); }
  bool play(double seconds, const std::function<void(iron::Engine&)>& each) {
    if (!run_->start()) return false;
    app::ScriptFeeder feeder(script_);
    std::vector<iron::InputEvent> events;
    for (long long n = 0; n < std::llround(seconds * 60); ++n) {
      events.clear();
      feeder.releaseTaps(events);
      feeder.feed(static_cast<double>(n) / 60.0, events, *run_);
      if (!run_->step(events, 1.0 / 60.0)) return false;
      each(engine());
    }
    return true;
  }

 private:
  app::Script script_;
  std::unique_ptr<app::GameRun> run_;
};

TEST(Tips, LevelOneTeachesEachControlInTurnClearOfTheControlsAndTheFight) {
  Lesson lesson(kLesson);
  std::vector<std::string> order;  // the tips as they came
  std::vector<std::string> faults;
  // The card is placed by the last frame's layout, so an element that has only just come (a
  // stick's knob pushed, the count of robots left) may be met for one frame: an overlap that
  // lasts two frames is a fault.
  std::set<std::string> before, now;
  const bool played = lesson.play(20, [&](iron::Engine& e) {
    GameObject* tipsObject = e.scene().findByPath("Hud/Tips");
    ASSERT_NE(tipsObject, nullptr);
    const auto* tips = tipsObject->get<game::Tips>();
    const game::Tip* shown = tips->showing();
    GameObject* card = e.scene().findByPath("Hud/Tips/Card");
    before = std::move(now);
    now.clear();
    if (!shown || !card->activeInHierarchy()) return;
    if (order.empty() || order.back() != shown->key) order.push_back(shown->key);
    const float scale = e.scene().findByPath("Hud")->get<iron::Canvas>()->scale;
    EXPECT_GE(e.scene().findByPath("Hud/Tips/Card/Line")->get<iron::Text>()->fontSize * scale, 14.0f);
    // The card and its arrow as laid out this frame: over no control or other element, and out
    // of the middle of the screen where the hero fights.
    std::vector<const iron::UIRect*> mine = {card->get<iron::UIRect>()};
    if (GameObject* arrow = e.scene().findByPath("Hud/Tips/Arrow"); arrow->activeInHierarchy())
      mine.push_back(arrow->get<iron::UIRect>());
    const iron::Rect middle{{844 * 0.35f, 390 * 0.12f}, {844 * 0.65f, 390 * 0.88f}};
    for (const iron::UIRect* m : mine) {
      if (!m->laidOut) continue;
      auto fault = [&](const std::string& f) {
        if (before.count(f)) faults.push_back(f);
        now.insert(f);
      };
      if (overlap(m->rect, middle)) fault(shown->key + ": in the middle of the screen");
      for (const iron::UIRect* r : e.ui().drawList()) {
        const iron::vec2 size = r->rect.size();
        if (within(r->gameObject, tipsObject) || following(r->gameObject) || size.x * size.y > 844 * 390 * 0.25f) continue;
        if (overlap(m->rect, r->rect)) fault(shown->key + ": " + m->gameObject->name + " over " + r->gameObject->path());
      }
    }
  });
  ASSERT_TRUE(played);
  for (const std::string& f : faults) ADD_FAILURE() << f;
  // Each used as it came: the next one follows, and every one is kept as seen.
  EXPECT_EQ(order, (std::vector<std::string>{"walk", "run", "punch", "kick", "combo", "spin", "fly"}));
  const auto& seen = lesson.engine().settings.tipsSeen;
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end()),
            (std::vector<std::string>{"combo", "fly", "kick", "punch", "run", "spin", "walk"}));
}

TEST(Tips, ATipUsedBeforeItComesNeverShows) {
  // The stick pushed from the first frame: the walking tip is not needed.
  Lesson lesson("0.0 touch-down 1 108 110\n0.05 touch-move 1 108 170\n0.6 touch-up 1 108 170\n");
  bool walkShown = false;
  ASSERT_TRUE(lesson.play(2, [&](iron::Engine& e) {
    const game::Tip* shown = e.scene().findByPath("Hud/Tips")->get<game::Tips>()->showing();
    if (shown && shown->key == "walk") walkShown = true;
  }));
  EXPECT_FALSE(walkShown);
  EXPECT_EQ(lesson.engine().settings.tipsSeen.count("walk"), 1u);
}

// Through the game executable with a settings file that lasts from run to run.
ExeResult level1(const std::string& name, const std::string& script, double seconds, const std::string& settings) {
  const std::string path = testing_support::tempPath(name + ".txt");
  testing_support::writeFile(path, script);
  return testing_support::runGame({"--headless", "--size", "844x390", "--scene", std::to_string(kLevel1), "--seconds",
                                   std::to_string(seconds), "--script", path, "--settings", settings});
}

std::string cardTitle(const ExeResult& r) {
  const nlohmann::json* card = testing_support::stateObject(r.state, "Hud/Tips/Card");
  if (!card || !(*card)["activeInHierarchy"].get<bool>()) return "";
  return (*testing_support::stateObject(r.state, "Hud/Tips/Card/Title"))["text"];
}

bool activeIn(const ExeResult& r, const std::string& path) {
  const nlohmann::json* o = testing_support::stateObject(r.state, path);
  return o && (*o)["activeInHierarchy"].get<bool>();
}

TEST(Tips, ATipSeenIsKeptInTheSettingsAndNotShownAfterARestart) {
  const std::string settings = testing_support::tempPath("tips-settings.json");
  std::filesystem::remove(settings);
  ExeResult first = level1("tips-first", "", 2, settings);
  ASSERT_EQ(first.exitCode, 0) << first.output;
  EXPECT_EQ(cardTitle(first), "Drag the stick") << "a new player is shown the stick";
  EXPECT_TRUE(first.state["settings"]["tipsSeen"].empty());

  // Walked: the tip goes and the file keeps it, written as it went.
  ExeResult walked = level1("tips-walked", "1.0 touch-down 1 108 110\n1.1 touch-move 1 108 170\n1.6 touch-up 1 108 170\n",
                            2, settings);
  ASSERT_EQ(walked.exitCode, 0) << walked.output;
  EXPECT_NE(cardTitle(walked), "Drag the stick");
  const nlohmann::json file = nlohmann::json::parse(testing_support::readFile(settings));
  EXPECT_EQ(file["tipsSeen"], nlohmann::json::array({"walk"})) << file.dump();

  // The game started again: the stick's tip does not come back.
  ExeResult again = level1("tips-again", "", 2, settings);
  ASSERT_EQ(again.exitCode, 0) << again.output;
  EXPECT_EQ(cardTitle(again), "Hold RUN") << "the stick's tip does not come back; the next one does";
  EXPECT_EQ(again.state["settings"]["tipsSeen"], nlohmann::json::array({"walk"}));

  // The pause panel's controls card lists the panther's controls, and lets the tips show again.
  ExeResult card = level1("tips-card", "2.0 tap Hud/Pause\n2.3 tap Panels/Pause/Controls\n", 2.6, settings);
  ASSERT_EQ(card.exitCode, 0) << card.output;
  EXPECT_TRUE(card.state["misses"].empty()) << card.state["misses"].dump();
  EXPECT_TRUE(activeIn(card, "Panels/Controls/Panther"));
  EXPECT_FALSE(activeIn(card, "Panels/Pause"));
  ExeResult back = level1("tips-back",
                          "2.0 tap Hud/Pause\n2.3 tap Panels/Pause/Controls\n2.6 tap Panels/Controls/TipsAgain\n"
                          "2.9 tap Panels/Controls/Back\n",
                          3.2, settings);
  ASSERT_EQ(back.exitCode, 0) << back.output;
  EXPECT_TRUE(back.state["misses"].empty()) << back.state["misses"].dump();
  EXPECT_FALSE(activeIn(back, "Panels/Controls"));
  EXPECT_TRUE(activeIn(back, "Panels/Pause")) << "back to the pause panel";
  EXPECT_TRUE(nlohmann::json::parse(testing_support::readFile(settings))["tipsSeen"].empty());
  ExeResult fresh = level1("tips-fresh", "", 2, settings);
  EXPECT_EQ(cardTitle(fresh), "Drag the stick") << "shown again after the reset";
}

TEST(Tips, TheControlsCardShowsTheControlsOfTheFormInPlay) {
  struct Case {
    int scene;
    const char* shown;
    const char* hidden;  // another form's section, or null
  };
  const Case cases[] = {{kLevel1, "Panther", nullptr}, {3, "Car", "Robot"}, {11, "Robot", "Car"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const std::string path = testing_support::tempPath("tips-forms.txt");
    testing_support::writeFile(path, "2.0 tap Hud/Pause\n2.3 tap Panels/Pause/Controls\n");
    ExeResult r = testing_support::runGame({"--headless", "--size", "844x390", "--scene", std::to_string(c.scene),
                                            "--seconds", "2.6", "--script", path});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(r.state["misses"].empty()) << r.state["misses"].dump();
    EXPECT_TRUE(activeIn(r, std::string("Panels/Controls/") + c.shown));
    if (c.hidden) {
      EXPECT_FALSE(activeIn(r, std::string("Panels/Controls/") + c.hidden));
    }
  }
}

}  // namespace
