/*
 * Shows and edits the engine's settings on three tabbed pages, and lets the player drag the
 * on-screen controls to new places. A settings button writes its value into engine().settings and
 * then calls changed(), which applies it and rewrites the labels. Layout mode hides the panel and
 * brings up the level's controls; ControlsDragger then stores each dragged control's position in
 * the same settings. The static `showing` tells other menus to leave the back key alone, and it
 * stays true through layout mode.
 */
#include "shell/settings_panel.h"

#include <algorithm>
#include <cmath>

#include "iron/controls.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace game {

namespace {

constexpr float kVolumeStep = 0.1f;
constexpr float kSizeStep = 0.1f;
constexpr float kOpacityStep = 0.1f;

// Rounds instead of cutting off, so a float slightly below 0.7 still reads 70%.
std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + "%"; }
const char* onOff(bool on) { return on ? "On" : "Off"; }

// A step up or down, kept on the grid of steps so that ten presses make a whole.
float step(float v, float by, float lo, float hi) { return std::clamp(std::round((v + by) * 100) / 100, lo, hi); }

// The two tab colours differ in alpha alone: the open page's tab is nearly solid, the others are
// faint.
const iron::vec4 kTabOn{0.784f, 0.804f, 0.824f, 0.95f};
const iron::vec4 kTabOff{0.784f, 0.804f, 0.824f, 0.35f};

// The result can be null, so callers test it before use.
iron::ControlsLayout* layoutOf(iron::Engine& e) { return e.system<iron::ControlsLayout>(); }

}  // namespace

void SettingsPanel::describe(iron::Fields<SettingsPanel>& f) {
  f.ref("Panel", &SettingsPanel::Panel)
      .ref("SoundPage", &SettingsPanel::SoundPage)
      .ref("GraphicsPage", &SettingsPanel::GraphicsPage)
      .ref("ControlsPage", &SettingsPanel::ControlsPage)
      .ref("SoundTab", &SettingsPanel::SoundTab)
      .ref("GraphicsTab", &SettingsPanel::GraphicsTab)
      .ref("ControlsTab", &SettingsPanel::ControlsTab)
      .ref("MoveControls", &SettingsPanel::MoveControls)
      .ref("MoveHint", &SettingsPanel::MoveHint)
      .ref("Layout", &SettingsPanel::Layout)
      .ref("Click", &SettingsPanel::Click)
      .list("hideInLayout", &SettingsPanel::hideInLayout)
      .handler("Open", &SettingsPanel::Open)
      .handler("Close", &SettingsPanel::Close)
      .handler("ShowSound", &SettingsPanel::ShowSound)
      .handler("ShowGraphics", &SettingsPanel::ShowGraphics)
      .handler("ShowControls", &SettingsPanel::ShowControls)
      .handler("MusicDown", &SettingsPanel::MusicDown)
      .handler("MusicUp", &SettingsPanel::MusicUp)
      .handler("SoundDown", &SettingsPanel::SoundDown)
      .handler("SoundUp", &SettingsPanel::SoundUp)
      .handler("ToggleVibration", &SettingsPanel::ToggleVibration)
      .handler("ToggleShadows", &SettingsPanel::ToggleShadows)
      .handler("NextRenderScale", &SettingsPanel::NextRenderScale)
      .handler("ToggleFrameCap", &SettingsPanel::ToggleFrameCap)
      .handler("SizeDown", &SettingsPanel::SizeDown)
      .handler("SizeUp", &SettingsPanel::SizeUp)
      .handler("OpacityDown", &SettingsPanel::OpacityDown)
      .handler("OpacityUp", &SettingsPanel::OpacityUp)
      .handler("ToggleLeftHanded", &SettingsPanel::ToggleLeftHanded)
      .handler("ToggleBackPauses", &SettingsPanel::ToggleBackPauses)
      .handler("StartLayout", &SettingsPanel::StartLayout)
      .handler("ResetLayout", &SettingsPanel::ResetLayout)
      .handler("EndLayout", &SettingsPanel::EndLayout);
}

bool SettingsPanel::showing = false;

void SettingsPanel::created() {
  // The static survives a scene change, so a value left from the scene before is cleared here.
  showing = false;
  refresh();
}

// A panel that goes away while open must not leave the mode menu ignoring the back key.
void SettingsPanel::onDisabled() { showing = false; }

