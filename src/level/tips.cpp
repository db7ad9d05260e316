#include "level/tips.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "iron/engine.h"
#include "iron/kits.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/render.h"

namespace game {

using iron::GameObject;
using iron::Rect;
using iron::vec2;
using iron::vec3;

namespace {

// The arrow's glyph for each way: right, up, left, down.
const char* const kArrows[] = {"\u25B6", "\u25B2", "\u25C0", "\u25BC"};
constexpr float kRingGrowth = 1.22f;  // the ring's size against its control's: clear of its face
constexpr float kStickPush = 0.3f;   // of the stick's range: a push that walks
constexpr float kMargin = 6;         // pixels between the card and anything else

bool meets(const Rect& a, const Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

bool inside(const Rect& r, const Rect& area) {
  return r.min.x >= area.min.x && r.min.y >= area.min.y && r.max.x <= area.max.x && r.max.y <= area.max.y;
}

Rect grown(const Rect& r, float by) { return {r.min - vec2(by, by), r.max + vec2(by, by)}; }

// The square ring around a control, centred on it.
Rect ringAround(const Rect& control) {
  const float half = std::max(control.size().x, control.size().y) * kRingGrowth * 0.5f;
  return {control.center() - vec2(half, half), control.center() + vec2(half, half)};
}

void setShown(GameObject* o, bool on) {
  if (o && o->activeSelf() != on) o->setActive(on);
}

bool within(const GameObject* a, const GameObject* root) {
  for (; a; a = a->parent())
    if (a == root) return true;
  return false;
}

// A marker that follows what it marks (an enemy's bar, a pointer), or a piece of one.
bool following(const GameObject* o) {
  for (; o; o = o->parent())
    if (const auto* r = o->get<iron::UIRect>(); r && r->screenSpace) return true;
  return false;
}

}  // namespace

void Tip::describe(iron::Fields<Tip>& f) {
  f.text("key", &Tip::key)
      .list("controls", &Tip::controls)
      .text("title", &Tip::title)
      .text("line", &Tip::line)
      .text("when", &Tip::when)
      .list("near", &Tip::near)
      .num("reach", &Tip::reach)
      .text("after", &Tip::after)
      .num("delay", &Tip::delay)
      .num("seconds", &Tip::seconds)
      .num("width", &Tip::width);
}

void Tips::describe(iron::Fields<Tips>& f) {
  f.list("from", &Tips::from)
      .ref("card", &Tips::card)
      .ref("ring", &Tips::ring)
      .ref("arrow", &Tips::arrow)
      .ref<iron::Text>("title", &Tips::title)
      .ref<iron::Text>("line", &Tips::line)
      .ref<iron::Text>("arrowText", &Tips::arrowText);
}

void Tips::created() {
  tips_.clear();
  for (GameObject* c : gameObject->children())
    if (Tip* t = c->get<Tip>()) {
      t->state = seen(*t) ? Tip::State::Gone : Tip::State::Waiting;
      if (t->when != "start" && t->when != "near" && t->when != "far")
        engine().contentFault(scene().file() + ": " + c->path() + ": Tip.when \"" + t->when +
                                  "\" is none of start, near, far; it comes at the start",
                              "Tip.when." + c->path());
      tips_.push_back(t);
    }
  show(nullptr, nullptr);
}

Tip* Tips::showing() const {
  for (Tip* t : tips_)
    if (t->state == Tip::State::Shown) return t;
  return nullptr;
}

bool Tips::seen(const Tip& t) const { return engine().settings.tipsSeen.count(t.key) > 0; }

void Tips::finish(Tip& t) {
  t.state = Tip::State::Gone;
  if (t.key.empty() || seen(t)) return;
  engine().settings.tipsSeen.insert(t.key);
  engine().applySettings();
}

const iron::UIRect* Tips::controlShown(const Tip& t) const {
  const auto& drawn = engine().ui().drawList();
  for (const iron::ObjRef& ref : t.controls.items) {
    GameObject* o = ref.peek();
    const iron::UIRect* r = o && o->activeInHierarchy() ? o->get<iron::UIRect>() : nullptr;
    if (r && r->running() && r->laidOut && std::find(drawn.begin(), drawn.end(), r) != drawn.end()) return r;
  }
  return nullptr;
}

bool Tips::moment(const Tip& t) const {
  if (!t.after.empty())
    for (const Tip* other : tips_)
      if (other->key == t.after && other->state != Tip::State::Gone) return false;
  if (t.when != "near" && t.when != "far") return true;
  const GameObject* hero = nullptr;
  for (const iron::ObjRef& r : from.items)
    if (GameObject* o = r.peek(); o && o->activeInHierarchy() && !hero) hero = o;
  if (!hero) return false;
  const vec3 at = hero->transform.position();
  bool about = false;
  for (const iron::ObjRef& r : t.near.items) {
    const GameObject* o = r.peek();
    if (!o || !o->activeInHierarchy()) continue;
    about = true;
    const vec3 d = o->transform.position() - at;
    if (std::hypot(d.x, d.z) <= t.reach) return t.when == "near";
  }
  return t.when == "far" && about;
}

bool Tips::used(const Tip&, const iron::UIRect& control) const {
  if (const auto* stick = control.gameObject->get<iron::Joystick>())
    return stick->held() && glm::length(stick->displacement) >= stick->range * kStickPush;
  if (const auto* button = control.gameObject->get<iron::Button>()) return button->held > 0;
  const auto* target = control.gameObject->get<iron::PointerTarget>();
  return target && target->pressed();
}

void Tips::lateUpdate() {
  const float dt = engine().time.deltaTime;
  Tip* current = showing();
  // A tip waits for its moment while its control is on the screen; a player who uses the control
  // before the tip comes does not need it.
  Tip* next = nullptr;
  for (Tip* t : tips_) {
    if (t->state != Tip::State::Waiting) continue;
    const iron::UIRect* control = controlShown(*t);
    if (control && used(*t, *control)) {
      finish(*t);
      continue;
    }
    const bool now = control && moment(*t);
    t->waited = now ? t->waited + dt : 0;
    if (!now || t->waited < t->delay) continue;
    if (!next || (t->when == "near" && next->when != "near")) next = t;
  }
  const iron::UIRect* control = current ? controlShown(*current) : nullptr;
  // The control it pointed at, which its own press may have just hidden (FLY, ROBOT).
  const GameObject* was = current ? scene().resolve(pointedAt_) : nullptr;
  const iron::UIRect* wasRect = was ? was->get<iron::UIRect>() : nullptr;
  if (current && wasRect && used(*current, *wasRect)) {
    finish(*current);
    current = nullptr;
  } else if (current && !control) {  // its control went (another form, the kill camera): it comes back later
    current->state = Tip::State::Waiting;
    current = nullptr;
  } else if (current && (current->shown += dt) >= current->seconds) {
    finish(*current);
    current = nullptr;
  }
  // A tip for what is at hand (a robot in reach) takes the place of one that can wait.
  if (current && next && next->when == "near" && current->when != "near") {
    current->state = Tip::State::Waiting;
    current = nullptr;
  }
  if (!current && next) {
    current = next;
    current->state = Tip::State::Shown;
    current->shown = 0;
    control = controlShown(*current);
  }
  pointedAt_ = current && control ? control->gameObject->id() : iron::ObjectId{};
  show(current, current ? control : nullptr);
}

void Tips::collectTaken() {
  taken_.clear();
  const float w = static_cast<float>(engine().input.screenWidth), h = static_cast<float>(engine().input.screenHeight);
  for (const iron::UIRect* r : engine().ui().drawList()) {
    const vec2 size = r->rect.size();
    // Not the tips' own pieces, nor a backdrop, nor the markers that follow what they mark.
    if (within(r->gameObject, gameObject) || following(r->gameObject) || size.x * size.y > w * h * 0.25f) continue;
    if (size.x <= 0 || size.y <= 0 || !r->gameObject->activeInHierarchy()) continue;
    // A stick's knob travels beyond its rest: the whole of its way is taken.
    if (const auto* stick = r->gameObject->get<iron::Joystick>()) {
      const iron::Canvas* canvas = nullptr;
      for (GameObject* o = r->gameObject; o && !canvas; o = o->parent()) canvas = o->get<iron::Canvas>();
      const GameObject* knob = stick->stick.peek();
      const iron::UIRect* kr = knob ? knob->get<iron::UIRect>() : nullptr;
      const float scale = canvas ? canvas->scale : 1.0f;
      const float out = stick->range + (kr ? std::max(kr->size.x, kr->size.y) * 0.5f : 0) -
                        std::max(size.x, size.y) * 0.5f / scale;
      taken_.push_back(grown(r->rect, std::max(0.0f, out) * scale));
      continue;
    }
    taken_.push_back(r->rect);
  }
}

Rect Tips::middle(vec2 screen, bool narrow) {
  return narrow ? Rect{{screen.x * 0.4f, screen.y * 0.1f}, {screen.x * 0.6f, screen.y * 0.8f}}
                : Rect{{screen.x * 0.35f, screen.y * 0.12f}, {screen.x * 0.65f, screen.y * 0.88f}};
}

bool Tips::free(const Placement& p, const Rect& control, const Rect& middle, const std::vector<Rect>& taken) {
  const Rect ring = ringAround(control), card = grown(p.card, kMargin);
  if (meets(card, middle) || meets(p.arrow, middle) || meets(card, ring) || meets(p.arrow, ring)) return false;
  for (const Rect& r : taken)
    if (meets(card, r) || meets(p.arrow, r)) return false;
  return true;
}

bool Tips::place(const Rect& control, vec2 size, float arrowSize, vec2 screen, const Rect& safe,
                 const std::vector<Rect>& taken, Placement& out) {
  // Beside the middle where the hero fights; on a narrow screen, where there is no room beside
  // it, out of the hero's own part of it.
  for (bool narrow : {false, true})
    if (placeOutOf(middle(screen, narrow), control, size, arrowSize, screen, safe, taken, out)) return true;
  return false;
}

bool Tips::placeOutOf(const Rect& middle, const Rect& control, vec2 size, float arrowSize, vec2 screen, const Rect& safe,
                      const std::vector<Rect>& taken, Placement& out) {
  const vec2 target = control.center(), half = size * 0.5f;
  const float step = std::max(4.0f, screen.y / 40);
  // The arrow on the card's side toward the control, or on the other way toward it, which
  // points less well: it costs the card's width more.
  const vec2 away[] = {{half.x + arrowSize * 0.5f, 0}, {0, half.y + arrowSize * 0.5f},
                       {-half.x - arrowSize * 0.5f, 0}, {0, -half.y - arrowSize * 0.5f}};
  float best = std::numeric_limits<float>::infinity();
  for (float y = safe.min.y + kMargin + half.y; y <= safe.max.y - kMargin - half.y; y += step) {
    for (float x = safe.min.x + kMargin + half.x; x <= safe.max.x - kMargin - half.x; x += step) {
      const vec2 c{x, y}, d = target - c;
      const int across = d.x > 0 ? 0 : 2, upright = d.y > 0 ? 1 : 3;
      const bool wide = std::fabs(d.x) - half.x >= std::fabs(d.y) - half.y;
      for (int k = 0; k < 2; ++k) {
        Placement p;
        p.side = (k == 0) == wide ? across : upright;
        p.card = {c - half, c + half};
        const vec2 a = c + away[p.side];
        p.arrow = {a - vec2(arrowSize, arrowSize) * 0.5f, a + vec2(arrowSize, arrowSize) * 0.5f};
        const float cost = glm::length(target - a) + (k == 0 ? 0 : size.x);
        if (cost >= best || !inside(p.arrow, safe) || !free(p, control, middle, taken)) continue;
        best = cost;
        out = p;
      }
    }
  }
  return best < std::numeric_limits<float>::infinity();
}

bool Tips::coveredAbove(const iron::Canvas* mine, const Rect& area) const {
  for (const iron::UIRect* r : engine().ui().drawList()) {
    const iron::Canvas* canvas = nullptr;
    for (GameObject* o = r->gameObject; o && !canvas; o = o->parent()) canvas = o->get<iron::Canvas>();
    if (canvas && canvas != mine && canvas->sortOrder > mine->sortOrder && meets(r->rect, area)) return true;
  }
  return false;
}

void Tips::show(Tip* t, const iron::UIRect* control) {
  GameObject* c = card.peek();
  GameObject* r = ring.peek();
  GameObject* a = arrow.peek();
  auto* cardRect = c ? c->get<iron::UIRect>() : nullptr;
  const iron::Canvas* canvas = nullptr;
  for (GameObject* o = gameObject; o && !canvas; o = o->parent()) canvas = o->get<iron::Canvas>();
  const vec2 screen(static_cast<float>(engine().input.screenWidth), static_cast<float>(engine().input.screenHeight));
  if (!t || !control || !cardRect || !canvas || screen.x <= 0 || screen.y <= 0) {
    setShown(c, false);
    setShown(r, false);
    setShown(a, false);
    return;
  }
  if (iron::Text* tt = title.peek()) tt->text = t->title;
  if (iron::Text* lt = line.peek()) lt->text = t->line;
  cardRect->size.x = t->width;
  const float scale = canvas->scale;
  const vec2 size = cardRect->size * scale;
  const auto* arrowRect = a ? a->get<iron::UIRect>() : nullptr;
  const float arrowSize = arrowRect ? arrowRect->size.y * scale : 0;
  const Rect& at = control->rect;
  // Placed again when the control, the screen or the card changed, or when something came over
  // its place (the count of robots left, a stick's knob).
  // Where nothing was free, it is looked for again twice a second.
  collectTaken();
  retry_ += engine().time.unscaledDeltaTime;
  const bool moved = at.min != placedFor_.min || at.max != placedFor_.max || screen != placedScreen_ ||
                     std::fabs(placed_.card.size().x - size.x) > 0.5f || (!placedOk_ && retry_ >= 0.5f) ||
                     (placedOk_ && !free(placed_, at, middle(screen, placedNarrow_), taken_));
  if (moved) {
    placedOk_ = place(at, size, arrowSize, screen, canvas->rect, taken_, placed_);
    placedNarrow_ = placedOk_ && !free(placed_, at, middle(screen, false), taken_);
    if (!placedOk_) placed_.card = {vec2(0, 0), size};  // the width it was looked for at
    placedFor_ = at;
    placedScreen_ = screen;
    retry_ = 0;
  }
  // Nowhere free, or a panel over the HUD: no card. A panel over the ring hides it too.
  const bool covered = coveredAbove(canvas, placed_.card) || coveredAbove(canvas, placed_.arrow);
  setShown(c, placedOk_ && !covered);
  setShown(a, placedOk_ && !covered);
  if (placedOk_ && !covered) {
    c->transform.setLocalPosition(vec3(placed_.card.center() / screen, 0));
    if (a) a->transform.setLocalPosition(vec3(placed_.arrow.center() / screen, 0));
    if (iron::Text* g = arrowText.peek()) g->text = kArrows[placed_.side];
  }
  // The ring around the control (a stick's base where it floated to), pulsing gently; left out
  // where it would meet anything else.
  Rect face = at;
  if (const auto* stick = control->gameObject->get<iron::Joystick>())
    if (const GameObject* base = stick->ring.peek())
      if (const auto* br = base->get<iron::UIRect>(); br && br->laidOut) face = br->rect;
  const Rect around = ringAround(face);
  bool clear = !coveredAbove(canvas, around);
  for (const iron::UIRect* e : engine().ui().drawList()) {
    const vec2 sz = e->rect.size();
    if (!clear) break;
    if (within(e->gameObject, gameObject) || within(e->gameObject, control->gameObject) || following(e->gameObject) ||
        sz.x * sz.y > screen.x * screen.y * 0.25f || !e->gameObject->activeInHierarchy())
      continue;
    clear = !meets(e->rect, around);
  }
  setShown(r, clear);
  if (!r || !clear) return;
  r->transform.setLocalPosition(vec3(face.center() / screen, 0));
  if (auto* rr = r->get<iron::UIRect>()) rr->size = around.size() / scale;
  pulse_ = std::fmod(pulse_ + engine().time.unscaledDeltaTime, 1.2f);
  if (auto* img = r->get<iron::Image>()) img->color.a = 0.6f + 0.3f * std::cos(pulse_ / 1.2f * 6.2831853f);
}

void ControlsCard::describe(iron::Fields<ControlsCard>& f) {
  f.ref("panel", &ControlsCard::panel)
      .ref("pause", &ControlsCard::pause)
      .list("sections", &ControlsCard::sections)
      .list("forms", &ControlsCard::forms)
      .ref<iron::Text>("said", &ControlsCard::said)
      .text("saidText", &ControlsCard::saidText)
      .handler("Open", &ControlsCard::Open)
      .handler("Close", &ControlsCard::Close)
      .handler("TipsAgain", &ControlsCard::TipsAgain);
}

void ControlsCard::Open() {
  // The sections of the forms in play; the first if none is (a form between two others).
  bool any = false;
  for (const iron::ObjRef& s : sections.items) setShown(s.peek(), false);
  for (size_t i = 0; i < sections.size() && i < forms.size(); ++i)
    if (GameObject* f = forms.items[i].peek(); f && f->activeInHierarchy()) {
      setShown(sections.items[i].peek(), true);
      any = true;
    }
  if (!any && sections.size() > 0) setShown(sections.items[0].peek(), true);
  if (iron::Text* t = said.peek()) {
    if (asked_.empty()) asked_ = t->text;
    t->text = asked_;
  }
  pause.setActive(false);
  panel.setActive(true);
}

void ControlsCard::Close() {
  panel.setActive(false);
  pause.setActive(true);
}

void ControlsCard::TipsAgain() {
  engine().settings.tipsSeen.clear();
  engine().applySettings();
  if (iron::Text* t = said.peek()) t->text = saidText;
}

}  // namespace game
