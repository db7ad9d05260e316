// The frame's input state, built at the start of each frame from window events or from a
// script, so gameplay never polls the window and every run can be recorded and replayed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "iron/math.h"

namespace iron {

// Keys by the window system's key names with the spaces removed ("LeftShift", "Escape").
// The phone's back button arrives as Escape.
int keyCode(const std::string& name);  // -1 for an unknown name
const std::string& keyName(int code);
inline constexpr int kKeyCount = 128;

// Gamepad buttons and axes by the names of SDL's game controller layout ("A", "DpadUp",
// "LeftShoulder"; axes "LeftX", "RightTrigger"). The triggers also act as buttons past half-way.
int padButtonCode(const std::string& name);  // -1 for an unknown name
const std::string& padButtonName(int code);
int padAxisCode(const std::string& name);  // -1 for an unknown name
const std::string& padAxisName(int code);
inline constexpr int kPadButtonCount = 17;  // 15 buttons, then LeftTrigger and RightTrigger
inline constexpr int kPadAxisCount = 6;
enum PadButton { kPadA, kPadB, kPadX, kPadY, kPadBack, kPadGuide, kPadStart, kPadLeftStick, kPadRightStick,
                 kPadLeftShoulder, kPadRightShoulder, kPadUp, kPadDown, kPadLeft, kPadRight, kPadLeftTrigger,
                 kPadRightTrigger };
enum PadAxis { kPadLeftX, kPadLeftY, kPadRightX, kPadRightY, kPadTriggerLeft, kPadTriggerRight };

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };
const char* phaseName(TouchPhase p);

struct Touch {
  int64_t fingerId = 0;
  vec2 position{0, 0};  // pixels from the bottom-left corner
  vec2 delta{0, 0};
  TouchPhase phase = TouchPhase::Began;
};

// One input event, from the window or a script. Positions are pixels from the bottom-left.
struct InputEvent {
  enum Kind { KeyDown, KeyUp, MouseDown, MouseUp, MouseMove, TouchDown, TouchMove, TouchUp, TouchCancel, Press, Release,
              PadButtonDown, PadButtonUp, PadAxis, PadConnect, PadDisconnect };
  Kind kind;
  int code = 0;         // key code, mouse button, pad button or pad axis
  float value = 0;      // pad axis: -1..1 (sticks, y down) or 0..1 (triggers)
  int64_t finger = 0;   // touch id
  vec2 pos{0, 0};
  std::string path;     // press / release: object path of a screen element
  int line = 0;         // the script line it came from (0: not from a script)
};

class InputState {
 public:
  // Step 1 of the frame: apply this frame's events; `realDt` drives the axis smoothing.
  void beginFrame(const std::vector<InputEvent>& events, float realDt);

  bool key(int code) const { return valid(code) && held_[code]; }
  bool keyDown(int code) const { return valid(code) && pressed_[code]; }
  bool keyUp(int code) const { return valid(code) && released_[code]; }
  bool key(const char* name) const { return key(keyCode(name)); }
  bool keyDown(const char* name) const { return keyDown(keyCode(name)); }
  bool keyUp(const char* name) const { return keyUp(keyCode(name)); }
  bool backPressed() const { return keyDown(kEscape); }
  bool backHeld() const { return key(kEscape); }

  bool mouseButton(int b) const { return b >= 0 && b < 3 && mouseHeld_[b]; }
  bool mouseButtonDown(int b) const { return b >= 0 && b < 3 && mousePressed_[b]; }
  bool mouseButtonUp(int b) const { return b >= 0 && b < 3 && mouseReleased_[b]; }
  vec2 mousePosition() const { return mouse_; }

  const std::vector<Touch>& touches() const { return touches_; }
  int touchCount() const { return static_cast<int>(touches_.size()); }

  // "Horizontal", "Vertical" (smoothed keys plus the on-screen joystick) and "Mouse X".
  float axis(const std::string& name) const;
  float axisRaw(const std::string& name) const;
  // Kits add their share of an axis for this frame (the on-screen joystick, the look zone).
  void addAxis(const std::string& name, float v);

  // Keys already down when the game starts count as held.
  void setInitiallyHeld(int code) {
    if (valid(code)) held_[code] = true;
  }
  // Virtual fingers that the UI adds (scripted presses) join the touch list.
  void addTouch(const Touch& t) { touches_.push_back(t); }
  void setTouchPhase(int64_t finger, TouchPhase p);
  // Buttons that act as a key or a mouse button while held.
  void virtualKey(int code, bool down) { applyKey(code, down); }
  void virtualMouse(int button, bool down) { applyMouse(button, down); }

  // Gamepads: buttons held (any pad), sticks and triggers after the dead zone, pads connected.
  // The left stick and the d-pad feed "Horizontal" and "Vertical", the right stick "Mouse X";
  // the pad's back button is the back key.
  bool padButton(int code) const { return code >= 0 && code < kPadButtonCount && padHeld_[code]; }
  float padAxis(int code) const { return code >= 0 && code < kPadAxisCount ? padAxes_[code] : 0.0f; }
  int padsConnected() const { return pads_; }

  // Screen size in pixels.
  int screenWidth = 1280;
  int screenHeight = 720;

  static const int kEscape;

 private:
  static bool valid(int c) { return c >= 0 && c < kKeyCount; }
  void applyKey(int code, bool down);
  void applyMouse(int button, bool down);
  std::array<bool, kKeyCount> held_{}, pressed_{}, released_{}, upPending_{};
  std::array<bool, 3> mouseHeld_{}, mousePressed_{}, mouseReleased_{}, mouseUpPending_{};
  vec2 mouse_{0, 0};
  vec2 mouseDelta_{0, 0};
  std::vector<Touch> touches_;
  float hSmooth_ = 0, vSmooth_ = 0;
  float hRaw_ = 0, vRaw_ = 0;
  float extraH_ = 0, extraV_ = 0, extraMouseX_ = 0;
  std::array<bool, kPadButtonCount> padHeld_{};
  std::array<float, kPadAxisCount> padAxes_{};
  int pads_ = 0;
  float padLook_ = 0;  // this frame's "Mouse X" from the right stick
};

}  // namespace iron
