/*
 * Lays out the screen elements of the running scene and turns touches, mouse, keys, gamepad and
 * scripted presses into calls on them. Each dispatch starts with layout, which fills drawList_
 * from back to front; hit tests read that list backwards, so what is drawn on top is hit first.
 * Whatever accepts a press is remembered under its finger, key or pad button, and the matching
 * release goes to it wherever the pointer is by then. Holds and focus pair an object id with a raw
 * pointer, and the id must resolve before the pointer is used.
 */
#include "iron/object.h"
#include "iron/scene.h"
#include "iron/ui.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "iron/content.h"
#include "iron/engine.h"

namespace iron {

void Canvas::describe(Fields<Canvas>& f) { f.vec("reference", &Canvas::reference).num("sortOrder", &Canvas::sortOrder); }

void Canvas::onEnabled() { engine().ui().addCanvas(this); }
void Canvas::onDisabled() { engine().ui().removeCanvas(this); }

void UiSystem::addCanvas(Canvas* c) {
  // A canvas is listed once however often it is enabled. The order of this list also settles which
  // of two canvases with the same sortOrder is drawn first.
  if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}
void UiSystem::removeCanvas(Canvas* c) { std::erase(canvases_, c); }

void UIRect::describe(Fields<UIRect>& f) {
  f.vec("anchorMin", &UIRect::anchorMin)
      .vec("anchorMax", &UIRect::anchorMax)
      .vec("pivot", &UIRect::pivot)
      .vec("offset", &UIRect::offset)
      .vec("size", &UIRect::size)
      .flag("screenSpace", &UIRect::screenSpace)
      .flag("raycast", &UIRect::raycast)
      .custom("anchor", FieldKind::Vec2, [](UIRect& r, const Json& v, LoadContext& ctx) {
        // Shorthand: one anchor point for both corners.
        vec2 a;
        if (readVec(v, ctx, &a.x, 2)) r.anchorMin = r.anchorMax = a;
      });
}

void Image::describe(Fields<Image>& f) {
  f.color("color", &Image::color)
      .text("shape", &Image::shape)
      .flag("filled", &Image::filled)
      .custom("fill", FieldKind::Number, [](Image& i, const Json& v, LoadContext& ctx) {
        double x;
        if (readNumber(v, ctx, x)) i.setFill(static_cast<float>(x));
      });
}

void Text::describe(Fields<Text>& f) {
  f.text("text", &Text::text).color("color", &Text::color).num("fontSize", &Text::fontSize).text("align", &Text::align);
}

namespace {
// A list of bindings: [{"target": path, "type": T, "handler": name, "arg": int or path}].
void loadBindings(Button& button, std::vector<Binding> Button::*list, const Json& v, LoadContext& ctx) {
  if (!v.is_array()) {
    contentError(ctx, "expected a list of bindings {target, type, handler, arg}");
    return;
  }
  std::vector<Binding>& out = button.*list;
  // One entry is made for each item, faulty ones included, so index i keeps its meaning for the
  // deferred lookups below. An entry given up on keeps a null handler, which invoke passes over.
  out.assign(v.size(), Binding{});
  for (size_t i = 0; i < v.size(); ++i) {
    enterIndex(ctx, i);
    const Json& b = v[i];
    Binding& bind = out[i];
    if (!b.is_object() || !b.contains("target") || !b.contains("type") || !b.contains("handler") ||
        !b["type"].is_string() || !b["handler"].is_string()) {
      contentError(ctx, "expected a binding {\"target\": path, \"type\": component type, \"handler\": name}");
      leaveIndex(ctx);
      continue;
    }
    for (auto& [k, val] : b.items())
      if (k != "target" && k != "type" && k != "handler" && k != "arg")
        contentError(ctx, "unknown key '" + k + "' in a binding; expected target, type, handler or arg");
    const std::string type = b["type"].get<std::string>();
    const std::string handler = b["handler"].get<std::string>();
    const TypeInfo* info = TypeRegistry::global().find(type);
    const HandlerInfo* h = info ? info->handler(handler) : nullptr;
    if (!info) {
      contentError(ctx, "unknown component type '" + type + "' in a binding");
    } else if (!h) {
      std::string names;
      for (auto& hi : info->handlers) names += (names.empty() ? "" : ", ") + hi.name;
      contentError(ctx, type + " has no handler '" + handler + "'" + (names.empty() ? "" : "; it has: " + names));
    } else {
      bind.handler = h;
      const bool hasArg = b.contains("arg");
      if (h->arg == ArgKind::None && hasArg) contentError(ctx, type + "." + handler + " takes no argument");
      if (h->arg == ArgKind::Int) {
        long long x = 0;
        if (!hasArg) contentError(ctx, type + "." + handler + " takes a whole number: give \"arg\"");
        else if (readInt(b["arg"], ctx, x)) bind.arg.i = static_cast<int>(x);
      }
      if (h->arg == ArgKind::Object) {
        if (!hasArg) contentError(ctx, type + "." + handler + " takes an object: give \"arg\" as a path");
        else
          deferResolve(ctx, b["arg"], [list, i](Component& owner, GameObject* o) {
            (static_cast<Button&>(owner).*list)[i].arg.object = o;
            return std::string();
          });
      }
      deferResolve(ctx, b["target"], [list, i, info](Component& owner, GameObject* o) -> std::string {
        Binding& bind = (static_cast<Button&>(owner).*list)[i];
        for (auto& c : o->components())
          if (c->type() == info) {
            bind.component = c.get();
            // The component and the target are set together: invoke follows the raw component
            // pointer only while the target still resolves.
            bind.target.set(o);
            return "";
          }
        return "\"" + o->path() + "\" has no " + info->name + " component for this binding";
      });
    }
    leaveIndex(ctx);
  }
}

void invoke(Engine& engine, const std::vector<Binding>& list) {
  for (const Binding& b : list) {
    // Handlers are plain calls: they reach a behaviour whose object is inactive.
    if (!b.handler || !b.target.peek()) continue;
    b.handler->call(*b.component, b.arg);
  }
}
}  // namespace

void Button::describe(Fields<Button>& f) {
  f.flag("interactable", &Button::interactable)
      .texts("keys", &Button::keys)
      .custom("padButtons", FieldKind::StringList, [](Button& b, const Json& v, LoadContext& ctx) {
        if (!readStringList(v, ctx, b.padButtons)) return;
        for (auto& n : b.padButtons)
          if (padButtonCode(n) < 0)
            contentError(ctx, "unknown gamepad button \"" + n +
                                  "\"; expected A, B, X, Y, Back, Start, LeftStick, RightStick, LeftShoulder, "
                                  "RightShoulder, DpadUp, DpadDown, DpadLeft, DpadRight, LeftTrigger or RightTrigger");
      })
      .text("actsAsKey", &Button::actsAsKey)
      .num("actsAsMouse", &Button::actsAsMouse)
      .custom("onPress", FieldKind::RefList,
              [](Button& b, const Json& v, LoadContext& ctx) { loadBindings(b, &Button::onPress, v, ctx); })
      .custom("onRelease", FieldKind::RefList,
              [](Button& b, const Json& v, LoadContext& ctx) { loadBindings(b, &Button::onRelease, v, ctx); });
}

bool Button::acceptsPress() const {
  // The rect counts as well as the button, so an element that HiddenWhile has hidden takes no
  // press. A button without a rect can still be pressed by key or pad.
  const UIRect* r = gameObject->get<UIRect>();
  return interactable && enabled() && (!r || r->enabled());
}

void HiddenWhile::describe(Fields<HiddenWhile>& f) { f.list("objects", &HiddenWhile::objects); }

void HiddenWhile::lateUpdate() {
  UIRect* r = gameObject->get<UIRect>();
  if (!r) return;
  bool hide = false;
  for (const ObjRef& o : objects.items)
    if (GameObject* g = o.peek(); g && g->activeInHierarchy()) hide = true;
  // Only the rect is switched off, not the object, so this component goes on running and can show
  // the element again once none of the listed objects is active.
  r->setEnabled(!hide);
}

void Button::pointerDown(int64_t, vec2) { press(); }
void Button::pointerUp(int64_t, vec2) { release(); }

void Button::press() {
  // held counts the fingers, keys and pad buttons down on this button at once, and only the first
  // of them acts. With a finger and a key together it goes 1, 2, 1, 0, and onPress and onRelease
  // each run once.
  if (++held > 1) return;
  highlight = true;
  Engine& e = engine();
  if (!actsAsKey.empty()) e.input.virtualKey(keyCode(actsAsKey), true);
  if (actsAsMouse >= 0) e.input.virtualMouse(actsAsMouse, true);
  invoke(e, onPress);
}

void Button::release() {
  // A release without a press changes nothing, so held cannot go below 0. Whether the button still
  // accepts presses is not asked here, as a virtual key put down by press has to come up again.
  if (held == 0 || --held > 0) return;
  highlight = false;
  Engine& e = engine();
  if (!actsAsKey.empty()) e.input.virtualKey(keyCode(actsAsKey), false);
  if (actsAsMouse >= 0) e.input.virtualMouse(actsAsMouse, false);
  invoke(e, onRelease);
}

// --- layout ------------------------------------------------------------------------------------

vec2 UiSystem::normalizedCenter(const UIRect& r) const {
  const float w = static_cast<float>(engine_.input.screenWidth), h = static_cast<float>(engine_.input.screenHeight);
  const vec2 c = r.rect.center();
  return {w > 0 ? c.x / w : 0, h > 0 ? c.y / h : 0};
}

namespace {
// An inset as the layout takes it: never negative, never more than a third of the screen.
float edge(float inset, float screen) { return std::clamp(inset, 0.0f, screen / 3); }
}  // namespace

// Takes a snapshot of the panel's rects for a parting animation, so the panel itself may be hidden
// straight afterwards. It reads drawList_, and so has to be called while the panel is still in the
// latest layout; a panel that is not there leaves nothing behind.
void UiSystem::leave(GameObject& panel, vec2 away, float seconds) {
  if (seconds <= 0) return;
  Panel p{{}, away, seconds, 0};
  for (UIRect* r : drawList_) {
    bool inside = false;
    for (GameObject* o = r->gameObject; o && !inside; o = o->parent()) inside = o == &panel;
    if (inside && r->laidOut) p.shown.push_back({r->gameObject->id(), r->rect, 1});
    // The outermost canvas' scale (the one that lays it out) takes the distance to pixels.
    if (r->gameObject == &panel)
      for (GameObject* o = panel.parent(); o; o = o->parent())
        if (auto* c = o->get<Canvas>()) p.away = away * c->scale;
  }
  if (!p.shown.empty()) leavingPanels_.push_back(std::move(p));
}

// Fast to leave, then gone: eased in (cubic) in distance, faded linearly.
void UiSystem::advanceLeaving(float dt) {
  leaving_.clear();
  for (size_t i = 0; i < leavingPanels_.size();) {
    Panel& p = leavingPanels_[i];
    p.t += dt;
    if (p.t >= p.seconds) {
      // The next panel moves into slot i, so i is not advanced.
      leavingPanels_.erase(leavingPanels_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // Half-way through, u is 0.5: the panel has gone an eighth of its distance and is at half
    // strength.
    const float u = p.t / p.seconds;
    const vec2 moved = p.away * (u * u * u);
    for (const Leaving& l : p.shown) leaving_.push_back({l.object, {l.rect.min + moved, l.rect.max + moved}, 1 - u});
    ++i;
  }
}

void UiSystem::layout() {
  drawList_.clear();
  if (!engine_.hasScene()) return;
  const float w = static_cast<float>(engine_.input.screenWidth), h = static_cast<float>(engine_.input.screenHeight);
  // Scratch lists kept from frame to frame, so a steady frame lays out without allocating.
  static std::vector<Canvas*> canvases;
  canvases.clear();
  for (Canvas* c : canvases_) {
    if (!c->running()) continue;
    // Only the outermost canvas lays out its tree.
    bool nested = false;
    for (GameObject* p = c->gameObject->parent(); p && !nested; p = p->parent()) nested = p->get<Canvas>() != nullptr;
    if (!nested) canvases.push_back(c);
  }
  // By sort order, equal orders kept as they came (an insertion sort: a handful of canvases).
  for (size_t i = 1; i < canvases.size(); ++i)
    for (size_t j = i; j > 0 && canvases[j]->sortOrder < canvases[j - 1]->sortOrder; --j) std::swap(canvases[j], canvases[j - 1]);
  int order = 0;
  for (Canvas* c : canvases) {
    // With each inset held to a third of the screen, two opposite ones still leave a third between
    // them, so the canvas keeps a positive size on any screen that has one.
    c->rect = {{edge(safeInset.left, w), edge(safeInset.bottom, h)}, {w - edge(safeInset.right, w), h - edge(safeInset.top, h)}};
    const vec2 avail = c->rect.size();
    // The smaller ratio wins, so the whole reference area fits. A reference of 1920 by 1080 in
    // 2400 by 1080 pixels gives 1.25 and 1, and the scale is 1.
    c->scale = std::min(avail.x / c->reference.x, avail.y / c->reference.y);
    // Depth first, parents before children (children draw on top).
    struct Item {
      GameObject* o;
      Rect parent;
      bool lifted = false;
    };
    static std::vector<Item> stack, raised;
    stack.assign(1, {c->gameObject, c->rect});
    raised.clear();
    while (!stack.empty() || !raised.empty()) {
      if (stack.empty()) {
        // Raised elements and their children go over the rest of their canvas.
        stack.assign(raised.rbegin(), raised.rend());
        raised.clear();
      }
      Item it = stack.back();
      stack.pop_back();
      Rect mine = it.parent;
      if (UIRect* r = it.o->get<UIRect>(); r && r->raised && !it.lifted) {
        raised.push_back({it.o, it.parent, true});
        continue;
      }
      if (UIRect* r = it.o->get<UIRect>()) {
        if (!r->enabled()) continue;  // hidden with everything in it
        if (r->screenSpace) {
          // The object's local position is read as a fraction of the whole screen, whatever the
          // parent's rect or the safe insets are.
          const vec3 p = it.o->transform.localPosition();
          const vec2 centre{p.x * w, p.y * h};
          const vec2 sz = r->size * c->scale;
          r->rect = {centre - sz * 0.5f, centre + sz * 0.5f};
        } else {
          const vec2 pmin = it.parent.min, psize = it.parent.size();
          const vec2 amin = pmin + psize * r->anchorMin, amax = pmin + psize * r->anchorMax;
          // size adds to the span between the anchors. In a parent 1000 wide at scale 1 with pivot
          // 0.5 and no offset, both anchors at 0.5 and a size of 200 give 400 to 600, while
          // anchors 0 and 1 with a size of -40 give 20 to 980.
          const vec2 sz = (amax - amin) + r->size * c->scale;
          const vec2 pivotPoint = amin + (amax - amin) * r->pivot + r->offset * c->scale;
          r->rect.min = pivotPoint - r->pivot * sz;
          r->rect.max = r->rect.min + sz;
        }
        r->drawOrder = order++;
        r->laidOut = true;
        drawList_.push_back(r);
        mine = r->rect;
      }
      const auto& kids = it.o->children();
      // Pushed last to first, so that the first child is popped first and later siblings are drawn
      // over it.
      for (auto k = kids.rbegin(); k != kids.rend(); ++k)
        if ((*k)->activeInHierarchy()) stack.push_back({*k, mine});
    }
  }
}

// The topmost raycast element wins even if nothing in it can be pressed, which is how a panel
// shields the buttons beneath it. The state is checked again here because an event handled since
// the layout may have hidden or destroyed an element.
UIRect* UiSystem::hitTest(vec2 px) {
  for (auto it = drawList_.rbegin(); it != drawList_.rend(); ++it) {
    UIRect* r = *it;
    if (!r->raycast || !r->enabled() || !r->gameObject->activeInHierarchy() || r->gameObject->destroyed()) continue;
    if (r->rect.contains(px)) return r;
  }
  return nullptr;
}

// The nearest ancestor that takes pointers gets the hit, so a press on a label inside a button
// reaches the button.
PointerTarget* UiSystem::targetOf(UIRect* hit) {
  for (GameObject* o = hit ? hit->gameObject : nullptr; o; o = o->parent())
    if (auto* t = o->get<PointerTarget>()) return t;
  return nullptr;
}

PointerTarget* UiSystem::held(int64_t finger) {
  auto it = holds_.find(finger);
  if (it == holds_.end()) return nullptr;
  // The id is resolved first, because the stored target would dangle once its object is gone.
  return engine_.scene().resolve(it->second.object) ? it->second.target : nullptr;
}

void UiSystem::down(int64_t finger, vec2 px) {
  fingerPos_[finger] = px;
  PointerTarget* t = targetOf(hitTest(px));
  if (t && t->acceptsPress()) {
    holds_[finger] = {t->gameObject->id(), t};
    // The hold is recorded before the call, so a handler already finds the finger as held.
    t->pointerDown(finger, px);
  } else if (!hitTest(px) && finger != kMouseFinger) {
    freeFingers_[finger] = true;
  }
}

void UiSystem::drag(int64_t finger, vec2 px, vec2 delta) {
  fingerPos_[finger] = px;
  if (PointerTarget* t = held(finger)) t->pointerDrag(finger, px, delta);
  else if (freeFingers_.count(finger)) engine_.input.addAxis("Mouse X", delta.x * 0.1f);
}

void UiSystem::up(int64_t finger, vec2 px) {
  // The finger's button gets its release even if it was hidden meanwhile.
  if (PointerTarget* t = held(finger)) t->pointerUp(finger, px);
  holds_.erase(finger);
  freeFingers_.erase(finger);
  fingerPos_.erase(finger);
}

void UiSystem::dispatch(const std::vector<InputEvent>& events) {
  // Hit tests need the rects as they stand now, so the layout comes before the first event.
  layout();
  InputState& in = engine_.input;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::TouchDown: down(e.finger, e.pos); break;
      case InputEvent::TouchMove: {
        auto p = fingerPos_.find(e.finger);
        // This has to be worked out before drag, which overwrites the stored position. A finger
        // not seen before moves by 0.
        const vec2 delta = p == fingerPos_.end() ? vec2{0, 0} : e.pos - p->second;
        drag(e.finger, e.pos, delta);
        break;
      }
      case InputEvent::TouchUp:
      case InputEvent::TouchCancel: up(e.finger, e.pos); break;
      case InputEvent::MouseDown:
        if (e.code == 0) down(kMouseFinger, e.pos);
        break;
      case InputEvent::MouseMove:
        if (holds_.count(kMouseFinger)) {
          const vec2 delta = e.pos - fingerPos_[kMouseFinger];
          drag(kMouseFinger, e.pos, delta);
        }
        break;
      case InputEvent::MouseUp:
        if (e.code == 0) up(kMouseFinger, e.pos);
        break;
      case InputEvent::KeyDown: keyDown(e.code); break;
      case InputEvent::KeyUp: keyUp(e.code); break;
      case InputEvent::PadButtonDown:
      case InputEvent::PadButtonUp:
        if (e.code >= 0 && e.code < kPadButtonCount) {
          // The physical button and the stick or trigger standing in for it are kept apart, and
          // the button counts as down while either is.
          padReal_[e.code] = e.kind == InputEvent::PadButtonDown;
          padChanged(e.code, padReal_[e.code] || padStick_[e.code]);
        }
        break;
      case InputEvent::PadAxis: padAxis(e.code, e.value); break;
      case InputEvent::PadConnect: break;
      case InputEvent::PadDisconnect:
        // Pad buttons are let go only when the last pad is gone, so that nothing stays held with
        // no device left to release it.
        if (in.padsConnected() == 0)
          for (int c = 0; c < kPadButtonCount; ++c) {
            padReal_[c] = padStick_[c] = false;
            padChanged(c, false);
          }
        break;
      case InputEvent::Press: {
        // Each scripted press gets a finger number of its own, stored under its path so that the
        // matching Release can find it. It is stored before the checks, so a press that misses can
        // still be released, to no effect.
        const int64_t finger = nextScriptFinger_++;
        pressFingers_[e.path] = finger;
        GameObject* o = engine_.scene().findByPath(e.path);
        UIRect* r = o ? o->get<UIRect>() : nullptr;
        if (!o || !r) {
          misses_.push_back({engine_.time.frame, e.path, o ? "not a screen element" : "no such object", e.line});
          break;
        }
        // layout sets laidOut and does not clear it, so the search of drawList_ is what tells
        // whether the element is on screen in the current layout.
        if (!o->activeInHierarchy() || !r->laidOut || std::find(drawList_.begin(), drawList_.end(), r) == drawList_.end()) {
          misses_.push_back({engine_.time.frame, e.path, "not shown", e.line});
          break;
        }
        const vec2 px = r->rect.center();
        in.addTouch({finger, px, {0, 0}, TouchPhase::Began});
        PointerTarget* named = targetOf(r);
        PointerTarget* hit = targetOf(hitTest(px));
        if (!named) misses_.push_back({engine_.time.frame, e.path, "has no button", e.line});
        else if (hit != named) misses_.push_back({engine_.time.frame, e.path, "covered by another element", e.line});
        else if (!named->acceptsPress()) misses_.push_back({engine_.time.frame, e.path, "not interactable", e.line});
        // A miss is noted but the press goes ahead, as a real finger's would: an element covering
        // the named one receives it.
        down(finger, px);
        break;
      }
      case InputEvent::Release: {
        auto it = pressFingers_.find(e.path);
        if (it == pressFingers_.end() || it->second == kNoFinger) break;
        const int64_t finger = it->second;
        // The entry is marked as used, so a second Release of the same path does nothing.
        it->second = kNoFinger;
        const auto pos = fingerPos_.find(finger);
        const vec2 px = pos == fingerPos_.end() ? vec2{0, 0} : pos->second;
        in.setTouchPhase(finger, TouchPhase::Ended);
        up(finger, px);
        break;
      }
    }
  }
  // The focus goes with its button when that is hidden or switched off.
  if (focus_.target && (!engine_.scene().resolve(focus_.object) || !focus_.target->running() ||
                        !static_cast<Button*>(focus_.target)->acceptsPress()))
    setFocus(nullptr);
  // Held targets act once per frame (the joystick feeds its axes).
  acted_.clear();
  for (auto& [finger, h] : holds_) {
    PointerTarget* t = held(finger);
    // Two fingers on one target make two holds, and acted_ sees that the target still acts once.
    if (!t || std::find(acted_.begin(), acted_.end(), t) != acted_.end()) continue;
    acted_.push_back(t);
    t->afterDispatch();
  }
}

// Presses every active button that lists the key, covered or not, and records each so that keyUp
// releases the same ones even if they no longer accept presses.
void UiSystem::keyDown(int code) {
  const std::string& name = keyName(code);
  engine_.scene().forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (auto* b : o.getAll<Button>())
      if (b->acceptsPress() && std::find(b->keys.begin(), b->keys.end(), name) != b->keys.end()) {
        keyHolds_[code].push_back({o.id(), b});
        b->press();
      }
  });
  // The back key taps the pause button where the player's settings say so, and only while one
  // is offered: not over a briefing, a cut-in or the kill camera, nor in a menu.
  if (code == InputState::kEscape && engine_.settings.backPauses)
    if (Button* pause = shownPause()) {
      // Pressed and released at once, with no hold kept, so the later keyUp owes this button
      // nothing.
      pause->press();
      pause->release();
    }
}