// After every per-frame step, so that a menu that reacts to the same back press sees the panel
// still open, whatever order the steps ran in: one press closes the topmost panel only.
void SettingsPanel::lateUpdate() {
  if (!engine().input.backPressed()) return;
  // Layout mode is tested first because Panel is hidden during it. One back press then returns to
  // the panel, and a second one closes it.
  if (layoutMode_) {
    EndLayout();
  } else if (iron::GameObject* p = Panel.peek(); p && p->activeSelf()) {
    Close();
  }
}

// Switching the object off and on starts its sound again even if it was still on. With no Click
// object the press is silent.
void SettingsPanel::click() {
  if (iron::GameObject* c = Click.peek()) {
    c->setActive(false);
    c->setActive(true);
  }
}

// Walks down from the child named "Panel" one name at a time: "SoundPage/Music/Value" visits
// SoundPage, Music and Value. A missing child ends the walk with null, which is reported as a
// content fault, and no label changes. Renaming an object on one of these paths in the scene
// therefore breaks its label.
void SettingsPanel::setText(const char* path, const std::string& text) {
  iron::GameObject* o = gameObject->child("Panel");
  std::string rest = path;
  while (o && !rest.empty()) {
    const size_t slash = rest.find('/');
    // Without a slash left, substr(0, npos) takes the whole remainder as the last name.
    o = o->child(rest.substr(0, slash));
    rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
  }
  iron::Text* t = o ? o->get<iron::Text>() : nullptr;
  if (!t) {
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": SettingsPanel has no text at Panel/" + path,
                          "SettingsPanel.text|" + std::string(path));
    return;
  }
  t->text = text;
}

// Copies the settings into the labels and never the other way, so it can be called at any time to
// bring the display up to date.
void SettingsPanel::refresh() {
  const iron::Settings& s = engine().settings;
  setText("SoundPage/Music/Value", percent(s.musicVolume));
  setText("SoundPage/Sound/Value", percent(s.soundVolume));
  setText("SoundPage/Vibration/Toggle/Label", onOff(s.vibration));
  setText("GraphicsPage/Shadows/Toggle/Label", onOff(s.shadows));
  setText("GraphicsPage/RenderScale/Toggle/Label", percent(s.renderScale));
  setText("GraphicsPage/FrameRate/Toggle/Label", std::to_string(s.frameCap) + " fps");
  setText("ControlsPage/Size/Value", percent(s.controlsSize));
  setText("ControlsPage/Opacity/Value", percent(s.controlsOpacity));
  setText("ControlsPage/LeftHanded/Toggle/Label", onOff(s.leftHanded));
  setText("ControlsPage/BackPauses/Toggle/Label", onOff(s.backPauses));
}

// The closing step of the settings handlers, called after the new value is written. The controls
// are laid out again as well, since size, opacity and handedness affect them.
void SettingsPanel::changed() {
  click();
  engine().applySettings();
  if (iron::ControlsLayout* l = layoutOf(engine())) l->apply(engine());
  refresh();
}

// Pages are 0 sound, 1 graphics and 2 controls. The number is kept in page_ so that Open() and
// EndLayout() come back to the page last seen.
void SettingsPanel::showPage(int page) {
  page_ = page;
  SoundPage.setActive(page == 0);
  GraphicsPage.setActive(page == 1);
  ControlsPage.setActive(page == 2);
  // Must stay in page order, because the loop compares the index with `page`.
  const iron::ObjRef* tabs[] = {&SoundTab, &GraphicsTab, &ControlsTab};
  for (int i = 0; i < 3; ++i)
    if (iron::GameObject* t = tabs[i]->get())
      if (auto* img = t->get<iron::Image>()) img->color = i == page ? kTabOn : kTabOff;
  // Moving the controls needs controls on screen: a level's, not the menu's.
  iron::ControlsLayout* l = layoutOf(engine());
  const bool canMove = l && !l->controls(scene()).empty();
  MoveControls.setActive(page == 2 && canMove);
  MoveHint.setActive(page == 2 && !canMove);
}

void SettingsPanel::Open() {
  click();
  // Labels are rewritten before the panel appears, so it does not come up with old values.
  refresh();
  Panel.setActive(true);
  showing = true;
  showPage(page_);
}

void SettingsPanel::Close() {
  click();
  Panel.setActive(false);
  showing = false;
}

void SettingsPanel::ShowSound() { click(), showPage(0); }
void SettingsPanel::ShowGraphics() { click(), showPage(1); }
void SettingsPanel::ShowControls() { click(), showPage(2); }

