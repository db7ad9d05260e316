// Every control of every shipped scene, on two phone screens, in each of the scene's screens (as
// it starts, each panel and menu page shown on its own, each hero's controls, a panther's flight
// panel): at least 48 pixels across (a phone's 48 dp at these CSS sizes), its whole face taking
// its own finger, and no two controls' hit areas overlapping.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "iron/content.h"
#include "iron/controls.h"
#include "iron/engine.h"
#include "platform/prefs_sqlite.h"
#include "iron/render.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

using namespace iron;

namespace {

const std::string kContent = IRONSHIFT_TEST_DIR "/../content";
constexpr float kMinPixels = 48;

struct Screen {
  int width, height;
};
const Screen kScreens[] = {{844, 390}, {667, 375}};

class Game {
 public:
  Game(int scene, Screen s) {
    testing_support::registerAllTypes();
    game::resetSharedStatics();
    game::MainMenu::counter = 2;  // the hero the menu leaves
    std::string err;
    catalogue_ = Catalogue::load(kContent, err);
    if (!catalogue_) throw std::runtime_error(err);
    EngineConfig cfg;
    cfg.contentRoot = kContent;
    cfg.width = s.width;
    cfg.height = s.height;
    engine = std::make_unique<Engine>(cfg, catalogue_, &prefs_, game::sharedStatics());
    attachCoreSystems(*engine);
    engine->input.screenWidth = s.width;
    engine->input.screenHeight = s.height;
    ok = engine->start(scene);
    for (int i = 0; ok && i < 30; ++i) ok = engine->frame({}, 1.0 / 60.0);
  }
  GameObject* find(const std::string& path) { return engine->scene().findByPath(path); }
  void show(GameObject* o) {
    for (GameObject* p = o; p; p = p->parent()) p->setActive(true);
  }
  void settle() {
    // A frame at a standstill lays the screen out without moving anything on.
    engine->time.timeScale = 0;
    engine->frame({}, 1.0 / 60.0);
  }

