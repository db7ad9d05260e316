// What the app loop needs from a window system: events, a clock, drawing and screenshots.
// The headless backend stands in for the window in tests; the SDL backend is the real one.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "iron/input.h"

namespace iron {

class Engine;

class Backend {
 public:
  virtual ~Backend() = default;
  // Adds this frame's window events; false when the window was closed.
  virtual bool pollEvents(std::vector<InputEvent>& out) { return true; }
  // Seconds since some fixed start, for the real frame time.
  virtual double now() { return 0; }
  // Draws the frame; with `present` false only renders (for a screenshot).
  virtual void render(Engine& engine, bool present) {}
  virtual bool screenshot(Engine& engine, const std::string& pngPath, std::string& error) {
    error = "this build cannot render";
    return false;
  }
  // Keys already held when the game starts.
  virtual std::vector<int> keysHeldAtStart() { return {}; }
  // The app went to the background (true) or came back (false).
  virtual bool backgroundChanged(bool& inBackground) { return false; }
  virtual void setScreenAwake(bool on) {}
  virtual void openUrl(const std::string& url) {}
  virtual int width() const { return 1280; }
  virtual int height() const { return 720; }
};

}  // namespace iron
