// What the render world draws over the views: the debug lines and the screen elements.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "iron/physics.h"
#include "iron/ui.h"
#include "platform/render_world.h"

namespace iron {

namespace {

void addLine(std::vector<LineVertex>& out, vec3 a, vec3 b, vec4 c) {
  out.push_back({{a.x, a.y, a.z}, {c.r, c.g, c.b, c.a}});
  out.push_back({{b.x, b.y, b.z}, {c.r, c.g, c.b, c.a}});
}

void triggerLines(std::vector<LineVertex>& out, const Collider& col, const mat4& world) {
  const vec4 color{0.35f, 1.0f, 0.45f, 1};
  if (auto* box = dynamic_cast<const BoxCollider*>(&col)) {
    const mat4 m = glm::scale(glm::translate(world, box->center), box->size);
    vec3 p[8];
    for (int i = 0; i < 8; ++i)
      p[i] = vec3(m * vec4((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 1));
    for (int i = 0; i < 8; ++i)
      for (int bit = 1; bit < 8; bit <<= 1)
        if (!(i & bit)) addLine(out, p[i], p[i | bit], color);
  } else if (auto* sph = dynamic_cast<const SphereCollider*>(&col)) {
    const vec3 c = vec3(world * vec4(sph->center, 1));
    const float s = std::max({glm::length(vec3(world[0])), glm::length(vec3(world[1])), glm::length(vec3(world[2]))});
    const float r = sph->radius * s;
    constexpr int kSeg = 32;
    for (int axis = 0; axis < 3; ++axis)
      for (int i = 0; i < kSeg; ++i) {
        auto at = [&](int k) {
          const float a = 2 * kPi * static_cast<float>(k) / kSeg;
          const float x = std::sin(a) * r, y = std::cos(a) * r;
          return axis == 0 ? c + vec3(0, x, y) : axis == 1 ? c + vec3(x, 0, y) : c + vec3(x, y, 0);
        };
        addLine(out, at(i), at(i + 1), color);
      }
  }
}

float canvasScale(GameObject* o) {
  float scale = 1;
  for (GameObject* p = o; p; p = p->parent())
    if (Canvas* c = p->get<Canvas>()) scale = c->scale;
  return scale;
}

// A control drawn as held: its own image, or one of its parts' (a joystick's ring and stick).
bool heldLook(const GameObject& o) {
  const PointerTarget* t = o.get<PointerTarget>();
  if (!t && o.parent()) t = o.parent()->get<PointerTarget>();
  return t && t->pressed();
}

vec4 imageColor(const Image& img, const GameObject& o) {
  const vec4 color = img.color;
  // Held: brighter and nearly opaque.
  if (heldLook(o)) return vec4(glm::mix(vec3(color), vec3(1), 0.3f), std::max(color.a, 0.92f));
  // Not interactable: dimmed, as a locked tile.
  if (auto* b = o.get<Button>(); b && !b->interactable)
    return vec4(glm::mix(vec3(color), vec3(0.45f), 0.35f), color.a * 0.75f);
  return color;
}

}  // namespace

// Debug lines: what the behaviours added this frame, and every running trigger volume (a walk
// of the scene, made only while gizmos are on).
void RenderWorld::gatherGizmos(Engine& engine) {
  for (const auto& l : Gizmos::get().lines) addLine(list_.lines, l.a, l.b, l.color);
  struct Item {
    GameObject* o;
    mat4 parent;
  };
  std::vector<Item> stack;
  const auto& roots = engine.scene().roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, mat4(1)});
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    GameObject* o = item.o;
    if (o->destroyed() || !o->activeInHierarchy()) continue;
    const mat4 world = item.parent * o->transform.localMatrix();
    for (const auto& c : o->components())
      if (auto* col = dynamic_cast<Collider*>(c.get()); col && col->enabled() && col->isTrigger)
        triggerLines(list_.lines, *col, world);
    const auto& kids = o->children();
    for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back({*k, world});
  }
}

namespace {

// What one screen element draws at `rect`, its colours' alpha times `alpha`.
void addElement(std::vector<UiDraw>& out, GameObject& o, const Rect& rect, float alpha) {
  const vec2 size = rect.size();
  if (size.x <= 0 || size.y <= 0) return;
  const float scale = canvasScale(&o);
  const float shortSide = std::min(size.x, size.y);
  // Square round things are circles, small ones pills; large ones are cards with rounded
  // corners.
  const bool square = std::max(size.x, size.y) <= shortSide * 1.05f;
  const float roundRadius = square || shortSide <= 160 * scale ? shortSide * 0.5f : 24 * scale;
  for (const auto& cp : o.components()) {
    if (!cp->enabled()) continue;
    UiDraw d;
    d.rect = rect;
    if (auto* img = dynamic_cast<Image*>(cp.get())) {
      if (img->filled && img->fill() <= 0) continue;
      d.color = imageColor(*img, o);
      if (img->filled) d.fillEdge = rect.min.x + size.x * img->fill();
      if (img->shape == "round") {
        d.radius = roundRadius;
      } else if (img->shape == "ring") {
        d.kind = UiDraw::Ring;
        d.radius = roundRadius;
        d.ring = std::max(2.0f, shortSide * 0.08f);
      }
    } else if (auto* tv = dynamic_cast<TextureView*>(cp.get())) {
      d.kind = UiDraw::Texture;
      d.texture = &tv->texture;
      d.color = tv->tint;
      if (tv->round) {
        // A circle from the middle of the element.
        const vec2 c = rect.center();
        d.rect = {c - vec2(shortSide * 0.5f), c + vec2(shortSide * 0.5f)};
        d.radius = shortSide * 0.5f;
      }
    } else if (auto* tx = dynamic_cast<Text*>(cp.get())) {
      if (tx->text.empty()) continue;
      d.kind = UiDraw::Label;
      d.text = tx;
      d.color = tx->color;
      d.fontPixels = tx->fontSize * scale;
    } else {
      continue;
    }
    d.color.a *= alpha;
    out.push_back(d);
  }
}

}  // namespace

// The screen elements in the layout's drawing order, over what is left of the panels that just
// closed.
void RenderWorld::gatherUi(Engine& engine) {
  for (const UiSystem::Leaving& l : engine.ui().leaving())
    if (GameObject* o = engine.scene().resolve(l.object); o && !o->destroyed()) addElement(list_.ui, *o, l.rect, l.alpha);
  for (UIRect* r : engine.ui().drawList()) {
    GameObject* o = r->gameObject;
    if (!o->activeInHierarchy() || o->destroyed() || !r->enabled()) continue;
    addElement(list_.ui, *o, r->rect, 1);
  }
}

}  // namespace iron
