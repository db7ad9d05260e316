#include "monkey/monkey.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "iron/kits.h"
#include "platform/systems.h"
#include "iron/ui.h"
#include "shell/game_state.h"
#include "shell/main_menu.h"
#include "support/test_support.h"

namespace monkey {

long residentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

size_t heapInUse() { return mallinfo2().uordblks; }

namespace {
// Keys a player reaches on a desktop: movement, fire, the hero's moves, the back key.
const char* const kKeys[] = {"W", "A",     "S",      "D",    "Up",        "Down",     "Left",  "Right",
                             "Space", "LeftShift", "Escape", "Return", "E", "Q", "F", "R",
                             "Tab",   "LeftCtrl",  "1",      "2",      "3", "X", "Z", "C"};
}  // namespace

Monkey::Monkey(uint64_t seed, std::string contentRoot) : root_(std::move(contentRoot)), rng_(seed), seed_(seed) {
  testing_support::registerAllTypes();
  std::string err;
  catalogue_ = iron::Catalogue::load(root_, err);
  if (!catalogue_) throw std::runtime_error(err);
  prefs_ = std::make_unique<iron::SqlitePrefs>(":memory:");
}

Monkey::~Monkey() { engine_.reset(); }

bool Monkey::restart(int scene, int hero) {
  if (engine_) collectFaults();
  engine_.reset();
  fingers_.clear();
  keys_.clear();
  presses_.clear();
  logSeen_ = 0;
  hero_ = hero;
  game::resetSharedStatics();
  iron::EngineConfig cfg;
  cfg.contentRoot = root_;
  cfg.seed = seed_ + counts_.restarts;
  engine_.reset();
  device_ = std::make_unique<iron::DeviceLog>();
  iron::Services services(prefs_.get());
  services.device = device_.get();
  engine_ = std::make_unique<iron::Engine>(cfg, catalogue_, services, game::sharedStatics());
  device_->stampWith(&engine_->time.frame);
  iron::attachCoreSystems(*engine_);
  game::preselectHero(hero);  // as the menu leaves it
  ++counts_.restarts;
  ++counts_.loads;
  if (!engine_->start(scene)) {
    error_ = "scene " + std::to_string(scene) + ": " + engine_->error();
    return false;
  }
  return true;
}

void Monkey::load(int scene) { engine_->loadScene(scene, true); }

void Monkey::collectFaults() {
  const auto& log = engine_->log();
  for (; logSeen_ < log.size(); ++logSeen_)
    if (log[logSeen_].kind == "fault")
      faults_.push_back("scene " + std::to_string(engine_->sceneIndex()) + ", frame " +
                        std::to_string(log[logSeen_].frame) + ": " + log[logSeen_].text);
}

std::vector<iron::InputEvent> Monkey::randomInput() {
  using iron::InputEvent;
  std::vector<InputEvent> ev;
  const float w = static_cast<float>(engine_->input.screenWidth), h = static_cast<float>(engine_->input.screenHeight);

  // Fingers: down anywhere, wander for a random time, lift (now and then cancelled).
  for (auto it = fingers_.begin(); it != fingers_.end();) {
    if (--it->framesLeft <= 0) {
      InputEvent e{chance(0.05) ? InputEvent::TouchCancel : InputEvent::TouchUp};
      e.finger = it->id;
      e.pos = it->pos;
      ev.push_back(e);
      it = fingers_.erase(it);
      continue;
    }
    if (chance(0.7)) {
      it->pos.x = std::clamp(it->pos.x + uniform(-60, 60), -20.0f, w + 20);
      it->pos.y = std::clamp(it->pos.y + uniform(-60, 60), -20.0f, h + 20);
      InputEvent e{InputEvent::TouchMove};
      e.finger = it->id;
      e.pos = it->pos;
      ev.push_back(e);
    }
    ++it;
  }
  if (fingers_.size() < 4 && chance(0.06)) {
    Finger f{nextFinger_++, {uniform(0, w), uniform(0, h)}, chance(0.5) ? 1 + below(6) : 1 + below(240)};
    InputEvent e{InputEvent::TouchDown};
    e.finger = f.id;
    e.pos = f.pos;
    ev.push_back(e);
    fingers_.push_back(f);
    ++counts_.touches;
  }

  // Taps on what the screen shows: a button that takes presses, pressed by its path or by a
  // finger on its middle.
  for (auto it = presses_.begin(); it != presses_.end();) {
    if (--it->framesLeft <= 0) {
      InputEvent e{InputEvent::Release};
      e.path = it->path;
      ev.push_back(e);
      it = presses_.erase(it);
    } else {
      ++it;
    }
  }
  if (chance(0.04)) {
    // The draw list is what the renderer walks after the frame: every entry must still be alive.
    std::vector<std::pair<std::string, iron::vec2>> buttons;
    for (iron::UIRect* r : engine_->ui().drawList()) {
      iron::Button* b = r->gameObject->get<iron::Button>();
      if (b && b->acceptsPress() && r->gameObject->activeInHierarchy() && r->laidOut)
        buttons.emplace_back(r->gameObject->path(), r->rect.center());
    }
    if (!buttons.empty()) {
      const auto& [path, centre] = buttons[static_cast<size_t>(below(static_cast<int>(buttons.size())))];
      ++counts_.taps;
      if (chance(0.5)) {
        InputEvent e{InputEvent::Press};
        e.path = path;
        ev.push_back(e);
        presses_.push_back({path, 1 + below(chance(0.8) ? 3 : 90)});
      } else if (fingers_.size() < 5) {
        Finger f{nextFinger_++, centre, 1 + below(chance(0.8) ? 3 : 90)};
        InputEvent e{InputEvent::TouchDown};
        e.finger = f.id;
        e.pos = f.pos;
        ev.push_back(e);
        fingers_.push_back(f);
      }
    }
  }

  // Keys, held for a random time; now and then the mouse.
  for (auto it = keys_.begin(); it != keys_.end();) {
    if (--it->framesLeft <= 0) {
      InputEvent e{InputEvent::KeyUp};
      e.code = it->code;
      ev.push_back(e);
      it = keys_.erase(it);
    } else {
      ++it;
    }
  }
  if (keys_.size() < 4 && chance(0.05)) {
    const int code = iron::keyCode(kKeys[below(static_cast<int>(std::size(kKeys)))]);
    if (code >= 0 && std::none_of(keys_.begin(), keys_.end(), [&](const Held& k) { return k.code == code; })) {
      InputEvent e{InputEvent::KeyDown};
      e.code = code;
      ev.push_back(e);
      keys_.push_back({code, 1 + below(chance(0.5) ? 4 : 180)});
      ++counts_.keys;
    }
  }
  if (chance(0.02)) {
    InputEvent e{chance(0.5) ? InputEvent::MouseDown : InputEvent::MouseUp};
    e.code = below(3);
    e.pos = {uniform(0, w), uniform(0, h)};
    InputEvent m{InputEvent::MouseMove};
    m.pos = e.pos;
    ev.push_back(m);
    ev.push_back(e);
  }
  return ev;
}

bool Monkey::frame(double dt, bool wild) {
  std::vector<iron::InputEvent> ev;
  if (wild) ev = randomInput();
  const int scene = engine_->sceneIndex();
  const uint64_t loadsBefore = engine_->sceneLoads();
  const bool goOn = engine_->frame(ev, dt);
  ++counts_.frames;
  counts_.loads += engine_->sceneLoads() - loadsBefore;
  if (engine_->sceneLoads() != loadsBefore) {
    // The old scene's fingers and presses went with it.
    presses_.clear();
  }
  collectFaults();
  if (goOn) return true;
  if (engine_->quitRequested() && !engine_->failed()) {
    ++counts_.quits;
    return restart(scene, hero_);
  }
  error_ = "scene " + std::to_string(scene) + ": " + engine_->error();
  return false;
}

}  // namespace monkey
