// The page around the game in a browser (see page.cpp). Built only for the web.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/game_run.h"
#include "iron/ui.h"

namespace app::web {

struct WebGame {
  std::unique_ptr<GameRun> run;
  std::vector<iron::InputEvent> events;
  double lastWall = 0;
  int lastScene = -1;
  bool hidden = false;
  iron::UiSystem::Insets safeCss;  // the screen's safe-area insets in CSS pixels
  float cssWidth = 0;              // the canvas's width in CSS pixels when they were measured
  int touchesSeen = 0;  // the most touches held at once, for the page's tests
  std::string stateText;
};

extern WebGame* g_game;

// The browser's run: the canvas's window and sound, progress and settings on the IndexedDB-backed
// save folder, the page's device; false with the reason in `error`.
bool describePage(const std::string& contentRoot, RunDescription& d, std::string& error);
// Ends the page's main loop and tells the page why (empty: the game quit).
void stop(const std::string& why);
// After a frame: the touches seen, and a new scene told to the page.
void sceneSeen(WebGame& g);
// Before a frame: the screen's safe area, which the page measures in CSS pixels, in the drawing
// buffer's pixels for the layout.
void applySafeArea(WebGame& g);

}  // namespace app::web