// At either end of the range the value stays put, but the press still clicks and applies.
void SettingsPanel::MusicDown() {
  engine().settings.musicVolume = step(engine().settings.musicVolume, -kVolumeStep, 0, 1);
  changed();
}
void SettingsPanel::MusicUp() {
  engine().settings.musicVolume = step(engine().settings.musicVolume, kVolumeStep, 0, 1);
  changed();
}
void SettingsPanel::SoundDown() {
  engine().settings.soundVolume = step(engine().settings.soundVolume, -kVolumeStep, 0, 1);
  changed();
}
void SettingsPanel::SoundUp() {
  engine().settings.soundVolume = step(engine().settings.soundVolume, kVolumeStep, 0, 1);
  changed();
}
void SettingsPanel::ToggleVibration() {
  engine().settings.vibration = !engine().settings.vibration;
  changed();
}
void SettingsPanel::ToggleShadows() {
  engine().settings.shadows = !engine().settings.shadows;
  changed();
}
void SettingsPanel::NextRenderScale() {
  // Cycles 100%, 75%, 50% and back to 100%. The limits lie between the steps, so an inexact or
  // unusual value still finds its way into the cycle: 0.8 goes to 0.5.
  float& r = engine().settings.renderScale;
  r = r > 0.9f ? 0.75f : r > 0.6f ? 0.5f : 1.0f;
  changed();
}
void SettingsPanel::ToggleFrameCap() {
  int& cap = engine().settings.frameCap;
  // A value other than 60 goes to 60, so the cap lands on one of the two choices after one press.
  cap = cap == 60 ? 30 : 60;
  changed();
}
void SettingsPanel::SizeDown() {
  engine().settings.controlsSize = step(engine().settings.controlsSize, -kSizeStep, 0.6f, 1.5f);
  changed();
}
void SettingsPanel::SizeUp() {
  engine().settings.controlsSize = step(engine().settings.controlsSize, kSizeStep, 0.6f, 1.5f);
  changed();
}
// The floor of 0.2 keeps the controls from fading out completely.
void SettingsPanel::OpacityDown() {
  engine().settings.controlsOpacity = step(engine().settings.controlsOpacity, -kOpacityStep, 0.2f, 1);
  changed();
}
void SettingsPanel::OpacityUp() {
  engine().settings.controlsOpacity = step(engine().settings.controlsOpacity, kOpacityStep, 0.2f, 1);
  changed();
}
void SettingsPanel::ToggleLeftHanded() {
  engine().settings.leftHanded = !engine().settings.leftHanded;
  changed();
}
void SettingsPanel::ToggleBackPauses() {
  engine().settings.backPauses = !engine().settings.backPauses;
  changed();
}

// Enters layout mode; EndLayout() undoes these steps. A second call while the mode is on must do
// nothing, because it would empty shownPanels_ and the panels opened here would then stay on
// screen.
void SettingsPanel::StartLayout() {
  iron::ControlsLayout* l = layoutOf(engine());
  if (!l || layoutMode_) return;
  click();
  layoutMode_ = true;
  // Hidden directly and not through Close(), so `showing` stays true and the back key still
  // belongs to this panel.
  Panel.setActive(false);
  for (size_t i = 0; i < hideInLayout.size(); ++i)
    if (iron::GameObject* o = hideInLayout.at(static_cast<int>(i))) o->setActive(false);
  // The panels of the controls on screen in play, shown over the paused level.
  shownPanels_.clear();
  for (iron::GameObject* c : l->controls(scene())) {
    iron::GameObject* panel = c->parent();
    while (panel && !iron::isControlsPanel(*panel)) panel = panel->parent();
    // Only a panel that was off is switched on and noted, so EndLayout() leaves the others as they
    // were. When two controls share a panel, the second finds it already active and it is noted
    // once.
    if (panel && !panel->activeSelf()) {
      panel->setActive(true);
      shownPanels_.push_back(panel->id());
    }
  }
  Layout.setActive(true);
}

void SettingsPanel::ResetLayout() {
  // With no stored positions left, changed() lays the controls out again without the player's
  // moves.
  engine().settings.moved.clear();
  changed();
}

void SettingsPanel::EndLayout() {
  if (!layoutMode_) return;
  click();
  layoutMode_ = false;
  Layout.setActive(false);
  for (iron::ObjectId id : shownPanels_)
    if (iron::GameObject* p = scene().resolve(id)) p->setActive(false);
  shownPanels_.clear();
  // Switches on the whole list, whatever state each object had before, so hideInLayout should name
  // only objects that are shown when layout mode starts.
  for (size_t i = 0; i < hideInLayout.size(); ++i)
    if (iron::GameObject* o = hideInLayout.at(static_cast<int>(i))) o->setActive(true);
  Panel.setActive(true);
  showPage(page_);
}

