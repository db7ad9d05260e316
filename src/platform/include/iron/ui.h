// The screen: canvases laid out by anchors against a 1280x720 reference, images, texts and
// buttons, hit tests, and the dispatch of fingers, the mouse and key bindings to buttons and kits.
// Every finger presses its own button and holds it until that finger lifts.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "iron/fields.h"
#include "iron/input.h"

namespace iron {

class Engine;

struct Rect {
  vec2 min{0, 0}, max{0, 0};  // pixels from the bottom-left
  bool contains(vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  vec2 center() const { return (min + max) * 0.5f; }
  vec2 size() const { return max - min; }
};

// The root of a tree of screen elements, scaled from its reference resolution to the screen.
class Canvas : public Component {
 public:
  static void describe(Fields<Canvas>& f);
  vec2 reference{1280, 720};
  int sortOrder = 0;
  float scale = 1;  // reference units to pixels, set by the layout
  Rect rect;        // the safe area in pixels
  void onEnabled() override;
  void onDisabled() override;
};

// Where an element sits: anchors in its parent's rectangle, a pivot, an offset and a size in
// reference units. A screen-space element instead takes its centre from its object's position,
// in normalized screen coordinates (0..1 from the bottom-left), which the layout never writes.
class UIRect : public Component {
 public:
  static void describe(Fields<UIRect>& f);
  vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f};
  vec2 pivot{0.5f, 0.5f};
  vec2 offset{0, 0};
  vec2 size{100, 100};
  bool screenSpace = false;
  bool raycast = true;  // takes fingers (covers what lies below it)
  Rect rect;            // pixels, from the last layout
  int drawOrder = 0;    // later is on top
  bool raised = false;  // drawn (and hit) over the rest of its canvas: a control being dragged
  bool laidOut = false;
};

// Hides its screen element and everything in it (not drawn, laid out or pressed, the object
// staying active) while any of `objects` is active: the pause button during a briefing, a cut-in
// or the kill camera.
class HiddenWhile : public Component {
 public:
  static void describe(Fields<HiddenWhile>& f);
  RefList objects;
  void lateUpdate() override;
};

// A coloured shape; `fill` cuts it horizontally from the left (health bars).
class Image : public Component {
 public:
  static void describe(Fields<Image>& f);
  vec4 color{1, 1, 1, 1};
  std::string shape = "rect";  // rect, round (circle or rounded card), ring
  bool filled = false;         // horizontal fill in use
  float fill() const { return fill_; }
  void setFill(float v) { fill_ = v < 0 ? 0.0f : (v > 1 ? 1.0f : v); }

 private:
  float fill_ = 1;
};

class Text : public Component {
 public:
  static void describe(Fields<Text>& f);
  std::string text;
  vec4 color{1, 1, 1, 1};
  float fontSize = 32;  // reference units
  std::string align = "center";  // left, center, right
};

// Receives fingers: buttons and the kits (joystick, look zone).
class PointerTarget : public Component {
 public:
  virtual void pointerDown(int64_t finger, vec2 px) {}
  virtual void pointerDrag(int64_t finger, vec2 px, vec2 delta) {}
  virtual void pointerUp(int64_t finger, vec2 px) {}
  // Whether a finger may press it now (a button's interactable flag).
  virtual bool acceptsPress() const { return true; }
  // Drawn as held: a finger, key or the gamepad's focus is on it.
  virtual bool pressed() const { return false; }
  // After the frame's fingers were dispatched, while held (the joystick feeds its axes here).
  virtual void afterDispatch() {}
};

struct Binding {
  ObjRef target;
  Component* component = nullptr;
  const HandlerInfo* handler = nullptr;
  HandlerArg arg;
};

// A button with press and release bindings to behaviour handlers. It may also answer to keys,
// and may act as a key or a mouse button while held, so keyboard heroes play by touch.
class Button : public PointerTarget {
 public:
  static void describe(Fields<Button>& f);
  bool interactable = true;
  std::vector<Binding> onPress, onRelease;
  std::vector<std::string> keys;  // keys that press it on desktop
  std::vector<std::string> padButtons;  // gamepad buttons that press it ("X", "RightTrigger")
  std::string actsAsKey;          // while held, this key is held
  int actsAsMouse = -1;           // while held, this mouse button is held
  int held = 0;                   // fingers and keys holding it
  bool highlight = false;
  bool focused = false;           // the gamepad's focus in a menu (drawn as held)

