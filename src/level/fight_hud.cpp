/*
 * Draws enemy health bars, minimap dots and a count of robots left, once a frame after the
 * updates. A list of known enemies, extended when the scene gains components, feeds all three
 * displays. Bars and dots share one projection from world to screen, through the play camera for
 * bars and the map camera for dots. Each display fills a fixed set of slots and hides those it
 * does not need. Enemy pointers in the list may be followed only after the object's id has
 * resolved.
 */
#include "level/fight_hud.h"

#include <algorithm>
#include <cmath>

#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "iron/camera_view.h"
#include "iron/engine.h"
#include "iron/format.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

using iron::GameObject;
using iron::vec2;
using iron::vec3;

namespace {

// The health point of an enemy: where its 3D health text stands, or above its head.
vec3 healthPoint(const iron::ObjRef& text, const GameObject& self) {
  if (GameObject* t = text.peek()) return t->transform.position();
  return self.transform.position() + vec3(0, 2.95f, 0);
}

// Accepts null, and calls setActive only when the object's own state differs, so calling it every
// frame costs little.
void setShown(GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->setActive(on);
}

}  // namespace

void FightHud::describe(iron::Fields<FightHud>& f) {
  f.list("views", &FightHud::views)
      .list("bars", &FightHud::bars)
      .num("barReach", &FightHud::barReach)
      .num("barRaise", &FightHud::barRaise)
      .num("topBand", &FightHud::topBand)
      .ref("left", &FightHud::left)
      .ref<iron::Text>("leftText", &FightHud::leftText)
      .num("countReach", &FightHud::countReach)
      .ref<iron::Camera>("mapCamera", &FightHud::mapCamera)
      .ref<iron::UIRect>("mapView", &FightHud::mapView)
      .list("marks", &FightHud::marks);
}

// Projects onto the camera's own axes. A true result does not mean the point is in view: `at` may
// lie outside 0..1, and callers check that themselves. On false, `at` is left unwritten.
bool FightHud::onScreen(const iron::Camera& camera, vec3 point, float aspect, vec2& at) {
  const iron::ViewPose pose = iron::viewPose(camera);
  // Normalized so that a scaled camera object does not distort the distances measured along its
  // axes.
  const vec3 right = glm::normalize(vec3(pose.world[0])), up = glm::normalize(vec3(pose.world[1]));
  const vec3 forward = glm::normalize(vec3(pose.world[2]));
  const vec3 rel = point - pose.position;
  if (camera.orthographic) {
    // The size is half the view's height: at size 10 and aspect 1, a point 5 to the right lands at
    // x = 0.75. Depth is not tested in this mode.
    const float h = std::max(camera.orthographicSize, 0.001f);
    at = vec2(glm::dot(rel, right) / (h * aspect), glm::dot(rel, up) / h) * 0.5f + 0.5f;
    return true;
  }
  const float z = glm::dot(rel, forward);
  if (z < std::max(camera.nearPlane, 0.001f)) return false;
  // As the renderer widens a screen narrower than 16:9, so that it sees the sides of 16:9.
  float fov = glm::radians(std::clamp(camera.fieldOfView, 1.0f, 179.0f));
  constexpr float kWide = 16.0f / 9.0f;
  // Keeps the horizontal view of 16:9 by raising the vertical angle: at 4:3, 60 degrees becomes
  // about 75. The cap of 150 keeps the tangent finite on very narrow screens.
  if (aspect < kWide) fov = std::min(2 * std::atan(std::tan(fov / 2) * kWide / aspect), glm::radians(150.0f));
  const float t = std::tan(fov / 2);
  at = vec2(glm::dot(rel, right) / (z * t * aspect), glm::dot(rel, up) / (z * t)) * 0.5f + 0.5f;
  return true;
}

void FightHud::rescan() {
  // Only an object with a component added since the last look can need a new or changed entry;
  // the list stays in the objects' slot order, as a walk of every object gives.
  bool added = false;
  scene().forEachComponentFrom(scanned_, [&](iron::Component& c) {
    GameObject& o = *c.gameObject;
    // One matching component is enough to look at its object; the kind is then decided from the
    // whole object, melee before shooter, and hunter when it has neither.
    if (o.destroyed() || !(dynamic_cast<MeleeEnemy*>(&c) || dynamic_cast<EnmyLife*>(&c) || dynamic_cast<EnemyControl*>(&c)))
      return;
    Kind k;
    float health = 0;
    auto* m = o.get<MeleeEnemy>();
    auto* l = m ? nullptr : o.get<EnmyLife>();
    if (m) {
      k = Melee;
      health = m->healthh;
    } else if (l) {
      k = Shooter;
      health = l->healthh;
    } else {
      k = Hunter;
    }
    auto old = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.object == o.id(); });
    // A known enemy keeps its first full health, so a later look does not shorten its bar's scale.
    // The minimum of 1 keeps the divisor positive.
    const float full = old != seen_.end() ? old->full : std::max(health, 1.0f);
    const Seen entry{o.id(), k, full, m, l, dynamic_cast<EnemyPuch*>(m) != nullptr};
    if (old != seen_.end()) {
      *old = entry;
    } else {
      seen_.push_back(entry);
      added = true;
    }
  });
  scanned_ = scene().nextOrder();
  std::erase_if(seen_, [&](const Seen& s) {
    GameObject* o = scene().resolve(s.object);
    return !o || o->destroyed();
  });
  if (added)
    std::stable_sort(seen_.begin(), seen_.end(), [](const Seen& a, const Seen& b) { return a.object.index < b.object.index; });
  components_ = scene().componentCount();
}