Button* UiSystem::shownPause() {
  for (UIRect* r : drawList_) {
    if (r->gameObject->name != "Pause" || !r->gameObject->activeInHierarchy()) continue;
    Button* b = r->gameObject->get<Button>();
    if (b && b->acceptsPress() && b->running() && uncovered(b)) return b;
  }
  return nullptr;
}

// A button without a rect, or never laid out, counts as uncovered, since there is no place at
// which to test it.
bool UiSystem::uncovered(Button* b) {
  const UIRect* r = b->gameObject->get<UIRect>();
  return !r || !r->laidOut || targetOf(hitTest(r->rect.center())) == b;
}

void UiSystem::keyUp(int code) {
  // The list is moved out first, because a release handler may lead to changes in keyHolds_ while
  // the loop is running.
  auto holds = std::move(keyHolds_[code]);
  keyHolds_.erase(code);
  for (auto& h : holds)
    if (engine_.scene().resolve(h.object)) static_cast<Button*>(h.target)->release();
}

// --- gamepad -----------------------------------------------------------------------------------

Button* UiSystem::focus() const {
  return focus_.target && engine_.hasScene() && engine_.scene().resolve(focus_.object) ? static_cast<Button*>(focus_.target)
                                                                                        : nullptr;
}

void UiSystem::setFocus(Button* b) {
  // focus() gives null when the old button's object is gone, so the flag is never written through
  // a stale pointer.
  if (Button* old = focus()) old->focused = false;
  focus_ = b ? Hold{b->gameObject->id(), b} : Hold{{}, nullptr};
  if (b) b->focused = true;
}

