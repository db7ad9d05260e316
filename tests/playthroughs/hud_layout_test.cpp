// Nothing on the HUD covers anything else, on a phone's 844x390 screen and at 1280x720, watched
// frame by frame through the first seconds of every level's walkthrough and of free play with
// each hero. What is drawn is each shape's rectangle and each text's laid-out block (not its
// box): two things may meet only as a label on its own backing (one wholly inside the other) or
// as parts of one element, and what the HUD moves about (enemy bars, pointers) meets nothing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "iron/hud_pointer.h"
#include "iron/render.h"
#include "iron/ui.h"
#include "level/fight_hud.h"
#include "platform/gl/font.h"
#include "playthroughs/walkthrough_run.h"

namespace {

using iron::GameObject;
using iron::Rect;
using iron::vec2;

struct Drawn {
  const GameObject* object;
  Rect rect;
  bool moved;  // placed by the HUD each frame, not laid out
  // For a moved thing placed on a laid-out element (a mark on the minimap's view): that
  // element's rectangle.
  bool hosted = false;
  Rect host;
};

const iron::gl::FontAtlas& font() {
  static iron::gl::FontAtlas atlas = [] {
    iron::gl::FontAtlas a;
    const std::string dir = IRONSHIFT_TEST_DIR "/../content/fonts/";
    const std::string ttf = testing_support::readFile(dir + "DejaVuSans.ttf");
    std::string err;
    if (!a.load(testing_support::readFile(dir + "DejaVuSans.atlas"), ttf)) a.build(ttf, err);
    return a;
  }();
  return atlas;
}

float canvasScale(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* c = o->get<iron::Canvas>()) return c->scale;
  return 1;
}

// The block a text's glyphs take, as the screen pass lays it out in its element.
Rect inkOf(const iron::Text& t, const Rect& box, float scale) {
  using iron::gl::Align;
  const Align align = t.align == "left" ? Align::Left : t.align == "right" ? Align::Right : Align::Center;
  std::vector<iron::gl::GlyphQuad> glyphs;
  const vec2 block = font().layout(t.text, t.fontSize * scale, box.size().x, align, glyphs);
  vec2 origin = box.center();
  if (align == Align::Left) origin.x = box.min.x + block.x * 0.5f;
  if (align == Align::Right) origin.x = box.max.x - block.x * 0.5f;
  return {origin - block * 0.5f, origin + block * 0.5f};
}

// What the HUD moves about each frame: the pointers' markers, the enemy bars and the minimap's
// marks.
std::set<const GameObject*> movedRoots(iron::Scene& s) {
  std::set<const GameObject*> out;
  s.forEachObject([&](GameObject& o) {
    if (const auto* p = o.get<iron::HudPointer>()) out.insert(p->marker.peek());
    if (const auto* h = o.get<game::FightHud>()) {
      for (const auto& r : h->bars.items) out.insert(r.peek());
      for (const auto& r : h->marks.items) out.insert(r.peek());
    }
  });
  out.erase(nullptr);
  return out;
}

bool underAny(const GameObject* o, const std::set<const GameObject*>& roots) {
  for (; o; o = o->parent())
    if (roots.count(o)) return true;
  return false;
}

// Everything drawn on the screen now, but the backdrops (a panel's shade, the edge flash).
std::vector<Drawn> drawn(iron::Engine& e) {
  std::vector<Drawn> out;
  const std::set<const GameObject*> roots = movedRoots(e.scene());
  auto movedByHud = [&](const GameObject* o) { return underAny(o, roots); };
  const float screen = static_cast<float>(e.input.screenWidth * e.input.screenHeight);
  for (const iron::UIRect* r : e.ui().drawList()) {
    const GameObject* o = r->gameObject;
    if (!o->activeInHierarchy() || o->destroyed() || !r->enabled()) continue;
    const vec2 size = r->rect.size();
    if (size.x <= 0 || size.y <= 0 || size.x * size.y > screen * 0.25f) continue;
    for (const auto& c : o->components()) {
      if (!c->enabled()) continue;
      if (const auto* img = dynamic_cast<const iron::Image*>(c.get())) {
        if (img->color.a > 0.02f && !(img->filled && img->fill() <= 0)) out.push_back({o, r->rect, movedByHud(o)});
      } else if (dynamic_cast<const iron::TextureView*>(c.get())) {
        out.push_back({o, r->rect, movedByHud(o)});
      } else if (const auto* t = dynamic_cast<const iron::Text*>(c.get()); t && !t->text.empty()) {
        out.push_back({o, inkOf(*t, r->rect, canvasScale(o)), movedByHud(o)});
      }
    }
  }
  for (Drawn& d : out) {
    if (!d.moved) continue;
    for (const GameObject* p = d.object->parent(); p && !d.hosted; p = p->parent())
      if (const auto* r = p->get<iron::UIRect>(); r && !movedByHud(p) && (p->get<iron::Image>() || p->get<iron::TextureView>())) {
        d.hosted = true;
        d.host = r->rect;
      }
  }
  return out;
}