// Picks the running camera of greatest depth that draws to the screen rather than to a texture. On
// equal depth the earlier entry stays; null means no view, and then no bars or count are shown.
const iron::Camera* FightHud::screenCamera() const {
  const iron::Camera* best = nullptr;
  for (const auto& r : views.items)
    if (GameObject* o = r.peek())
      if (auto* c = o->get<iron::Camera>(); c && c->running() && c->targetTexture.empty() && (!best || c->depth > best->depth))
        best = c;
  return best;
}

void FightHud::lateUpdate() {
  // Components go only with their objects, which are looked up first: only new ones are
  // looked for, when the scene has more components than in the last frame.
  if (scene().componentCount() > components_) rescan();
  // Stored when the count falls too: after a drop from 100 to 90, a later rise to 95 still
  // triggers a look.
  components_ = scene().componentCount();
  const float w = static_cast<float>(engine().input.screenWidth), h = static_cast<float>(engine().input.screenHeight);
  const iron::Camera* cam = screenCamera();
  placeBars(cam, h > 0 ? w / h : 1.0f);
  placeMarks();
  showCount(cam);
}

void FightHud::placeBars(const iron::Camera* cam, float aspect) {
  shown_.clear();
  const float screenH = static_cast<float>(engine().input.screenHeight);
  const iron::Canvas* canvas = nullptr;
  for (GameObject* o = gameObject; o && !canvas; o = o->parent()) canvas = o->get<iron::Canvas>();
  const float scale = canvas ? canvas->scale : 1.0f;
  // The highest place for a bar, as a fraction of the screen: a band of 150 at scale 1.5 on 1080
  // pixels gives 1 - 225/1080, about 0.79.
  const float top = screenH > 0 ? 1.0f - topBand * scale / screenH : 1.0f;
  for (const Seen& s : seen_) {
    GameObject* o = scene().resolve(s.object);
    // Hunters have no health value here, so they get no bar, though they still get a dot on the
    // map.
    if (!cam || !o || !o->activeInHierarchy() || s.kind == Hunter) continue;
    float health;
    vec3 point;
    if (s.kind == Melee) {
      health = s.melee->healthh;
      point = healthPoint(s.melee->Enmyhelth.object(), *o);
    } else {
      health = s.life->healthh;
      point = healthPoint(s.life->Enmyhelth.object(), *o);
    }
    if (health <= 0) continue;  // dying: the bar goes with the fight
    point.y += barRaise;
    const float distance = glm::length(point - iron::viewPose(*cam).position);
    vec2 at;
    if (distance > barReach || !onScreen(*cam, point, aspect, at)) continue;
    // A point above the screen is not dropped as the other sides are; the next step pulls it down
    // to the top limit.
    if (at.x < 0 || at.x > 1 || at.y < 0) continue;
    at.y = std::min(at.y, top);
    shown_.push_back({health, s.full, distance, at});
  }
  std::sort(shown_.begin(), shown_.end(), [](const Shown& a, const Shown& b) { return a.distance < b.distance; });
  // Nearest first, each bar where it covers no other bar and nothing else of the screen (the
  // buttons, the map, the clock): one that would is left out.
  placed_.clear();
  // Shared by all slots and only moving forward, so an enemy passed over as covered is not tried
  // again for a later slot this frame.
  size_t next = 0;
  for (size_t i = 0; i < bars.size(); ++i) {
    GameObject* slot = bars.items[i].peek();
    if (!slot) continue;
    const auto* rect = slot->get<iron::UIRect>();
    while (next < shown_.size() && rect && covers(*rect, shown_[next].at, scale)) ++next;
    const bool on = next < shown_.size();
    setShown(slot, on);
    if (!on) continue;
    const Shown& b = shown_[next++];
    slot->transform.setLocalPosition(vec3(b.at, 0));
    // With a full health of 100, 25 left fills 0.25. Health above the first value, say 120,
    // divides by itself and fills 1.
    if (GameObject* fill = slot->child("Fill"))
      if (auto* img = fill->get<iron::Image>()) img->setFill(b.health / std::max(b.full, b.health));
    if (GameObject* number = slot->child("Number"))
      if (auto* t = number->get<iron::Text>()) t->text = iron::formatWhole(b.health);
  }
}

