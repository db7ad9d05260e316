#include "level/hit_feedback.h"

#include <algorithm>

#include "enemies/enemy_life.h"
#include "enemies/melee_enemy.h"
#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/scratch.h"
#include "iron/ui.h"
#include "iron/view_fx.h"
#include "level/player_health.h"
#include "missions/robber_chase.h"

namespace game {

using iron::GameObject;
using iron::vec3;

namespace {

// The clip player of a hero: on its root or on a model just below it.
iron::ClipPlayer* clipsOf(GameObject* hero) {
  if (!hero) return nullptr;
  if (auto* c = hero->get<iron::ClipPlayer>()) return c;
  for (GameObject* k : hero->children())
    if (auto* c = k->get<iron::ClipPlayer>(); c && k->activeInHierarchy()) return c;
  return nullptr;
}

// Whether the hero plays this strike now (a hero without the clip does not).
bool plays(const iron::ClipPlayer* clips, const char* clip) {
  return clips && clips->hasClip(clip) && clips->isPlaying(clip);
}

vec3 flatDir(vec3 from, vec3 to, vec3 fallback) {
  vec3 d = to - from;
  d.y = 0;
  const float n = glm::length(d);
  return n > 1e-4f ? d / n : fallback;
}

// The hero in play: the robot or a panther, or else the car.
GameObject* heroInPlay(iron::Scene& s) {
  if (GameObject* p = s.findWithTag("Player")) return p;
  return s.findWithTag("car");
}

}  // namespace

void HitFeedback::describe(iron::Fields<HitFeedback>& f) {
  f.text("punchSound", &HitFeedback::punchSound)
      .text("kickSound", &HitFeedback::kickSound)
      .text("shellSound", &HitFeedback::shellSound)
      .text("hurtSound", &HitFeedback::hurtSound);
}

void HitFeedback::loaded() {
  if (iron::ViewEffects* fx = iron::viewEffects(engine()))
    for (const std::string* s : {&punchSound, &kickSound, &shellSound, &hurtSound}) fx->preloadSound(*s);
}

void HitFeedback::rescan() {
  // Only the components added since the last look can start a new entry; the list stays in the
  // objects' slot order (and the kinds' order within an object), as a walk of every object gives.
  bool added = false;
  scene().forEachComponentFrom(scanned_, [&](iron::Component& c) {
    GameObject& o = *c.gameObject;
    if (o.destroyed()) return;
    auto add = [&](Kind k, iron::Component* behaviour) {
      if (!behaviour) return;
      auto old = std::find_if(watched_.begin(), watched_.end(),
                              [&](const Watched& w) { return w.object == o.id() && w.kind == k; });
      if (old != watched_.end()) return;
      Watched w{o.id(), k, false, 0, behaviour};
      bool live;
      read(w, w.hit, w.value, live);
      watched_.push_back(w);
      added = true;
    };
    if (dynamic_cast<MeleeEnemy*>(&c)) add(Melee, o.get<MeleeEnemy>());
    else if (dynamic_cast<EnmyLife*>(&c)) add(Shooter, o.get<EnmyLife>());
    else if (dynamic_cast<PlayerHealth*>(&c)) add(HeroBar, o.get<PlayerHealth>());
    else if (dynamic_cast<ChaseCarLife*>(&c)) add(CarBar, o.get<ChaseCarLife>());
  });
  scanned_ = scene().nextOrder();
  // Entries of objects gone go (a walk of every object would not meet them).
  std::erase_if(watched_, [&](const Watched& w) {
    GameObject* o = scene().resolve(w.object);
    return !o || o->destroyed();
  });
  if (added)
    std::stable_sort(watched_.begin(), watched_.end(), [](const Watched& a, const Watched& b) {
      return a.object.index != b.object.index ? a.object.index < b.object.index : a.kind < b.kind;
    });
  seen_ = scene().componentCount();
}

bool HitFeedback::read(const Watched& w, bool& hit, float& value, bool& live) const {
  GameObject* o = scene().resolve(w.object);
  if (!o) return false;
  hit = false;
  auto bar = [&](iron::Image* img, iron::Component* c) {
    if (!c) return false;
    value = img ? img->fill() : 1.0f;
    live = c->running() && img;
    return true;
  };
  switch (w.kind) {
    case Melee: {
      auto* m = as<MeleeEnemy>(w);
      hit = m->healtyh;
      value = m->healthh;
      live = m->running();
      return true;
    }
    case Shooter: {
      auto* l = as<EnmyLife>(w);
      hit = l->healtyh;
      value = l->healthh;
      live = l->running();
      return true;
    }
    case HeroBar: {
      auto* p = as<PlayerHealth>(w);
      return bar(p->PlayrHealth.peek(), p);
    }
    case CarBar: {
      auto* c = as<ChaseCarLife>(w);
      return bar(c->CarLife.peek(), c);
    }
  }
  return false;
}

void HitFeedback::lateUpdate() {
  // Components go only with their objects, whose entries drop themselves: only new ones are
  // looked for, when the scene has more components than at the last look.
  if (scene().componentCount() > seen_) rescan();
  seen_ = scene().componentCount();
  iron::ViewEffects* fx = iron::viewEffects(engine());
  iron::Scratch<const void*> barList;  // a bar two heroes share drops once
  std::vector<const void*>& bars = *barList;
  std::erase_if(watched_, [&](Watched& w) {
    bool hit = false, live = false;
    float value = 0;
    if (!read(w, hit, value, live)) return true;
    GameObject* o = scene().resolve(w.object);
    if (live && fx) {
      if (w.kind == Melee || w.kind == Shooter) {
        if (hit && !w.hit) landed(w, *o);
        if (value <= 0 && w.value > 0) fx->kill();
      } else if (value < w.value) {
        auto* img = w.kind == HeroBar ? as<PlayerHealth>(w)->PlayrHealth.peek() : as<ChaseCarLife>(w)->CarLife.peek();
        if (std::find(bars.begin(), bars.end(), img) == bars.end()) {
          bars.push_back(img);
          landed(w, *o);
          if (w.kind == CarBar && value <= 0) fx->kill();
        }
      }
    }
    w.hit = hit;
    w.value = value;
    return false;
  });
}

GameObject* HitFeedback::nearestStriker(vec3 at) const {
  GameObject* best = nullptr;
  float bestD = 6 * 6;
  for (const Watched& w : watched_) {
    if (w.kind != Melee) continue;
    GameObject* o = scene().resolve(w.object);
    if (!o || !o->activeInHierarchy()) continue;
    const vec3 d = o->transform.position() - at;
    if (const float d2 = d.x * d.x + d.z * d.z; d2 < bestD) {
      bestD = d2;
      best = o;
    }
  }
  return best;
}

void HitFeedback::landed(const Watched& w, GameObject& o) {
  iron::ViewEffects::Hit h;
  GameObject* striker = nullptr;
  float height = 1.3f, reach = 0.7f;
  switch (w.kind) {
    case Melee: {
      auto* m = as<MeleeEnemy>(w);
      iron::ClipPlayer* model = m->Enemy.peek();
      h.model = model ? model->gameObject : &o;
      striker = m->Targetplayer.peek();
      // The hero's blow: a kick or a combo is a strong one.
      iron::ClipPlayer* clips = clipsOf(striker);
      const bool kick = plays(clips, "Kick") || plays(clips, "Combo1");
      h.strong = kick || plays(clips, "Combo");
      h.sound = kick ? kickSound : punchSound;
      break;
    }
    case Shooter: {
      GameObject* robot = as<EnmyLife>(w)->EnemyRobot.peek();
      h.model = robot ? robot : &o;
      striker = heroInPlay(scene());
      h.sound = shellSound;
      h.strong = true;
      break;
    }
    case CarBar:
      h.model = &o;
      striker = heroInPlay(scene());
      h.sound = shellSound;
      h.strong = true;
      height = 0.8f;
      reach = 1.2f;
      break;
    case HeroBar: {
      GameObject* model = as<PlayerHealth>(w)->robot.peek();
      h.model = model ? model : &o;
      striker = nearestStriker(h.model->transform.position());
      h.sound = hurtSound;
      h.hero = true;
      height = 1.2f;
      break;
    }
  }
  // The contact: between the two where the striker stands close (a fist or a foot), else on the
  // struck model's side toward the striker (a shell).
  const vec3 at = h.model->transform.position();
  const vec3 from = striker ? striker->transform.position() : at;
  const vec3 toStriker = flatDir(at, from, h.model->transform.forward());
  const float apart = glm::length(vec3(from.x - at.x, 0, from.z - at.z));
  h.contact = at + vec3(0, height, 0) + toStriker * (apart > 0.1f && apart < 3 ? apart / 2 : reach);
  h.push = -toStriker;
  iron::viewEffects(engine())->hit(h);
}

}  // namespace game
