// Gamepads through SDL's game controller API, plugged in and out while the game runs, and
// vibration: rumble on every open gamepad and, on a phone, a short buzz of its motor.
#pragma once

#include <vector>

#include "iron/input.h"

union SDL_Event;

namespace iron {

// Starts the game controller (and, where there is one, haptic) subsystems; pads already plugged
// in arrive as device-added events.
void openGamepads();
// Turns one window event of a gamepad into input events; false when the event is not a pad's.
bool handleGamepadEvent(const SDL_Event& e, std::vector<InputEvent>& out);
// Strength 0..1 for `seconds` on every open pad, and on the phone's motor.
void rumble(float strength, float seconds);
// Pads open now.
int gamepadsOpen();

}  // namespace iron
