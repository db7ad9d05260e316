/*
 * Turns the frame's queue of key, mouse, touch and gamepad events into state the game can poll:
 * held, pressed and released flags, a touch list and smoothed axes. Names map to integer codes
 * through tables built on first use, and those codes index the state arrays. beginFrame comes
 * first in a frame: it clears the last frame's edges, replays the events in order, then derives
 * mouse movement and axes. Values given to addAxis after that last until the next beginFrame, and
 * axis and axisRaw blend them with keys and pad when asked.
 */
#include "iron/input.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace iron {

namespace {
// A key's code is its place in this list: A is 0, Z is 25, the digit 0 is 26, F1 is 36, Escape is
// 48. Inserting or reordering names shifts the codes after them, so saved or hard-coded numbers
// would change meaning.
std::vector<std::string> buildNames() {
  std::vector<std::string> n;
  for (char c = 'A'; c <= 'Z'; ++c) n.push_back(std::string(1, c));
  for (char c = '0'; c <= '9'; ++c) n.push_back(std::string(1, c));
  for (int i = 1; i <= 12; ++i) n.push_back("F" + std::to_string(i));
  for (const char* s : {"Escape", "Space", "Return", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
                        "PageUp", "PageDown", "Left", "Right", "Up", "Down", "LeftShift", "RightShift",
                        "LeftCtrl", "RightCtrl", "LeftAlt", "RightAlt", "CapsLock", "-", "=", "[", "]", ";", "'",
                        ",", ".", "/", "\\", "`", "Keypad0", "Keypad1", "Keypad2", "Keypad3", "Keypad4",
                        "Keypad5", "Keypad6", "Keypad7", "Keypad8", "Keypad9", "KeypadEnter", "Menu", "AudioMute"})
    n.push_back(s);
  return n;
}
const std::vector<std::string>& names() {
  static const std::vector<std::string> n = buildNames();
  return n;
}
const std::map<std::string, int>& codes() {
  static const std::map<std::string, int> m = [] {
    std::map<std::string, int> r;
    for (size_t i = 0; i < names().size(); ++i) r[names()[i]] = static_cast<int>(i);
    return r;
  }();
  return m;
}

// The order must agree with the kPad button constants, which index padHeld_, and the list must
// hold at least kPadButtonCount names, since padButtonName checks only against that count.
const std::vector<std::string>& padButtonNames() {
  static const std::vector<std::string> n = {"A", "B", "X", "Y", "Back", "Guide", "Start", "LeftStick", "RightStick",
                                             "LeftShoulder", "RightShoulder", "DpadUp", "DpadDown", "DpadLeft",
                                             "DpadRight", "LeftTrigger", "RightTrigger"};
  return n;
}
const std::vector<std::string>& padAxisNames() {
  static const std::vector<std::string> n = {"LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
  return n;
}
int indexOf(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// A stick's rest is never exactly 0: a fifth of its travel counts as rest, the rest is rescaled.
float deadZone(float v, bool stick) {
  // A NaN or infinite reading counts as rest, so it can't spread into the axis sums.
  if (!std::isfinite(v)) return 0;
  // A trigger is cut off below 0.05 but not rescaled, so 0.3 stays 0.3; negative readings become
  // 0.
  if (!stick) return v < 0.05f ? 0.0f : std::min(v, 1.0f);
  constexpr float kDead = 0.2f;
  // Rescaling starts the output from 0 at the edge of the dead zone instead of jumping to 0.2: a
  // reading of -0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and copysign makes it -0.5.
  const float a = std::fabs(v);
  if (a <= kDead) return 0;
  return std::copysign(std::min((a - kDead) / (1 - kDead), 1.0f), v);
}

// Right stick fully over turns like a mouse moved 180 pixels a second.
constexpr float kPadLookPerSecond = 18.0f;

float smoothAxis(float current, float target, float dt) {
  constexpr float kRate = 3.0f;  // units per second toward the pressed direction and back to 0
  if (target != 0 && current != 0 && (target > 0) != (current > 0)) current = 0;  // reversal snaps
  // A full swing from 0 to 1 takes a third of a second: with dt 0.1 the value goes 0.3, 0.6, 0.9,
  // then 1, as min and max stop it at the target.
  const float step = kRate * dt;
  if (current < target) return std::min(current + step, target);
  if (current > target) return std::max(current - step, target);
  return current;
}
}  // namespace

// Runs during static initialization; the name tables are function-local statics, so they are built
// by this call if nothing has needed them before.
const int InputState::kEscape = keyCode("Escape");

int keyCode(const std::string& name) {
  auto it = codes().find(name);
  return it == codes().end() ? -1 : it->second;
}

const std::string& keyName(int code) {
  // A static empty string, so the returned reference stays valid for a code out of range.
  static const std::string none;
  return code >= 0 && static_cast<size_t>(code) < names().size() ? names()[code] : none;
}

int padButtonCode(const std::string& name) { return indexOf(padButtonNames(), name); }
int padAxisCode(const std::string& name) { return indexOf(padAxisNames(), name); }
const std::string& padButtonName(int code) {
  static const std::string none;
  return code >= 0 && code < kPadButtonCount ? padButtonNames()[static_cast<size_t>(code)] : none;
}
const std::string& padAxisName(int code) {
  static const std::string none;
  return code >= 0 && code < kPadAxisCount ? padAxisNames()[static_cast<size_t>(code)] : none;
}

const char* phaseName(TouchPhase p) {
  switch (p) {
    case TouchPhase::Began: return "began";
    case TouchPhase::Moved: return "moved";
    case TouchPhase::Stationary: return "stationary";
    case TouchPhase::Ended: return "ended";
    case TouchPhase::Cancelled: return "cancelled";
  }
  return "";
}

void InputState::beginFrame(const std::vector<InputEvent>& events, float realDt) {
  // A key that saw a down and an up last frame was held then; it lifts now.
  for (int i = 0; i < kKeyCount; ++i) {
    // released_ was already raised in the frame of the up event, so this late lift reports no
    // second release.
    if (upPending_[i]) held_[i] = false;
    upPending_[i] = pressed_[i] = released_[i] = false;
  }
  for (int b = 0; b < 3; ++b) {
    if (mouseUpPending_[b]) mouseHeld_[b] = false;
    mouseUpPending_[b] = mousePressed_[b] = mouseReleased_[b] = false;
  }
  // Ended touches leave the list; the rest stand still until an event moves them.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Cancelled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.delta = {0, 0};
  }
  const vec2 mouseBefore = mouse_;
  // The pointer goes straight into touches_, so a push_back may invalidate it; look the finger up
  // again for each event.
  auto findTouch = [this](int64_t id) -> Touch* {
    for (auto& t : touches_)
      if (t.fingerId == id) return &t;
    return nullptr;
  };

  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::KeyDown: applyKey(e.code, true); break;
      case InputEvent::KeyUp: applyKey(e.code, false); break;
      case InputEvent::MouseDown:
        mouse_ = e.pos;
        applyMouse(e.code, true);
        break;
      case InputEvent::MouseUp:
        mouse_ = e.pos;
        applyMouse(e.code, false);
        break;
      case InputEvent::MouseMove: mouse_ = e.pos; break;
      case InputEvent::TouchDown:
        // A down for a finger already listed is dropped, which keeps one entry per finger.
        if (!findTouch(e.finger)) touches_.push_back({e.finger, e.pos, {0, 0}, TouchPhase::Began});
        break;
      case InputEvent::TouchMove:
        if (Touch* t = findTouch(e.finger)) {
          // Moves within a frame add up: x going 10, 14, 19 gives a delta of 9. The delta must be
          // taken before position is overwritten.
          t->delta += e.pos - t->position;
          t->position = e.pos;
          // A touch that lands and moves in one frame still reads as Began, so its start isn't
          // missed.
          if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
        }
        break;
      case InputEvent::TouchUp:
      case InputEvent::TouchCancel:
        if (Touch* t = findTouch(e.finger)) {
          t->delta += e.pos - t->position;
          t->position = e.pos;
          t->phase = e.kind == InputEvent::TouchUp ? TouchPhase::Ended : TouchPhase::Cancelled;
        }
        break;
      case InputEvent::Press:
      case InputEvent::Release: break;  // the UI dispatch handles scripted presses
      case InputEvent::PadButtonDown:
      case InputEvent::PadButtonUp:
        if (e.code >= 0 && e.code < kPadButtonCount) {
          const bool down = e.kind == InputEvent::PadButtonDown;
          // Back doubles as Escape, but only when its state changes, so a repeated down presses
          // nothing again. The test needs the old padHeld_ value and must stay ahead of the
          // assignment below.
          if (e.code == kPadBack && padHeld_[kPadBack] != down) applyKey(kEscape, down);
          padHeld_[static_cast<size_t>(e.code)] = down;
        }
        break;
      case InputEvent::PadAxis:
        if (e.code >= 0 && e.code < kPadAxisCount) {
          const bool trigger = e.code == kPadTriggerLeft || e.code == kPadTriggerRight;
          padAxes_[static_cast<size_t>(e.code)] = deadZone(e.value, !trigger);
          // A trigger also acts as a button, judged on the raw reading: at 0.3 the axis moves
          // while the button stays up.
          if (trigger) padHeld_[e.code == kPadTriggerLeft ? kPadLeftTrigger : kPadRightTrigger] = e.value > 0.5f;
        }
        break;
      case InputEvent::PadConnect: ++pads_; break;
      case InputEvent::PadDisconnect:
        pads_ = std::max(0, pads_ - 1);
        // Pads share one set of state, so it is kept while another pad is still connected.
        if (pads_ == 0) {
          // The last pad went: nothing of it stays held.
          if (padHeld_[kPadBack]) applyKey(kEscape, false);
          padHeld_.fill(false);
          padAxes_.fill(0);
        }
        break;
    }
  }
  mouseDelta_ = mouse_ - mouseBefore;
  // A stick gives a rate where the mouse gives a distance, hence the frame time: fully over for
  // 0.02 s yields 0.36, the same as 3.6 pixels of mouse at 0.1 each.
  padLook_ = padAxes_[kPadRightX] * kPadLookPerSecond * realDt;

  auto dir = [this](const char* neg, const char* neg2, const char* pos, const char* pos2) {
    float v = 0;
    if (key(pos) || key(pos2)) v += 1;
    if (key(neg) || key(neg2)) v -= 1;
    return v;
  };
  auto pad = [this](int neg, int pos) { return (padHeld_[static_cast<size_t>(pos)] ? 1.0f : 0.0f) - (padHeld_[static_cast<size_t>(neg)] ? 1.0f : 0.0f); };
  // Opposite directions cancel across keys and d-pad, and the clamp keeps D together with d-pad
  // right at 1 instead of 2.
  hRaw_ = std::clamp(dir("Left", "A", "Right", "D") + pad(kPadLeft, kPadRight), -1.0f, 1.0f);
  vRaw_ = std::clamp(dir("Down", "S", "Up", "W") + pad(kPadDown, kPadUp), -1.0f, 1.0f);
  hSmooth_ = smoothAxis(hSmooth_, hRaw_, realDt);
  vSmooth_ = smoothAxis(vSmooth_, vRaw_, realDt);
  // Cleared last, so anything added before beginFrame is lost and a held on-screen stick must add
  // its value again each frame.
  extraH_ = extraV_ = extraMouseX_ = 0;
}

