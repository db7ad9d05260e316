#include "iron/hud_pointer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "iron/camera_view.h"
#include "iron/content.h"
#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace iron {

namespace {
// The arrow's glyph for each way (Placement::side): down at the target, then right, up, left and
// down toward the screen's edge.
const char* const kArrows[] = {"\u25BC", "\u25B6", "\u25B2", "\u25C0", "\u25BC"};
constexpr float kWide = 16.0f / 9.0f;  // a narrower screen sees more above and below, as drawn
}  // namespace

void HudPointer::describe(Fields<HudPointer>& f) {
  f.list("targets", &HudPointer::targets)
      .text("targetLayer", &HudPointer::targetLayer)
      .num("range", &HudPointer::range)
      .list("from", &HudPointer::from)
      .list("views", &HudPointer::views)
      .ref("marker", &HudPointer::marker)
      .ref("arrow", &HudPointer::arrow)
      .ref("label", &HudPointer::label)
      .num("lift", &HudPointer::lift)
      .num("edge", &HudPointer::edge)
      .flag("offScreenOnly", &HudPointer::offScreenOnly)
      .list("mayCover", &HudPointer::mayCover);
}

void HudPointer::loaded() {
  mask_ = 0;
  if (targetLayer.empty()) return;
  const int l = engine().catalogue().layer(targetLayer);
  if (l >= 0 && l < 32) mask_ = 1u << l;
  else engine().contentFault(scene().file() + ": " + gameObject->path() + ": HudPointer.targetLayer names no layer \"" +
                                 targetLayer + "\"",
                             "HudPointer|layer|" + targetLayer);
}

HudPointer::Placement HudPointer::place(vec3 point, vec3 eye, quat look, float fovDegrees, float aspect, vec2 half) {
  const vec3 d = point - eye;
  const float x = glm::dot(d, look * kRight), y = glm::dot(d, look * kUp), z = glm::dot(d, look * kForward);
  float fov = std::clamp(fovDegrees, 1.0f, 179.0f) * kDeg2Rad;
  aspect = std::max(aspect, 1e-3f);
  if (aspect < kWide) fov = std::min(2 * std::atan(std::tan(fov / 2) * kWide / aspect), 150 * kDeg2Rad);
  const float th = std::tan(fov / 2);
  // Directions in normalized device units (-1..1 across the screen), divided by depth only in front.
  const float dx = x / (th * aspect), dy = y / th;
  const vec2 lim{std::max(0.0f, 1 - 2 * half.x), std::max(0.0f, 1 - 2 * half.y)};
  Placement p;
  if (z > 1e-3f && std::abs(dx / z) <= lim.x && std::abs(dy / z) <= lim.y) {
    p.at = {0.5f + 0.5f * dx / z, 0.5f + 0.5f * dy / z};
    p.onScreen = true;
    return p;
  }
  // Off screen or behind: along the target's direction from the middle to the edge. Straight
  // behind (no way across the screen) counts as below.
  vec2 way{dx, dy};
  if (std::abs(way.x) < 1e-6f && std::abs(way.y) < 1e-6f) way = {0, -1};
  const float sx = std::abs(way.x) > 1e-6f ? lim.x / std::abs(way.x) : 1e9f;
  const float sy = std::abs(way.y) > 1e-6f ? lim.y / std::abs(way.y) : 1e9f;
  const vec2 n = way * std::min(sx, sy);
  p.at = {0.5f + 0.5f * n.x, 0.5f + 0.5f * n.y};
  if (sx <= sy) p.side = way.x > 0 ? 1 : 3;
  else p.side = way.y > 0 ? 2 : 4;
  return p;
}

vec2 HudPointer::clearOf(vec2 at, vec2 half) {
  const InputState& in = engine().input;
  const vec2 screen(static_cast<float>(std::max(in.screenWidth, 1)), static_cast<float>(std::max(in.screenHeight, 1)));
  auto under = [](const GameObject* o, const GameObject* root) {
    for (; root && o; o = o->parent())
      if (o == root) return true;
    return false;
  };
  // What to keep clear of: every element drawn but the marker's own, what it may cover and the
  // backdrops.
  blockers_.clear();
  for (const UIRect* r : engine().ui().drawList()) {
    const GameObject* o = r->gameObject;
    const vec2 size = r->rect.size();
    if (!o->activeInHierarchy() || !r->enabled() || size.x * size.y > screen.x * screen.y * 0.25f) continue;
    bool skip = under(o, marker.peek());
    for (const ObjRef& m : mayCover.items) skip = skip || under(o, m.peek());
    if (!skip) blockers_.push_back(r->rect);
  }
  auto free = [&](vec2 n) {
    const vec2 c = n * screen;
    for (const Rect& r : blockers_)
      if (c.x + half.x > r.min.x && r.max.x > c.x - half.x && c.y + half.y > r.min.y && r.max.y > c.y - half.y)
        return false;
    return true;
  };
  if (free(at)) return at;
  // The nearest clear place on a grid over the screen (the marker whole on it).
  constexpr int kAcross = 32, kUp = 18;
  const vec2 lo = half / screen, hi = vec2(1) - lo;
  vec2 best = at;
  float bestD = -1;
  for (int i = 0; i <= kAcross; ++i)
    for (int j = 0; j <= kUp; ++j) {
      const vec2 n = lo + (hi - lo) * vec2(static_cast<float>(i) / kAcross, static_cast<float>(j) / kUp);
      const vec2 d = (n - at) * screen;
      const float dd = glm::dot(d, d);
      if ((bestD < 0 || dd < bestD) && free(n)) {
        best = n;
        bestD = dd;
      }
    }
  return best;
}