// Parts of one element: one holds the other, or both hang from a group below the canvas (a
// bar's fill and its number, a stick and its ring).
bool related(const GameObject* a, const GameObject* b) {
  for (const GameObject* p = a; p; p = p->parent())
    for (const GameObject* q = b; q; q = q->parent())
      if (p == q) return p == a || p == b || !p->get<iron::Canvas>();
  return false;
}

// Overlapping by more than a pixel's rounding.
bool meet(const Rect& a, const Rect& b) {
  return a.min.x + 1 < b.max.x && b.min.x + 1 < a.max.x && a.min.y + 1 < b.max.y && b.min.y + 1 < a.max.y;
}
bool inside(const Rect& a, const Rect& b) {
  return a.min.x >= b.min.x - 1 && a.min.y >= b.min.y - 1 && a.max.x <= b.max.x + 1 && a.max.y <= b.max.y + 1;
}

std::string describe(const Drawn& d) {
  std::ostringstream s;
  s << d.object->path() << " [" << d.rect.min.x << "," << d.rect.min.y << " .. " << d.rect.max.x << "," << d.rect.max.y
    << "]";
  return s.str();
}

// A panel over the game (a briefing, the pause, a chooser, the settings) covers the HUD on
// purpose: those frames are not the HUD's.
bool panelShown(iron::Engine& e) {
  for (const char* root : {"Panels", "Settings"})
    if (GameObject* p = e.scene().findByPath(root); p && p->activeInHierarchy())
      for (const GameObject* k : p->children())
        if (k->activeInHierarchy() && k->get<iron::UIRect>()) return true;
  return false;
}

struct Case {
  walkthroughs::Walkthrough play;
  int width, height;
  const char* name;
};

// What the HUD moves is placed by the last frame's layout, which the screen's own layout follows:
// an element that has just appeared (the pause button as the kill camera ends) may be met for
// that frame and the next. Longer is a fault.
constexpr int kLate = 2;

class HudLayout : public ::testing::TestWithParam<Case> {};

TEST_P(HudLayout, NothingDrawnCoversAnythingElse) {
  const Case& c = GetParam();
  walkthroughs::Player player(c.play, c.width, c.height);
  std::map<std::string, int> last;          // pairs met in the last frame: for how many frames
  std::map<std::string, std::string> seen;  // pair -> where, met for longer than kLate frames
  int frames = 0;
  const bool played = player.play(
      [&](iron::Engine& e) {
        std::map<std::string, int> now;
        if (!panelShown(e)) {
          ++frames;
          const std::vector<Drawn> d = drawn(e);
          for (size_t i = 0; i < d.size(); ++i)
            for (size_t j = i + 1; j < d.size(); ++j) {
              const Drawn &a = d[i], &b = d[j];
              if (related(a.object, b.object) || !meet(a.rect, b.rect)) continue;
              if (!a.moved && !b.moved && (inside(a.rect, b.rect) || inside(b.rect, a.rect))) continue;
              // A mark on the minimap's view is on whatever holds that view.
              if (a.moved != b.moved) {
                const Drawn& m = a.moved ? a : b;
                const Drawn& fixed = a.moved ? b : a;
                if (m.hosted && inside(m.rect, fixed.rect) && inside(m.host, fixed.rect)) continue;
              }
              const std::string pair = a.object->path() + " on " + b.object->path();
              const int run = now[pair] = (last.count(pair) ? last[pair] : 0) + 1;
              if (run > kLate && !seen.count(pair))
                seen[pair] = describe(a) + " / " + describe(b) + " at " + std::to_string(e.time.realTime) + " s";
            }
        }
        last = std::move(now);
      },
      8, 24);
  ASSERT_TRUE(played);
  EXPECT_GT(frames, 300) << "seconds of play watched";
  for (const auto& [pair, where] : seen) ADD_FAILURE() << pair << ": " << where;
}

constexpr const char* kWalker = "0.5 tap Panels/Choose/Walker\n";
constexpr const char* kSubmarine = "0.5 tap Panels/Choose/Submarine\n";
// The fighter punches as the hunters come.
constexpr const char* kFighter =
    "0.5 tap Panels/Choose/Fighter\n"
    "6 tap Zones/Ring/Fighter/FighterCanvas/Punch\n8 tap Zones/Ring/Fighter/FighterCanvas/Punch\n"
    "10 tap Zones/Ring/Fighter/FighterCanvas/Combo\n12 tap Zones/Ring/Fighter/FighterCanvas/Punch\n";

std::vector<Case> cases() {
  std::vector<walkthroughs::Walkthrough> plays;
  for (const auto& w : walkthroughs::kAll)
    if (std::string(w.file).find("female") == std::string::npos) plays.push_back(w);
  plays.push_back({"walker", 12, 2, false, kWalker});
  plays.push_back({"submarine", 12, 2, false, kSubmarine});
  plays.push_back({"fighter", 12, 2, false, kFighter});
  std::vector<Case> out;
  for (const auto& w : plays) {
    out.push_back({w, 844, 390, "phone"});
    out.push_back({w, 1280, 720, "wide"});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Plays, HudLayout, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return walkthroughs::nameOf(i.param.play) + "_" + i.param.name;
                         });

}  // namespace
