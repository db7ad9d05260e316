/*
 * Three components that keep the menu's backdrop and panels moving. MenuStage and ActiveWith poll
 * which objects are active in lateUpdate(), so they see panel switches made earlier in the same
 * frame. PanelEase and the camera glide count unscaled time, which a changed time scale does not
 * slow.
 */
#include "shell/menu_stage.h"

#include <algorithm>
#include <cmath>

#include "iron/engine.h"
#include "iron/object.h"
#include "iron/ui.h"

namespace game {

void MenuStage::describe(iron::Fields<MenuStage>& f) {
  f.ref("camera", &MenuStage::camera).list("shots", &MenuStage::shots).list("panels", &MenuStage::panels).num("glide", &MenuStage::glide);
}

void MenuStage::lateUpdate() {
  iron::Transform* cam = camera.tf();
  if (!cam || shots.size() == 0) return;
  size_t pick = 0;
  // Stops at the shorter list, so a panel without a shot of its own is ignored.
  for (size_t i = 0; i < panels.size() && i < shots.size(); ++i)
    if (iron::GameObject* p = panels.items[i].peek(); p && p->activeInHierarchy()) {
      pick = i;
      break;
    }
  iron::Transform* shot = shots.items[pick].tf();
  if (!shot) return;
  // Frame-rate independent: the same share of the way is closed per second at any frame time.
  const float dt = engine().time.unscaledDeltaTime;
  // With glide 3 and a frame of 1/60 s, k is about 0.049; after a full second about 95% of the way
  // is closed.
  const float k = placed_ ? 1.0f - std::exp(-std::max(glide, 0.0f) * dt) : 1.0f;
  placed_ = true;
  cam->setPosition(glm::mix(cam->position(), shot->position(), k));
  cam->setRotation(iron::slerp(cam->rotation(), shot->rotation(), k));
}

void ActiveWith::describe(iron::Fields<ActiveWith>& f) { f.list("objects", &ActiveWith::objects); }

void ActiveWith::lateUpdate() {
  bool on = false;
  for (const iron::ObjRef& o : objects.items)
    if (iron::GameObject* g = o.peek(); g && g->activeInHierarchy()) on = true;
  for (iron::GameObject* c : gameObject->children())
    if (c->activeSelf() != on) c->setActive(on);
}

void PanelEase::describe(iron::Fields<PanelEase>& f) {
  f.vec("from", &PanelEase::from).num("seconds", &PanelEase::seconds).num("outSeconds", &PanelEase::outSeconds);
}

void PanelEase::onEnabled() {
  t_ = 0;
  update();
}

void PanelEase::onDisabled() { engine().ui().leave(*gameObject, from, outSeconds); }

void PanelEase::update() {
  iron::UIRect* r = gameObject->get<iron::UIRect>();
  if (!r) return;
  // The rest place is read once. Read again in the middle of an ease, it would take a shifted
  // offset for the rest and the panel would drift.
  if (!haveRest_) {
    rest_ = r->offset;
    haveRest_ = true;
  }
  if (t_ >= seconds) return;
  t_ += engine().time.unscaledDeltaTime;
  const float u = seconds > 0 ? std::clamp(t_ / seconds, 0.0f, 1.0f) : 1.0f;
  // Halfway through, left is 0.125, so a start of -60 is down to -7.5.
  const float left = (1 - u) * (1 - u) * (1 - u);  // ease-out cubic: what is still to go
  r->offset = rest_ + from * left;
}

}  // namespace game
