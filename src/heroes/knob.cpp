/*
 * Turns a pointer position into a clamped knob offset, and a turn and distance into motion of the
 * hero. Nothing is remembered here: the held flag and the touch index belong to the caller, which
 * first settles whether the knob is held, then places it, then steers.
 */
#include "heroes/knob.h"

#include "iron/engine.h"
#include "iron/physics.h"
#include "iron/render.h"
#include "iron/object.h"
#include "iron/ui.h"

namespace game::knob {

using iron::vec2;
using iron::vec3;

Placement place(vec2 pointer, vec3 rest, float maxJoyDelta) {
  vec3 offset(pointer.x - rest.x, pointer.y - rest.y, 0);
  const float len = glm::length(offset);
  // Scales the whole offset, so its direction survives: with a travel of 0.05, (0.06, 0.08) has
  // length 0.1 and becomes (0.03, 0.04). The zero test keeps a negative travel from dividing by
  // zero.
  if (len > maxJoyDelta && len > 0) offset *= maxJoyDelta / len;
  Placement p;
  p.knob = rest + offset;  // keeps the rest position's third coordinate
  p.joyDelta = vec3(-(p.knob.y - rest.y), 0, p.knob.x - rest.x);
  p.distance = glm::distance(p.knob, rest);
  return p;
}

vec2 normalized(iron::Engine& e, vec2 px) {
  return {px.x / static_cast<float>(e.input.screenWidth), px.y / static_cast<float>(e.input.screenHeight)};
}

iron::UIRect* element(const iron::Component& self) { return self.gameObject->get<iron::UIRect>(); }

bool hits(const iron::Component& self, vec2 px) {
  const iron::UIRect* r = element(self);
  return r && r->laidOut && r->rect.contains(px);
}

bool grabByPlace(const iron::Component& self, const std::vector<iron::Touch>& touches, bool& held, int& touchToWatch) {
  if (!touches.empty() && !held) {
    for (size_t i = 0; i < touches.size(); ++i)
      if (hits(self, touches[i].position)) {
        held = true;
        touchToWatch = static_cast<int>(i);
        break;
      }
    return false;
  }
  return touches.empty() && held;
}

void showHeld(const iron::ObjRef& particle, const iron::ObjRef& flycamera, bool held) {
  particle.setActive(held);
  if (auto* cam = flycamera.comp<iron::Camera>()) cam->tiltShift = held;
}

void steer(iron::Transform& hero, iron::CharacterMover* mover, float turnDegrees, float distance) {
  // The turn is applied before the rotation is read below, so the move follows the new heading.
  hero.rotateLocal(hero.up() * turnDegrees);
  if (mover) mover->move(hero.rotation() * (iron::kForward * distance));
}

}  // namespace game::knob