// Not a pure test: a false result also records the place in placed_, so call it once per candidate
// and use the place when it is free.
bool FightHud::covers(const iron::UIRect& bar, vec2 at, float scale) {
  const float w = static_cast<float>(engine().input.screenWidth), h = static_cast<float>(engine().input.screenHeight);
  // With a margin: what is measured is the last frame's layout, and the enemy and the stick move.
  const vec2 centre(at.x * w, at.y * h), half = bar.size * scale * 0.5f + vec2(8, 8);
  // In pixels: a bar of 160 by 20 at scale 1.5 reaches 128 to each side and 23 up and down, margin
  // included.
  const iron::Rect mine{centre - half, centre + half};
  auto meets = [&](const iron::Rect& r) {
    return mine.min.x < r.max.x && r.min.x < mine.max.x && mine.min.y < r.max.y && r.min.y < mine.max.y;
  };
  for (const iron::Rect& r : placed_)
    if (meets(r)) return true;
  // Elements under the bar's own parent are skipped, or the bar would collide with its own last
  // layout. Bars placed this frame are covered by the check above.
  const GameObject* own = bar.gameObject->parent();
  for (const iron::UIRect* r : engine().ui().drawList()) {
    const vec2 size = r->rect.size();
    // On 1920 by 1080 the limit is 518400 square pixels; an element of exactly 960 by 540 still
    // counts as an obstacle.
    if (size.x * size.y > w * h * 0.25f) continue;  // a backdrop or a full-screen layer
    bool ours = false;
    for (const GameObject* o = r->gameObject; o && !ours; o = o->parent()) ours = o == own;
    if (!ours && r->gameObject->activeInHierarchy() && meets(r->rect)) return true;
  }
  placed_.push_back(mine);
  return false;
}

void FightHud::placeMarks() {
  const iron::Camera* map = mapCamera.peek();
  const iron::UIRect* view = mapView.peek();
  const float w = static_cast<float>(engine().input.screenWidth), h = static_cast<float>(engine().input.screenHeight);
  // When the map is not ready, the loop below stops at once and the closing loop hides every dot.
  const bool mapShown = map && view && view->running() && view->laidOut && w > 0 && h > 0;
  size_t n = 0;
  for (const Seen& s : seen_) {
    if (!mapShown || n >= marks.size()) break;
    GameObject* o = scene().resolve(s.object);
    if (!o || !o->activeInHierarchy()) continue;
    if (s.kind == Melee && s.melee->healthh <= 0) continue;
    if (s.kind == Shooter && s.life->healthh <= 0) continue;
    vec2 at;
    // Projected as a square, whatever the screen's shape; the view's own size stretches the result
    // afterwards.
    if (!onScreen(*map, o->transform.position(), 1.0f, at)) continue;
    // Inside the round view only.
    const vec2 off = at * 2.0f - 1.0f;
    // `off` runs from -1 to 1 across the view: x = 0.75 gives 0.5, which is 50 pixels right of
    // centre in a view 200 wide. The limit keeps dots a little inside the rim.
    if (glm::length(off) > 0.92f) continue;
    GameObject* dot = marks.items[n++].peek();
    if (!dot) continue;
    const vec2 px = view->rect.center() + off * view->rect.size() * 0.5f;
    dot->transform.setLocalPosition(vec3(px.x / w, px.y / h, 0));
    setShown(dot, true);
  }
  // Carries on from the first unused slot, so dots left from an earlier frame disappear.
  for (; n < marks.size(); ++n) setShown(marks.items[n].peek(), false);
}

void FightHud::showCount(const iron::Camera* cam) {
  GameObject* strip = left.peek();
  if (!strip) return;
  // Level k (scene k + 1) is won at k kills.
  const int level = engine().sceneIndex() - 1;
  bool near = false;
  if (cam && level >= 1 && level <= 10) {
    const vec3 eye = iron::viewPose(*cam).position;
    for (const Seen& s : seen_) {
      GameObject* o = scene().resolve(s.object);
      // Only active enemies that count as kills bring up the strip; shooters and hunters do not,
      // however close.
      if (s.kind != Melee || !o || !o->activeInHierarchy() || !s.puch) continue;
      if (glm::length(o->transform.position() - eye) <= countReach) near = true;
    }
  }
  setShown(strip, near);
  if (!near) return;
  // In level 3 with one kill, 2 remain; kills beyond the goal show 0, not a negative number.
  const int remaining = std::max(0, level - EnemyPuch::Counter);
  if (iron::Text* t = leftText.peek())
    t->text = std::to_string(remaining) + (remaining == 1 ? " robot left" : " robots left");
}

}  // namespace game
