/*
 * Lays out the on-screen controls from the player's settings: size, opacity, moved places and
 * left-handed mirroring. sceneLoaded forgets the last scene, fills in missing pad buttons and
 * calls apply, which walks down from each outermost panel. What an element looked like when first
 * touched is kept in authored_, and apply computes from that, not from the current values, so it
 * can run again after each change of settings without the effects piling up.
 */
#include "iron/controls.h"

#include <functional>

#include "iron/object.h"
#include "iron/scene.h"
#include "iron/ui.h"

namespace iron {

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, since the unsigned subtraction would wrap for a shorter string.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Starts at the parent, so a panel is not its own panel; with panels inside panels the nearest one
// counts.
GameObject* panelOf(const GameObject& o) {
  for (GameObject* p = o.parent(); p; p = p->parent())
    if (isControlsPanel(*p)) return p;
  return nullptr;
}

bool isControl(const GameObject& o) {
  const UIRect* r = o.get<UIRect>();
  return r && !r->screenSpace && o.get<PointerTarget>() && !isControlsPanel(o);
}

// Left to right about the middle of the parent's rectangle.
void mirror(UIRect& r) {
  // Saved because the next line overwrites it. Anchors 0.1 to 0.3 become 0.7 to 0.9, with min
  // still below max.
  const float minX = r.anchorMin.x;
  r.anchorMin.x = 1 - r.anchorMax.x;
  r.anchorMax.x = 1 - minX;
  r.pivot.x = 1 - r.pivot.x;
  r.offset.x = -r.offset.x;
}

}  // namespace

// The name needs something before the suffix: "HudCanvas" is a panel, plain "Canvas" is not.
bool isControlsPanel(const GameObject& o) { return o.name.size() > 6 && endsWith(o.name, "Canvas"); }

// Names from the panel down, such as "HudCanvas/Pad/Punch". apply looks up settings.moved by names
// joined the same way, so a change of format here must be made there too.
std::string controlKey(const GameObject& o) {
  if (!isControl(o)) return "";
  const GameObject* panel = panelOf(o);
  if (!panel) return "";
  std::string key = o.name;
  for (const GameObject* p = o.parent(); p && p != panel; p = p->parent()) key = p->name + "/" + key;
  return panel->name + "/" + key;
}

const std::vector<std::string>& defaultPadButtons(const std::string& name) {
  static const std::map<std::string, std::vector<std::string>> table = {
      {"Punch", {"X"}},           {"Fire", {"X"}},
      {"Kick", {"Y"}},            {"Finish", {"Y"}},
      {"Combo", {"B"}},           {"Combo1", {"RightShoulder"}},
      {"Run", {"A"}},             {"Fly", {"LeftShoulder"}},
      {"Land", {"LeftShoulder"}}, {"ToCar", {"LeftShoulder"}},
      {"ToRobot", {"LeftShoulder"}}, {"Up", {"RightTrigger"}},
      {"Down", {"LeftTrigger"}},  {"Accel", {"RightTrigger"}},
      {"Brake", {"LeftTrigger"}}, {"Left", {"DpadLeft"}},
      {"Right", {"DpadRight"}},   {"Forward", {"DpadUp"}},
      {"Back", {"DpadDown"}},
  };
  static const std::vector<std::string> none;
  auto it = table.find(name);
  return it == table.end() ? none : it->second;
}

void ControlsLayout::sceneLoaded(Scene& scene) {
  authored_.clear();
  scene_ = &scene;
  // The pad buttons of controls and of the pause and resume buttons, where content names none.
  scene.forEachObject([](GameObject& o) {
    for (Button* b : o.getAll<Button>()) {
      // Buttons that content names itself are kept.
      if (!b->padButtons.empty()) continue;
      if (o.name == "Pause" || o.name == "Resume") b->padButtons = {"Start"};
      else if (panelOf(o)) b->padButtons = defaultPadButtons(o.name);
    }
  });
  if (scene.engine()) apply(*scene.engine());
}

void ControlsLayout::sceneUnloading(Scene&) {
  authored_.clear();
  scene_ = nullptr;
}

