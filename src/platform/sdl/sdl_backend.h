// The SDL corner: the window with its GL context, window events as input events, the save
// folder, and sound through SDL2_mixer.
#pragma once

#include <memory>
#include <string>

#include "platform/backend.h"
#include "iron/services.h"

namespace iron {

class Engine;
class GlRenderer;

// A window (or, with `offscreen`, SDL's offscreen driver for headless screenshots). The window
// keeps landscape, is resizable and draws at the screen's full pixel density; a GL 3.3 core
// context, or GLES 3.0 on phones and with IRONSHIFT_GLES=1 set.
std::unique_ptr<Backend> makeSdlBackend(bool offscreen, int width, int height, bool gizmos, std::string& error);
// Content files are read through SDL_RWops from now on (which also reads an app bundle).
void installSdlFileReader();
// The renderer of an SDL backend (null for any other backend), for tests and benchmarks.
GlRenderer* rendererOf(Backend& backend);
// Sound through SDL2_mixer; headless runs use SDL's dummy driver. Never null.
std::unique_ptr<AudioDevice> makeSdlAudio(const std::string& contentRoot, bool headless);
// A file in the user's save folder.
std::string userSavePath(const std::string& file);
// The window's device: web pages and the screen's sleep through the window, vibration on the
// gamepads (opened here, as they come and go while the window is open) and the phone's motor.
std::unique_ptr<Device> makeSdlDevice(Backend& window);

}  // namespace iron
