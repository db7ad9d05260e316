// The render world through whole levels: played by their walkthroughs, with the draw list built
// after every frame as the window would, every shape that runs is drawn exactly where its object
// is and in its colour, and nothing else is kept. A move the render world failed to see, a shape
// left behind by a destroyed or hidden object, or one never brought in shows here.
#include <algorithm>
#include <sstream>

#include "iron/render.h"
#include "iron/view_fx.h"
#include "platform/render_world.h"
#include "walkthrough_run.h"

namespace {

using iron::DrawInstance;
using iron::Shape;

// What differs between the kept draws and the scene, or "" when they agree.
std::string mismatch(iron::Engine& engine, const iron::RenderWorld& world) {
  std::vector<std::pair<const Shape*, const DrawInstance*>> kept;
  world.forEachDraw([&](const Shape& s, const DrawInstance& in) { kept.emplace_back(&s, &in); });
  std::sort(kept.begin(), kept.end());
  std::ostringstream out;
  size_t running = 0;
  engine.scene().forEachObject([&](iron::GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (Shape* s : o.getAll<Shape>()) {
      if (!s->enabled()) continue;
      ++running;
      auto it = std::lower_bound(kept.begin(), kept.end(), std::pair<const Shape*, const DrawInstance*>{s, nullptr});
      if (it == kept.end() || it->first != s) {
        out << o.path() << " runs but is not drawn; ";
        continue;
      }
      const iron::mat4 w = o.transform.worldMatrix();
      if (std::memcmp(it->second->world, &w[0][0], sizeof it->second->world) != 0)
        out << o.path() << " is drawn away from its object; ";
      const iron::vec4 colour = iron::drawnColor(*s);
      for (int c = 0; c < 4; ++c)
        if (it->second->color[c] != colour[c]) out << o.path() << " is drawn in another colour; ";
    }
  });
  if (running != kept.size()) out << kept.size() << " draws kept for " << running << " running shapes";
  return out.str();
}

class Draws : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

TEST_P(Draws, EveryRunningShapeIsDrawnWhereItsObjectIsAfterEveryFrame) {
  walkthroughs::Player player(GetParam());
  // The hit feedback moves and flashes draws for a frame on purpose; its own tests cover it.
  iron::viewEffects(*player.engine)->drawn = false;
  iron::RenderWorld* world = iron::renderWorld(*player.engine);
  ASSERT_NE(world, nullptr);
  int frame = 0, bad = 0;
  std::string first;
  ASSERT_TRUE(player.play([&](iron::Engine& e) {
    ++frame;
    world->frame(e, iron::FrameSetup{});
    const std::string m = mismatch(e, *world);
    if (!m.empty() && bad++ == 0) first = "frame " + std::to_string(frame) + ": " + m;
  }));
  EXPECT_EQ(bad, 0) << first;
}

// A transformation (models shown and hidden), a chase with shells spawned and destroyed, and the
// longest fight.
const walkthroughs::Walkthrough kLevels[] = {walkthroughs::kAll[2], walkthroughs::kAll[6], walkthroughs::kAll[11]};

INSTANTIATE_TEST_SUITE_P(Walkthroughs, Draws, ::testing::ValuesIn(kLevels),
                         [](const auto& i) { return walkthroughs::nameOf(i.param); });

}  // namespace