ControlsLayout::Authored& ControlsLayout::authored(GameObject& o) {
  auto it = authored_.find(o.id().index);
  // The slot is found by index but believed only if the whole id matches; otherwise it holds
  // another object's values and is replaced below.
  if (it != authored_.end() && it->second.first == o.id()) return it->second.second;
  Authored a;
  // Assigns the whole struct, so it must come before the colour and font size are filled in.
  if (UIRect* r = o.get<UIRect>()) a = {r->anchorMin, r->anchorMax, r->pivot, r->offset, r->size};
  if (Image* img = o.get<Image>()) a.color = img->color;
  if (Text* t = o.get<Text>()) a.fontSize = t->fontSize;
  auto& slot = authored_[o.id().index];
  slot = {o.id(), a};
  return slot.second;
}

void ControlsLayout::apply(Engine& engine) {
  if (!engine.hasScene()) return;
  Scene& scene = engine.scene();
  const Settings& s = engine.settings;
  // Puts the element back as authored, then sizes and fades it.
  auto restore = [&](GameObject& o, bool scaleOffset) -> UIRect* {
    const Authored& a = authored(o);
    // Alpha 0.8 at opacity 0.5 gives 0.4, and 0.4 again on the next run.
    if (Image* img = o.get<Image>()) img->color = {vec3(a.color), a.color.a * s.controlsOpacity};
    if (Text* t = o.get<Text>()) t->fontSize = a.fontSize * s.controlsSize;
    UIRect* r = o.get<UIRect>();
    if (!r || r->screenSpace) return nullptr;
    r->anchorMin = a.anchorMin;
    r->anchorMax = a.anchorMax;
    r->pivot = a.pivot;
    // Parts inside a control scale their offsets to keep their arrangement; the control itself
    // keeps its own and grows in place.
    r->offset = scaleOffset ? a.offset * s.controlsSize : a.offset;
    r->size = a.size * s.controlsSize;
    return r;
  };
  std::function<void(GameObject&)> below = [&](GameObject& o) {
    restore(o, true);
    for (GameObject* k : o.children()) below(*k);
  };
  std::function<void(GameObject&, const std::string&)> visit = [&](GameObject& o, const std::string& key) {
    if (isControl(o)) {
      // Never null here, because isControl has already required a rectangle that is not in screen
      // space.
      UIRect* r = restore(o, false);
      if (auto it = s.moved.find(key); it != s.moved.end()) {
        // Both anchors on one point, with a centred pivot and no offset, put the control's middle
        // at that fraction of its parent.
        r->anchorMin = r->anchorMax = it->second;
        r->pivot = {0.5f, 0.5f};
        r->offset = {0, 0};
      }
      // Runs after the move, so moved holds places in the unmirrored layout: a stored x of 0.2
      // shows at 0.8.
      if (s.leftHanded) mirror(*r);
      // Inner parts are scaled but not mirrored, and get no moved place of their own.
      for (GameObject* k : o.children()) below(*k);
      return;
    }
    // The panel and its groups keep their size; they mirror with the controls.
    if (UIRect* r = o.get<UIRect>(); r && !r->screenSpace) {
      const Authored& a = authored(o);
      r->anchorMin = a.anchorMin;
      r->anchorMax = a.anchorMax;
      r->pivot = a.pivot;
      r->offset = a.offset;
      if (s.leftHanded) mirror(*r);
    }
    for (GameObject* k : o.children()) visit(*k, key + "/" + k->name);
  };
  std::vector<GameObject*> panels;
  scene.forEachObject([&](GameObject& o) {
    // A panel inside another is reached from the outer one, so it starts no walk of its own.
    if (isControlsPanel(o) && !panelOf(o)) panels.push_back(&o);
  });
  for (GameObject* p : panels) visit(*p, p->name);
}

std::vector<GameObject*> ControlsLayout::controls(Scene& scene) const {
  std::vector<GameObject*> out;
  scene.forEachObject([&](GameObject& o) {
    if (!isControl(o)) return;
    GameObject* panel = panelOf(o);
    // Looks at what is above the panel only: a panel that is itself switched off still has its
    // controls listed.
    if (!panel || (panel->parent() && !panel->parent()->activeInHierarchy())) return;
    // Inside another control (a joystick's stick) it moves with that one.
    for (GameObject* p = o.parent(); p && p != panel; p = p->parent())
      if (isControl(*p)) return;
    out.push_back(&o);
  });
  return out;
}

}  // namespace iron
