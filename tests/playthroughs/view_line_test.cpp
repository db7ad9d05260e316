// What the walkthroughs of the shipped levels show of the hero. The view the player is shown
// keeps its line to the hero clear: in nearly every frame in which the screen shows a hero's view
// (a camera that follows or circles the hero, or one that the hero carries), the line from the
// drawn camera to the hero's middle meets no solid collider but the hero's own. Views that show
// something else (the chases' cut-ins, the timed level's overlook) are not counted; the test
// prints them. And in the fights the enemy striking at the hero is on screen beside the hero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "cameras/follow_cameras.h"
#include "enemies/melee_enemy.h"
#include "iron/camera_view.h"
#include "iron/kits.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "playthroughs/walkthrough_run.h"

namespace {

using iron::GameObject;
using iron::vec3;

// The last screen camera in drawing order, as the renderer shows it.
const iron::Camera* shownCamera(iron::Scene& scene) {
  std::vector<const iron::Camera*> cams;
  std::vector<GameObject*> stack(scene.roots().rbegin(), scene.roots().rend());
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    for (auto* c : o->getAll<iron::Camera>())
      if (c->enabled() && c->targetTexture.empty()) cams.push_back(c);
    for (auto k = o->children().rbegin(); k != o->children().rend(); ++k) stack.push_back(*k);
  }
  std::stable_sort(cams.begin(), cams.end(), [](auto* a, auto* b) { return a->depth < b->depth; });
  return cams.empty() ? nullptr : cams.back();
}

GameObject* rootOf(GameObject* o) {
  while (o->parent()) o = o->parent();
  return o;
}

// What a camera shows of the hero: the target of the rig on its object, or the hero that carries
// it; null for a view of something else.
GameObject* subjectOf(const iron::Camera& cam) {
  GameObject* o = cam.gameObject;
  if (auto* c = o->get<game::Cam>(); c && c->enabled()) return c->target.peek();
  if (auto* c = o->get<game::CameraClass>(); c && c->enabled()) return c->target.peek();
  if (auto* c = o->get<iron::VehicleCamera>(); c && c->enabled()) return c->target.peek();
  if (auto* c = o->get<game::CameraFollow>(); c && c->enabled()) return c->player.peek();
  GameObject* root = rootOf(o);
  return root != o && (root->tag == "Player" || root->tag == "car") ? root : nullptr;
}

struct Count {
  long long shown = 0, clear = 0, other = 0;
  std::map<std::string, long long> blockedBy;  // camera path: frames
};

class ViewLine : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

TEST_P(ViewLine, TheDrawnViewSeesTheHeroInNearlyEveryFrame) {
  walkthroughs::Player player(GetParam());
  Count n;
  ASSERT_TRUE(player.play([&](iron::Engine& e) {
    const iron::Camera* cam = shownCamera(e.scene());
    GameObject* hero = cam ? subjectOf(*cam) : nullptr;
    if (!hero) {
      ++n.other;
      return;
    }
    const vec3 eye = iron::viewPose(*cam).position;
    const vec3 middle = hero->transform.position() + vec3(0, 1, 0);
    ++n.shown;
    // From the hero out, so that an eye inside a wall counts as blocked too.
    if (iron::physics(e)->sightFraction(middle, eye, 0, rootOf(hero)) >= 1) ++n.clear;
    else ++n.blockedBy[cam->gameObject->path()];
  })) << player.engine->error();
  ASSERT_GT(n.shown, 0);
  const double share = 100.0 * static_cast<double>(n.clear) / static_cast<double>(n.shown);
  std::string blocked;
  for (auto& [path, frames] : n.blockedBy) blocked += " " + path + ":" + std::to_string(frames);
  std::printf("[ view line ] %-16s clear in %6.2f%% of %lld hero-view frames (%lld other frames)%s\n",
              walkthroughs::nameOf(GetParam()).c_str(), share, n.shown, n.other, blocked.c_str());
  EXPECT_GE(share, 98.0) << "blocked:" << blocked;
}

