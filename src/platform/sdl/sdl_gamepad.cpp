/*
 * Keeps one process-wide table of open game controllers and turns SDL's controller events into
 * input events. openGamepads starts the subsystems; from then on the device events passed to
 * handleGamepadEvent fill and empty the table. rumble walks the same table, so a pad vibrates only
 * between its added and removed events.
 */
#include "platform/sdl/sdl_gamepad.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace iron {

namespace {

struct Pads {
  bool started = false;
  // Holds the open handles by instance id; the removed event closes a handle and erases its entry
  // together, so no closed pad stays listed.
  std::map<SDL_JoystickID, SDL_GameController*> open;
  SDL_Haptic* phone = nullptr;  // the phone's own vibration motor
  bool phoneRumble = false;
};

Pads& pads() {
  static Pads p;
  return p;
}

int buttonCode(Uint8 b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_A: return kPadA;
    case SDL_CONTROLLER_BUTTON_B: return kPadB;
    case SDL_CONTROLLER_BUTTON_X: return kPadX;
    case SDL_CONTROLLER_BUTTON_Y: return kPadY;
    case SDL_CONTROLLER_BUTTON_BACK: return kPadBack;
    case SDL_CONTROLLER_BUTTON_GUIDE: return kPadGuide;
    case SDL_CONTROLLER_BUTTON_START: return kPadStart;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return kPadLeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return kPadRightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kPadLeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kPadRightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kPadRight;
    default: return -1;  // paddles, touchpads and the like have no part in the game
  }
}

int axisCode(Uint8 a) {
  switch (a) {
    case SDL_CONTROLLER_AXIS_LEFTX: return kPadLeftX;
    case SDL_CONTROLLER_AXIS_LEFTY: return kPadLeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX: return kPadRightX;
    case SDL_CONTROLLER_AXIS_RIGHTY: return kPadRightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return kPadTriggerLeft;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return kPadTriggerRight;
    default: return -1;
  }
}

}  // namespace

void openGamepads() {
  Pads& p = pads();
  if (p.started) return;
  // Set before the subsystems start, so a failed start is logged once and not tried again.
  p.started = true;
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
    SDL_Log("ironshift: gamepads are off: %s", SDL_GetError());
#if defined(__ANDROID__) || defined(__IPHONEOS__)
  // A phone's vibration motor is SDL's first haptic device.
  if (SDL_InitSubSystem(SDL_INIT_HAPTIC) == 0 && SDL_NumHaptics() > 0) {
    p.phone = SDL_HapticOpen(0);
    // True only with an opened motor whose rumble is ready, so rumble can test this flag alone and
    // never plays on a null device.
    p.phoneRumble = p.phone && SDL_HapticRumbleInit(p.phone) == 0;
  }
#endif
}

bool handleGamepadEvent(const SDL_Event& e, std::vector<InputEvent>& out) {
  Pads& p = pads();
  InputEvent ev{};
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // `which` is the device index here; the pad is known by its instance id from now on.
      SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which);
      // True means the event was a pad's, even when it yields no input: here the open failed.
      if (!c) return true;
      const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
      if (p.open.count(id)) {
        SDL_GameControllerClose(c);  // already open (SDL repeats pads present at start)
        return true;
      }
      p.open[id] = c;
      ev.kind = InputEvent::PadConnect;
      out.push_back(ev);
      return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
      // On removal `which` is already the instance id, the table's key, unlike the index sent on
      // adding.
      auto it = p.open.find(e.cdevice.which);
      if (it == p.open.end()) return true;
      SDL_GameControllerClose(it->second);
      p.open.erase(it);
      ev.kind = InputEvent::PadDisconnect;
      out.push_back(ev);
      return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      ev.code = buttonCode(e.cbutton.button);
      if (ev.code < 0) return true;
      ev.kind = e.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::PadButtonDown : InputEvent::PadButtonUp;
      out.push_back(ev);
      return true;
    case SDL_CONTROLLERAXISMOTION:
      ev.code = axisCode(e.caxis.axis);
      if (ev.code < 0) return true;
      ev.kind = InputEvent::PadAxis;
      // SDL's axis runs from -32768 to 32767, so full negative divides to just below -1 and the
      // clamp brings it back.
      ev.value = std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, -1.0f, 1.0f);
      out.push_back(ev);
      return true;
    default: return false;
  }
}

void rumble(float strength, float seconds) {
  Pads& p = pads();
  // Written as negated comparisons so that NaN is turned away along with zero and negatives.
  if (!(strength > 0) || !(seconds > 0)) return;
  // Strength 0.5 gives 32767 here after truncation, and 24575 for the heavy motor below.
  const Uint16 level = static_cast<Uint16>(std::clamp(strength, 0.0f, 1.0f) * 65535.0f);
  // One call lasts two seconds at most: 5 seconds becomes 2000 ms.
  const Uint32 ms = static_cast<Uint32>(std::lround(std::clamp(seconds, 0.0f, 2.0f) * 1000.0f));
  // The heavy motor a little under the light one: a blow, not a buzz.
  for (auto& [id, c] : p.open) SDL_GameControllerRumble(c, static_cast<Uint16>(level * 3 / 4), level, ms);
  if (p.phoneRumble) SDL_HapticRumblePlay(p.phone, std::clamp(strength, 0.0f, 1.0f), ms);
}

int gamepadsOpen() { return static_cast<int>(pads().open.size()); }

}  // namespace iron