void UiSystem::padAxis(int axis, float value) {
  // A NaN fails every comparison below and would pass for a release.
  if (!std::isfinite(value)) return;
  auto set = [&](int code, bool on) {
    if (padStick_[code] == on) return;
    padStick_[code] = on;
    // Letting the stick go does not release a direction whose d-pad button is still down.
    padChanged(code, padReal_[code] || on);
  };
  // Past half-way a trigger is pressed; the left stick stands in for the d-pad past half-way and
  // lets go under a third (so a stick held near the edge does not chatter).
  auto stick = [&](int neg, int pos, float v) {
    set(neg, padStick_[neg] ? v < -0.35f : v < -0.5f);
    set(pos, padStick_[pos] ? v > 0.35f : v > 0.5f);
  };
  switch (axis) {
    case kPadTriggerLeft: set(kPadLeftTrigger, value > 0.5f); break;
    case kPadTriggerRight: set(kPadRightTrigger, value > 0.5f); break;
    case kPadLeftX: stick(kPadLeft, kPadRight, value); break;
    case kPadLeftY: stick(kPadUp, kPadDown, value); break;  // the stick's y runs down
    default: break;
  }
}

// A menu is showing when no shown button answers to the pad's action buttons (only pause and
// back, which every screen may have): then the d-pad walks the focus and A presses.
bool UiSystem::menuMode() const {
  // One active, pressable button bound to A, say, is enough to make the screen count as controls,
  // and the d-pad then leaves the focus alone.
  bool controls = false;
  engine_.scene().forEachObject([&](GameObject& o) {
    if (controls || !o.activeInHierarchy()) return;
    for (auto* b : o.getAll<Button>())
      if (b->acceptsPress())
        for (auto& n : b->padButtons)
          if (n != "Start" && n != "Back" && n != "Guide") controls = true;
  });
  return !controls;
}