INSTANTIATE_TEST_SUITE_P(Walkthroughs, ViewLine, ::testing::ValuesIn(walkthroughs::kAll),
                         [](const auto& i) { return walkthroughs::nameOf(i.param); });

}  // namespace

// In the fights of the walkthroughs, while an enemy strikes at the hero and the hero's own view is
// shown, the enemy is on a phone's screen (844x390) and beside the hero rather than behind the
// hero's body, in nearly every frame.
class FightFraming : public ::testing::TestWithParam<walkthroughs::Walkthrough> {};

// Where `p` falls in the view: true if on screen, with the direction from the eye in `dir`.
bool onScreen(const iron::Camera& cam, const iron::ViewPose& v, vec3 p, vec3& dir) {
  dir = glm::normalize(p - v.position);
  const vec3 local = glm::inverse(v.rotation) * dir;
  if (local.z <= 0) return false;
  const float half = std::tan(cam.fieldOfView * iron::kDeg2Rad / 2);
  return std::fabs(local.y / local.z) <= half && std::fabs(local.x / local.z) <= half * 844.0f / 390.0f;
}

TEST_P(FightFraming, TheEnemyStrikingAtTheHeroIsOnScreenBesideTheHero) {
  walkthroughs::Player player(GetParam());
  long long striking = 0, framed = 0, byRig = 0;
  ASSERT_TRUE(player.play([&](iron::Engine& e) {
    const iron::Camera* cam = shownCamera(e.scene());
    if (!cam || !cam->gameObject->child("View")) return;
    auto* view = cam->gameObject->child("View")->get<iron::CameraView>();
    GameObject* hero = view && view->running() && !view->frameLayer.empty() ? view->target.peek() : nullptr;
    if (!hero) return;
    const iron::ViewPose pose = iron::viewPose(*cam);
    const iron::Transform& rig = cam->gameObject->transform;
    const iron::ViewPose own{rig.position(), rig.rotation(), rig.worldMatrix()};
    e.scene().forEachObject([&](GameObject& o) {
      auto* enemy = o.get<game::EnemyPuch>();
      if (!enemy || !enemy->hit || !o.activeInHierarchy() || enemy->healthh <= 0) return;
      ++striking;
      // Both on screen, their middles 6 degrees or more apart: side by side at these distances.
      auto beside = [&](const iron::ViewPose& v) {
        vec3 toHero, toEnemy;
        const bool heroShown = onScreen(*cam, v, hero->transform.position() + vec3(0, 1, 0), toHero);
        const bool enemyShown = onScreen(*cam, v, o.transform.position() + vec3(0, 1.2f, 0), toEnemy);
        return heroShown && enemyShown && std::acos(std::clamp(glm::dot(toHero, toEnemy), -1.0f, 1.0f)) * iron::kRad2Deg >= 6;
      };
      framed += beside(pose);
      byRig += beside(own);
    });
  })) << player.engine->error();
  ASSERT_GT(striking, 0);
  const double share = 100.0 * static_cast<double>(framed) / static_cast<double>(striking);
  std::printf("[ framing   ] %-16s the striking enemy beside the hero in %6.2f%% of %lld frames (%.2f%% from the rig)\n",
              walkthroughs::nameOf(GetParam()).c_str(), share, striking,
              100.0 * static_cast<double>(byRig) / static_cast<double>(striking));
  EXPECT_GE(share, 90.0);
}

INSTANTIATE_TEST_SUITE_P(Fights, FightFraming,
                         ::testing::Values(walkthroughs::kAll[0], walkthroughs::kAll[1], walkthroughs::kAll[2],
                                           walkthroughs::kAll[3], walkthroughs::kAll[9], walkthroughs::kAll[10],
                                           walkthroughs::kAll[11]),
                         [](const auto& i) { return walkthroughs::nameOf(i.param); });