GameObject* HudPointer::pointedAt() const { return scene().resolve(pointed_); }

GameObject* HudPointer::origin() const {
  for (const ObjRef& r : from.items)
    if (GameObject* o = r.peek(); o && o->activeInHierarchy()) return o;
  return nullptr;
}

GameObject* HudPointer::nearest(vec3 at) {
  GameObject* best = nullptr;
  float bestD = 0;
  auto consider = [&](GameObject* o) {
    if (!o || !o->activeInHierarchy() || o->destroyed()) return;
    vec3 d = o->transform.position() - at;
    d.y = 0;
    const float dd = glm::dot(d, d);
    if (!best || dd < bestD) {
      best = o;
      bestD = dd;
    }
  };
  for (const ObjRef& r : targets.items) consider(r.peek());
  if (mask_)
    if (PhysicsSystem* ph = physics(engine()))
      for (Collider* c : ph->overlapSphere(at, range, mask_)) {
        // The target is the topmost object of its layer above the collider.
        GameObject* o = c->gameObject;
        while (o->parent() && o->parent()->layer == o->layer) o = o->parent();
        consider(o);
      }
  return best;
}

const Camera* HudPointer::camera() const {
  const Camera* best = nullptr;
  for (const ObjRef& r : views.items) {
    GameObject* o = r.peek();
    const Camera* c = o ? o->get<Camera>() : nullptr;
    if (!c || !c->running() || !c->targetTexture.empty() || c->orthographic) continue;
    if (!best || c->depth >= best->depth) best = c;
  }
  return best;
}

void HudPointer::show(bool on) {
  if (GameObject* m = marker.peek(); m && m->activeSelf() != on) m->setActive(on);
}

void HudPointer::lateUpdate() {
  GameObject* o = origin();
  GameObject* target = o ? nearest(o->transform.position()) : nullptr;
  const Camera* cam = camera();
  GameObject* m = marker.get();
  UIRect* rect = m ? m->get<UIRect>() : nullptr;
  pointed_ = target ? target->id() : ObjectId{};
  if (!target || !cam || !rect) {
    show(false);
    return;
  }
  const InputState& in = engine().input;
  const float w = static_cast<float>(std::max(in.screenWidth, 1)), h = static_cast<float>(std::max(in.screenHeight, 1));
  // Half the marker as last laid out (its authored size before the first layout), plus the edge
  // (a share of the screen's height) and the wider of each axis' safe-area insets.
  const vec2 size = rect->laidOut ? rect->rect.size() : rect->size;
  const UiSystem::Insets& safe = engine().ui().safeInset;
  const vec2 half = size * 0.5f / vec2(w, h) + vec2(edge * h / w, edge) +
                    vec2(std::max(safe.left, safe.right) / w, std::max(safe.top, safe.bottom) / h);
  const ViewPose pose = viewPose(*cam);
  const Placement p = place(target->transform.position() + vec3(0, lift, 0), pose.position, pose.rotation,
                            cam->fieldOfView, w / h, half);
  if (offScreenOnly && p.onScreen) {
    show(false);
    return;
  }
  show(true);
  // Clear of the rest of the screen by the marker's own size, without the edge's margin.
  const vec2 at = clearOf(p.at, size * 0.5f);
  m->transform.setLocalPosition({at.x, at.y, 0});
  if (p.side != shownSide_)
    if (Text* t = arrow.peek() ? arrow.peek()->get<Text>() : nullptr) {
      t->text = kArrows[p.side];
      shownSide_ = p.side;
    }
  vec3 d = target->transform.position() - o->transform.position();
  d.y = 0;
  const int metres = static_cast<int>(std::lround(glm::length(d)));
  if (metres != shownMetres_)
    if (Text* t = label.peek() ? label.peek()->get<Text>() : nullptr) {
      t->text = std::to_string(metres) + " m";
      shownMetres_ = metres;
    }
}

}  // namespace iron