  void pointerDown(int64_t finger, vec2 px) override;
  void pointerUp(int64_t finger, vec2 px) override;
  bool acceptsPress() const override;
  bool pressed() const override { return enabled() && (highlight || focused); }
  void press();
  void release();
};

struct PressMiss {
  uint64_t frame;
  std::string path;
  std::string reason;
  int line = 0;  // the script line of the press (0: not from a script)
};

class UiSystem {
 public:
  explicit UiSystem(Engine& e) : engine_(e) {}
  void dispatch(const std::vector<InputEvent>& events);
  void layout();
  void sceneUnloading();
  // The top-most running element under a point that takes fingers.
  UIRect* hitTest(vec2 px);
  const std::vector<PressMiss>& misses() const { return misses_; }
  // The normalized screen position of an element (its centre).
  vec2 normalizedCenter(const UIRect& r) const;
  // Screen elements in draw order, for the renderer.
  const std::vector<UIRect*>& drawList() const { return drawList_; }
  // Pixels kept clear at each edge of the screen (a phone's notch, rounded corners, home bar):
  // every canvas lays out inside them.
  struct Insets {
    float left = 0, bottom = 0, right = 0, top = 0;
  };
  Insets safeInset;
  // Running canvases register themselves, so the layout never walks the whole scene.
  void addCanvas(Canvas* c);
  void removeCanvas(Canvas* c);

  // A closed panel's last picture, left behind to ease `away` (reference units) and fade over
  // `seconds`: drawn under the screen's elements and never pressed, so the panel's buttons act
  // once, as it closes. Each leaving element is where it was drawn, moved by as much as it has
  // gone, with the share of its colour's alpha left.
  struct Leaving {
    ObjectId object;
    Rect rect;
    float alpha = 1;
  };
  void leave(GameObject& panel, vec2 away, float seconds);
  const std::vector<Leaving>& leaving() const { return leaving_; }
  // Once a frame, before its last layout: the leaving panels go on their way.
  void advanceLeaving(float dt);

  // The button the gamepad's d-pad has walked to in a menu, or null.
  Button* focus() const;
  // The screen offers a pause: a button named "Pause" is shown, uncovered and pressable.
  bool pauseOffered() { return shownPause() != nullptr; }

  static constexpr int64_t kMouseFinger = -1;
  static constexpr int64_t kScriptFingerBase = int64_t(1) << 40;
  static constexpr int64_t kNoFinger = INT64_MIN;  // a released press

 private:
  struct Hold {
    ObjectId object;
    PointerTarget* target;
  };
  // A value per finger, in the order of the fingers' numbers: the few entries sit in a vector
  // that keeps its memory, so taps in play ask nothing of the heap.
  template <class V>
  class FingerMap {
   public:
    using Items = std::vector<std::pair<int64_t, V>>;
    typename Items::iterator begin() { return items_.begin(); }
    typename Items::iterator end() { return items_.end(); }
    typename Items::iterator find(int64_t f) {
      auto it = lower(f);
      return it != items_.end() && it->first == f ? it : items_.end();
    }
    size_t count(int64_t f) { return find(f) != end() ? 1 : 0; }
    V& operator[](int64_t f) {
      auto it = lower(f);
      if (it == items_.end() || it->first != f) it = items_.insert(it, {f, V{}});
      return it->second;
    }
    void erase(int64_t f) {
      if (auto it = find(f); it != end()) items_.erase(it);
    }
    void clear() { items_.clear(); }

   private:
    typename Items::iterator lower(int64_t f) {
      return std::lower_bound(items_.begin(), items_.end(), f, [](const auto& e, int64_t k) { return e.first < k; });
    }
    Items items_;
  };
  PointerTarget* targetOf(UIRect* hit);
  void down(int64_t finger, vec2 px);
  void drag(int64_t finger, vec2 px, vec2 delta);
  void up(int64_t finger, vec2 px);
  PointerTarget* held(int64_t finger);
  void keyDown(int code);
  void keyUp(int code);
  void padChanged(int code, bool down);
  void padAxis(int axis, float value);
  bool menuMode() const;
  bool uncovered(Button* b);
  Button* shownPause();
  void moveFocus(vec2 dir);
  void setFocus(Button* b);

  Engine& engine_;
  FingerMap<Hold> holds_;
  std::map<int, std::vector<Hold>> keyHolds_;
  // path -> finger of its last press, kNoFinger once released (the entry stays for the next press)
  std::map<std::string, int64_t> pressFingers_;
  FingerMap<vec2> fingerPos_;
  int64_t nextScriptFinger_ = kScriptFingerBase;
  std::vector<PressMiss> misses_;
  std::vector<UIRect*> drawList_;
  struct Panel {
    std::vector<Leaving> shown;  // as it was last drawn
    vec2 away;                   // pixels
    float seconds, t;
  };
  std::vector<Panel> leavingPanels_;
  std::vector<Leaving> leaving_;
  std::vector<PointerTarget*> acted_;  // scratch: the held targets that acted this frame
  std::vector<Canvas*> canvases_;
  FingerMap<bool> freeFingers_;  // fingers that went down on no element: the look zone
  // Gamepad buttons as the buttons see them: the real ones, and the d-pad and triggers that the
  // left stick and the trigger axes stand in for.
  bool padReal_[kPadButtonCount] = {}, padStick_[kPadButtonCount] = {};
  bool padDown_[kPadButtonCount] = {};
  std::map<int, std::vector<Hold>> padHolds_;
  Hold focus_{{}, nullptr};
};

}  // namespace iron