void InputState::applyKey(int code, bool down) {
  if (!valid(code)) return;
  if (down) {
    // A repeated down for a held key raises no new press.
    if (!held_[code]) pressed_[code] = true;
    held_[code] = true;
    // Down, up, down within one frame ends with the key held, so the pending lift is cancelled.
    upPending_[code] = false;
  } else if (held_[code]) {
    released_[code] = true;
    if (pressed_[code])
      upPending_[code] = true;  // down and up in one frame: held for this frame
    else
      held_[code] = false;
  }
}

// Follows the same rules as applyKey, for three buttons; other numbers are ignored.
void InputState::applyMouse(int b, bool down) {
  if (b < 0 || b >= 3) return;
  if (down) {
    if (!mouseHeld_[b]) mousePressed_[b] = true;
    mouseHeld_[b] = true;
    mouseUpPending_[b] = false;
  } else if (mouseHeld_[b]) {
    mouseReleased_[b] = true;
    if (mousePressed_[b])
      mouseUpPending_[b] = true;
    else
      mouseHeld_[b] = false;
  }
}

// Changes the phase only. A touch set to Ended or Cancelled here is removed by the next
// beginFrame.
void InputState::setTouchPhase(int64_t finger, TouchPhase p) {
  for (auto& t : touches_)
    if (t.fingerId == finger) t.phase = p;
}