// --- the layout mode's dragging ----------------------------------------------------------------

void ControlsDragger::describe(iron::Fields<ControlsDragger>&) {}

namespace {
// The rectangle a control is placed in: its parent's, or its canvas's.
iron::Rect parentRect(iron::GameObject& o) {
  // The nearest ancestor with a laid-out rectangle wins, so plain grouping objects in between are
  // skipped. With neither a rectangle nor a canvas above, the result is a default Rect.
  for (iron::GameObject* p = o.parent(); p; p = p->parent()) {
    if (auto* r = p->get<iron::UIRect>(); r && r->laidOut) return r->rect;
    if (auto* c = p->get<iron::Canvas>()) return c->rect;
  }
  return {};
}
}  // namespace

void ControlsDragger::pointerDown(int64_t, iron::vec2 px) {
  // Forgets the previous control first, so a touch that hits nothing leaves pointerDrag() and
  // pointerUp() without a target.
  dragged_ = {};
  iron::ControlsLayout* l = layoutOf(engine());
  if (!l) return;
  // The top-most control under the finger.
  iron::GameObject* best = nullptr;
  // Starts below zero so that a control with draw order 0 can win. On equal orders the later
  // control in the list is taken.
  int order = -1;
  for (iron::GameObject* c : l->controls(scene())) {
    auto* r = c->get<iron::UIRect>();
    if (!c->activeInHierarchy() || !r->laidOut || !r->rect.contains(px) || r->drawOrder < order) continue;
    best = c;
    order = r->drawOrder;
  }
  if (!best) return;
  dragged_ = best->id();
  // Keeps the distance from finger to centre so the control does not jump under the finger. With
  // the centre at (200, 100) and a touch at (190, 110), grab_ is (10, -10); a drag to (290, 110)
  // puts the centre at (300, 100).
  grab_ = best->get<iron::UIRect>()->rect.center() - px;
  best->get<iron::UIRect>()->raised = true;
  if (auto* b = best->get<iron::Button>()) b->highlight = true;
}

void ControlsDragger::pointerDrag(int64_t, iron::vec2 px, iron::vec2) {
  // Looked up by id on each move, since the drag keeps no pointer to the object.
  iron::GameObject* c = scene().resolve(dragged_);
  if (!c) return;
  iron::UIRect* r = c->get<iron::UIRect>();
  const iron::Rect pr = parentRect(*c);
  const iron::vec2 size = pr.size();
  // The size is a divisor below, so a panel without area ends the move here.
  if (size.x <= 0 || size.y <= 0) return;
  // The whole control stays inside its panel.
  const iron::vec2 half = r->rect.size() * 0.5f;
  iron::vec2 centre = px + grab_;
  // In a panel from 0 to 100, a control 30 wide keeps its centre within 15 to 85. For one 140
  // wide, the inner min() cuts the half width from 70 to 50, so both limits meet at 50; without it
  // the lower limit would exceed the upper, which std::clamp does not allow.
  centre.x = std::clamp(centre.x, pr.min.x + std::min(half.x, size.x * 0.5f), pr.max.x - std::min(half.x, size.x * 0.5f));
  centre.y = std::clamp(centre.y, pr.min.y + std::min(half.y, size.y * 0.5f), pr.max.y - std::min(half.y, size.y * 0.5f));
  // Stored as a fraction of the panel, independent of its pixel size. A centre at x = 300 in a
  // panel from 0 to 1000 gives 0.3, or 0.7 when left-handed.
  iron::vec2 at = (centre - pr.min) / size;
  iron::Settings& s = engine().settings;
  if (s.leftHanded) at.x = 1 - at.x;  // stored as in the right-handed layout
  s.moved[iron::controlKey(*c)] = at;
  if (iron::ControlsLayout* l = layoutOf(engine())) l->apply(engine());
  // Lays the interface out at once, so the control follows the finger and the next move works from
  // current rectangles.
  engine().ui().layout();
}

// Ends the drag and takes back the marks set in pointerDown(). The settings are applied here, once
// per drag, and not on each move. The id is cleared before the null test, so it is dropped even if
// the control no longer exists.
void ControlsDragger::pointerUp(int64_t, iron::vec2) {
  iron::GameObject* c = scene().resolve(dragged_);
  dragged_ = {};
  if (!c) return;
  if (auto* b = c->get<iron::Button>()) b->highlight = false;
  c->get<iron::UIRect>()->raised = false;
  engine().applySettings();
}

}  // namespace game
