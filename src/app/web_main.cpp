// The game in a phone's (or a desktop's) browser: the same GameRun as the desktop game, stepped by
// the browser's animation frames; the page around it is app/web/page.cpp. Built only for the web.
#include <emscripten.h>

#include "app/web/page.h"
#include "iron/content.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"

using app::web::WebGame;

namespace {

void frame(void*) {
  WebGame& g = *app::web::g_game;
  if (g.hidden) return;
  const double now = g.run->backend().now();
  const double dt = now - g.lastWall;
  g.lastWall = now;
  g.events.clear();
  g.run->pollWindow(g.events);
  app::web::applySafeArea(g);
  const bool goOn = g.run->step(g.events, dt);
  app::web::sceneSeen(g);
  if (!goOn) app::web::stop(g.run->failed() ? g.run->error() : "");
}

}  // namespace

int main() {
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
  app::RunDescription description;
  std::string err;
  if (!app::web::describePage("/content", description, err)) {
    app::web::stop(err);
    return 1;
  }
  auto* g = new WebGame;
  app::web::g_game = g;
  g->run = std::make_unique<app::GameRun>(std::move(description));
  if (!g->run->start()) {
    app::web::stop(g->run->error());
    return 1;
  }
  app::web::sceneSeen(*g);
  g->lastWall = g->run->backend().now();
  // The browser calls frame() before each repaint; main returns and the page lives on.
  emscripten_set_main_loop_arg(frame, nullptr, 0, false);
  return 0;
}