void UiSystem::padChanged(int code, bool down) {
  // Only a change of state goes on, so a button and a stick saying the same thing press once.
  if (padDown_[code] == down) return;
  padDown_[code] = down;
  if (!down) {
    auto holds = std::move(padHolds_[code]);
    padHolds_.erase(code);
    for (auto& h : holds)
      if (engine_.scene().resolve(h.object)) static_cast<Button*>(h.target)->release();
    // Answers the Escape that a press of Back may have stood in for; where no key holds are
    // recorded, this does nothing.
    if (code == kPadBack) keyUp(InputState::kEscape);
    return;
  }
  const std::string& name = padButtonName(code);
  std::vector<Hold>& holds = padHolds_[code];
  // As a finger would: a button under a panel (the settings over the pause panel) is not pressed.
  engine_.scene().forEachObject([&](GameObject& o) {
    if (!o.activeInHierarchy()) return;
    for (auto* b : o.getAll<Button>())
      if (b->acceptsPress() && std::find(b->padButtons.begin(), b->padButtons.end(), name) != b->padButtons.end() &&
          uncovered(b))
        holds.push_back({o.id(), b});
  });
  // All the buttons are gathered before any is pressed, since a handler may open a panel that
  // would cover the next one and change the answer half-way.
  for (auto& h : holds) static_cast<Button*>(h.target)->press();
  if (!holds.empty()) return;
  // The pad's back button is the back key.
  if (code == kPadBack) {
    keyDown(InputState::kEscape);
    return;
  }
  if (!menuMode()) return;
  switch (code) {
    case kPadUp: moveFocus({0, 1}); break;
    case kPadDown: moveFocus({0, -1}); break;
    case kPadLeft: moveFocus({-1, 0}); break;
    case kPadRight: moveFocus({1, 0}); break;
    case kPadA:
      if (Button* b = focus(); b && b->acceptsPress() && uncovered(b)) {
        // Recorded like any other pad press, so letting go of A releases this button even if the
        // focus has moved on.
        holds.push_back({b->gameObject->id(), b});
        b->press();
      }
      break;
    default: break;
  }
}