  SqlitePrefs prefs_{":memory:"};
  std::shared_ptr<Catalogue> catalogue_;
  std::unique_ptr<Engine> engine;
  bool ok = false;
};

bool isControl(const GameObject& o) { return o.get<UIRect>() && o.get<PointerTarget>(); }

bool holds(GameObject& o, const std::function<bool(const GameObject&)>& what) {
  if (what(o)) return true;
  for (GameObject* k : o.children())
    if (holds(*k, what)) return true;
  return false;
}
bool holdsControls(GameObject& o) { return holds(o, isControl); }

PointerTarget* targetAt(UiSystem& ui, vec2 px) {
  for (GameObject* o = ui.hitTest(px) ? ui.hitTest(px)->gameObject : nullptr; o; o = o->parent())
    if (auto* t = o->get<PointerTarget>()) return t;
  return nullptr;
}

bool overlap(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "[" << r.min.x << ", " << r.min.y << " .. " << r.max.x << ", " << r.max.y << "]";
  return s.str();
}

// The controls a finger can reach on the screen as it is now, and what is wrong with them.
void check(Game& g, const std::string& where, std::vector<std::string>& faults) {
  UiSystem& ui = g.engine->ui();
  struct Reached {
    GameObject* o;
    std::vector<Rect> areas;  // its own rectangle and its parts' that take fingers for it
  };
  std::vector<Reached> reached;
  for (UIRect* r : ui.drawList()) {
    GameObject* o = r->gameObject;
    PointerTarget* t = o->get<PointerTarget>();
    if (!t || !o->activeInHierarchy() || !t->running()) continue;
    if (auto* b = o->get<Button>(); b && !b->acceptsPress()) continue;
    if (targetAt(ui, r->rect.center()) != t) continue;  // under a panel's shade: another screen
    Reached c{o, {r->rect}};
    std::function<void(GameObject&)> parts = [&](GameObject& p) {
      for (GameObject* k : p.children()) {
        if (!k->activeInHierarchy() || k->get<PointerTarget>()) continue;
        if (auto* kr = k->get<UIRect>(); kr && kr->raycast && kr->enabled()) c.areas.push_back(kr->rect);
        parts(*k);
      }
    };
    parts(*o);
    reached.push_back(c);
    const vec2 size = r->rect.size();
    if (std::min(size.x, size.y) < kMinPixels) {
      std::ostringstream s;
      s << where << ": " << o->path() << " is " << size.x << " x " << size.y << " pixels";
      faults.push_back(s.str());
    }
    // The whole face takes the control's finger: nothing lies over any part of it.
    bool covered = false;
    for (float fx : {0.05f, 0.5f, 0.95f})
      for (float fy : {0.05f, 0.5f, 0.95f}) {
        const vec2 p = r->rect.min + size * vec2(fx, fy);
        if (covered || targetAt(ui, p) == t) continue;
        covered = true;  // once per control
        const UIRect* over = ui.hitTest(p);
        faults.push_back(where + ": " + o->path() + " is covered at " + describe({p, p}) + " by " +
                         (over ? over->gameObject->path() : std::string("nothing (off the screen)")));
      }
  }
  // A catch-all under the rest (the layout mode's drag catcher) takes what the others leave.
  const vec2 screen{float(g.engine->input.screenWidth), float(g.engine->input.screenHeight)};
  auto wholeScreen = [&](const Rect& r) { return r.size().x >= screen.x * 0.9f && r.size().y >= screen.y * 0.9f; };
  std::erase_if(reached, [&](const Reached& c) { return wholeScreen(c.areas.front()); });
  // Nor does a control sit on the HUD's pictures (the map, the health bar) of another canvas.
  auto canvasOf = [](GameObject* o) {
    GameObject* root = nullptr;
    for (; o; o = o->parent())
      if (o->get<Canvas>()) root = o;
    return root;
  };
  for (const Reached& c : reached)
    for (UIRect* e : ui.drawList()) {
      GameObject* o = e->gameObject;
      if (!o->activeInHierarchy() || !(o->get<Image>() || o->get<TextureView>()) || wholeScreen(e->rect)) continue;
      if (canvasOf(o) == canvasOf(c.o)) continue;
      bool partOfControl = false;
      for (GameObject* p = o; p && !partOfControl; p = p->parent()) partOfControl = p->get<PointerTarget>() != nullptr;
      const UIRect* top = ui.hitTest(e->rect.center());
      if (partOfControl || (top && wholeScreen(top->rect))) continue;  // under a panel's shade
      // A tip's ring round the control it points at leaves the control's face clear (a ring is drawn
      // 0.08 of its size thick).
      const Rect& area = c.areas.front();
      const Image* img = o->get<Image>();
      if (img && img->shape == "ring" && glm::length(e->rect.center() - area.center()) < 1 &&
          e->rect.size().x * 0.42f >= std::max(area.size().x, area.size().y) * 0.5f)
        continue;
      if (overlap(c.areas.front(), e->rect))
        faults.push_back(where + ": " + c.o->path() + " " + describe(c.areas.front()) + " lies on " + o->path() + " " +
                         describe(e->rect));
    }
  for (size_t i = 0; i < reached.size(); ++i)
    for (size_t j = i + 1; j < reached.size(); ++j)
      for (const Rect& a : reached[i].areas)
        for (const Rect& b : reached[j].areas)
          if (overlap(a, b)) {
            faults.push_back(where + ": " + reached[i].o->path() + " " + describe(a) + " and " + reached[j].o->path() +
                             " " + describe(b) + " overlap");
            goto next;
          }
  next:;
}

// The screens of a scene, each set up on a fresh start: as it starts; each hidden panel or page
// that holds controls shown alone among its neighbours (the menu's pages, the pause, complete and
// briefing panels, the settings' pages); each controls panel with the others hidden (the car or
// the robot, each panther), and a panther's flight panel in place of its stick.
struct ScreenSetup {
  std::string what;
  std::function<void(Game&)> apply;
};

std::vector<ScreenSetup> screensOf(Game& probe) {
  std::vector<ScreenSetup> out = {{"as it starts", [](Game&) {}}};
  std::vector<std::string> panels, alone;
  probe.engine->scene().forEachObject([&](GameObject& o) {
    if (isControlsPanel(o)) {
      panels.push_back(o.path());
      return;
    }
    for (GameObject* p = o.parent(); p; p = p->parent())
      if (isControlsPanel(*p)) return;
    // A hero's root goes with its controls panel, below.
    if (!o.activeSelf() && !isControl(o) && holdsControls(o) && !holds(o, isControlsPanel)) alone.push_back(o.path());
  });
  for (const std::string& path : alone)
    out.push_back({path + " shown", [path](Game& g) {
                     GameObject* o = g.find(path);
                     g.show(o);
                     // Its neighbours holding controls give way, up to its canvas.
                     for (GameObject* a = o; a && a->parent() && !a->get<Canvas>(); a = a->parent())
                       for (GameObject* s : a->parent()->children())
                         if (s != a && !isControl(*s) && holdsControls(*s)) s->setActive(false);
                   }});
  for (const std::string& path : panels) {
    auto only = [path, panels](Game& g) {
      for (const std::string& other : panels)
        if (other != path) g.find(other)->setActive(false);
      g.show(g.find(path));
    };
    out.push_back({path + " in play", only});
    if (probe.find(path + "/Air"))
      out.push_back({path + " flying", [path, only](Game& g) {
                       only(g);
                       g.find(path + "/Ground")->setActive(false);
                       g.show(g.find(path + "/Air"));
                       if (GameObject* hud = g.find(path + "/FlyHud")) hud->setActive(true);
                     }});
  }
  return out;
}

TEST(TouchTargets, EveryControlOfEveryScreenIsLargeUncoveredAndApart) {
  std::string err;
  const auto catalogue = Catalogue::load(kContent, err);
  ASSERT_TRUE(catalogue) << err;
  std::vector<std::string> faults;
  int screensChecked = 0;
  for (const Screen& screen : kScreens)
    for (int scene = 1; scene < static_cast<int>(catalogue->scenes.size()); ++scene) {  // the splash has none
      Game probe(scene, screen);
      ASSERT_TRUE(probe.ok) << "scene " << scene << ": " << probe.engine->error();
      for (const ScreenSetup& s : screensOf(probe)) {
        Game g(scene, screen);
        s.apply(g);
        g.settle();
        std::ostringstream where;
        where << screen.width << "x" << screen.height << ", scene " << scene << ", " << s.what;
        check(g, where.str(), faults);
        ++screensChecked;
      }
    }
  for (const std::string& f : faults) ADD_FAILURE() << f;
  std::printf("%d screens checked\n", screensChecked);
}

}  // namespace