void InputState::addAxis(const std::string& name, float v) {
  // Calls accumulate without a limit and the clamp comes on reading: 0.7 and 0.6 sum to 1.3 and
  // read as 1. Other names are ignored.
  if (name == "Horizontal") extraH_ += v;
  else if (name == "Vertical") extraV_ += v;
  else if (name == "Mouse X") extraMouseX_ += v;
}

// The left stick adds straight to the smoothed keys (it is analogue already); its y runs down.
float InputState::axis(const std::string& name) const {
  if (name == "Horizontal") return std::clamp(hSmooth_ + extraH_ + padAxes_[kPadLeftX], -1.0f, 1.0f);
  if (name == "Vertical") return std::clamp(vSmooth_ + extraV_ - padAxes_[kPadLeftY], -1.0f, 1.0f);
  // Not clamped, unlike the two movement axes: 25 pixels of mouse travel read as 2.5.
  if (name == "Mouse X") return mouseDelta_.x * 0.1f + extraMouseX_ + padLook_;
  return 0;
}

float InputState::axisRaw(const std::string& name) const {
  // The stick and added values are summed first and then reduced to -1, 0 or 1, so a lone 0.3
  // reads as 1 here but as 0.3 from axis. D held against a stick leaning left gives 0.
  auto sign = [](float v) { return v > 0 ? 1.f : v < 0 ? -1.f : 0.f; };
  if (name == "Horizontal") return std::clamp(hRaw_ + sign(extraH_ + padAxes_[kPadLeftX]), -1.0f, 1.0f);
  if (name == "Vertical") return std::clamp(vRaw_ + sign(extraV_ - padAxes_[kPadLeftY]), -1.0f, 1.0f);
  if (name == "Mouse X") return mouseDelta_.x * 0.1f + extraMouseX_ + padLook_;
  return 0;
}

}  // namespace iron