// The d-pad walks to the nearest shown, pressable, uncovered button within 45 degrees of its
// direction; the first step goes to the one nearest the middle of the screen.
void UiSystem::moveFocus(vec2 dir) {
  // Earlier events in the same dispatch may have shown or hidden elements, so the rects are
  // brought up to date before distances are measured.
  layout();
  std::vector<Button*> candidates;
  for (UIRect* r : drawList_) {
    if (!r->gameObject->activeInHierarchy() || !r->laidOut) continue;
    Button* b = r->gameObject->get<Button>();
    if (!b || !b->acceptsPress() || !b->running()) continue;
    if (targetOf(hitTest(r->rect.center())) != b) continue;
    candidates.push_back(b);
  }
  auto centre = [](Button* b) { return b->gameObject->get<UIRect>()->rect.center(); };
  Button* from = focus();
  // A focus that is now hidden or covered is no place to walk from, so the walk starts over from
  // the middle of the screen.
  if (from && std::find(candidates.begin(), candidates.end(), from) == candidates.end()) from = nullptr;
  Button* best = nullptr;
  float bestScore = 0;
  const vec2 mid{engine_.input.screenWidth * 0.5f, engine_.input.screenHeight * 0.5f};
  for (Button* b : candidates) {
    if (b == from) continue;
    float score;
    if (!from) {
      score = glm::length(centre(b) - mid);
    } else {
      const vec2 d = centre(b) - centre(from);
      const float along = glm::dot(d, dir);
      // Drops buttons behind the focus or level with it.
      if (along <= 1) continue;
      const float across = std::fabs(dir.x * d.y - dir.y * d.x);
      if (across > along) continue;  // within 45 degrees of the direction
      // Straying sideways costs double: going right, a button 100 along and 20 across scores 140
      // and loses to one 120 straight ahead. If nothing qualifies, the focus stays where it is.
      score = along + 2 * across;
    }
    if (!best || score < bestScore) best = b, bestScore = score;
  }
  if (best) setFocus(best);
}

void UiSystem::sceneUnloading() {
  // Presses held on the old scene's buttons are dropped, not released.
  holds_.clear();
  keyHolds_.clear();
  padHolds_.clear();
  // Reset directly and not through setFocus, so the old button is left untouched.
  focus_ = {{}, nullptr};
  canvases_.clear();
  freeFingers_.clear();
  drawList_.clear();
  leavingPanels_.clear();
  leaving_.clear();
}

}  // namespace iron
