// Small scenes for the heroes' tests: a temporary content folder with a clip file of named,
// empty clips, and helpers to step frames and read clips.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iron/anim.h"
#include "iron/engine.h"
#include "iron/input.h"
#include "support/test_support.h"

namespace hero_tests {

// Clips with no tracks: only their names, lengths and wraps matter to the controls.
inline std::string clipFile(const std::vector<std::tuple<std::string, float, std::string>>& clips) {
  std::string s = "[";
  for (size_t i = 0; i < clips.size(); ++i) {
    const auto& [name, length, wrap] = clips[i];
    // The comma goes before each entry except the first. Names and wraps are pasted in unescaped,
    // so a quote or backslash in one would break the JSON. std::to_string writes a length such as
    // 0.6f as 0.600000.
    s += (i ? "," : "") + std::string("{\"name\": \"") + name + "\", \"length\": " + std::to_string(length) +
         ", \"wrap\": \"" + wrap + "\", \"tracks\": []}";
  }
  return s + "]";
}

// Members are destroyed in reverse order, so the game goes before the content folder it was
// started from. Until start() has run, game is null and the other helpers must not be called.
struct HeroGame {
  testing_support::TempContent content;
  std::unique_ptr<testing_support::TestGame> game;

  // Writes scene 0 and starts it. `clips` go to clips/hero.json.
  void start(const std::string& scene, const std::string& clips = "[]", iron::EngineConfig cfg = {}) {
    content.file("clips/hero.json", clips);
    content.scene(0, scene);
    game = std::make_unique<testing_support::TestGame>(content, cfg);
    // A failed ASSERT returns from start() only, so the calling test still runs on.
    ASSERT_TRUE(game->start(0)) << game->engine().error();
  }
  iron::Engine& engine() { return game->engine(); }
  iron::GameObject* find(const std::string& path) {
    iron::GameObject* o = game->find(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  template <class T>
  T* get(const std::string& path) {
    iron::GameObject* o = find(path);
    return o ? o->get<T>() : nullptr;
  }
  bool frame(const std::vector<iron::InputEvent>& events = {}, double dt = 1.0 / 60.0) { return game->frame(events, dt); }
  bool frame(const iron::InputEvent& e) { return game->frame({e}); }
  // Sends no events: 60 calls at the default step are one second, and keys pressed earlier stay
  // down.
  void frames(int n, double dt = 1.0 / 60.0) {
    for (int i = 0; i < n; ++i) frame({}, dt);
  }
  bool playing(const std::string& path, const std::string& clip) {
    auto* p = get<iron::ClipPlayer>(path);
    return p && p->isPlaying(clip);
  }
  // A mistyped path fails the test inside find(), so EXPECT_FALSE(active(...)) cannot pass on an
  // object that does not exist.
  bool active(const std::string& path) {
    iron::GameObject* o = find(path);
    return o && o->activeInHierarchy();
  }
  iron::vec3 pos(const std::string& path) {
    iron::GameObject* o = find(path);
    // NAN compares false with everything, so a position check on a missing object fails too.
    return o ? o->transform.position() : iron::vec3(NAN);
  }
  std::vector<std::string> log(const std::string& kind) const {
    std::vector<std::string> out;
    for (auto& l : game->engine().log())
      if (l.kind == kind) out.push_back(l.text);
    return out;
  }
};

inline iron::InputEvent mouse(iron::InputEvent::Kind kind, iron::vec2 px, int button = 0) {
  iron::InputEvent e{kind};
  e.code = button;
  e.pos = px;
  return e;
}

using testing_support::touch;

// A key counts as held from its down event until a matching call with down = false.
inline iron::InputEvent key(const char* name, bool down) {
  iron::InputEvent e{down ? iron::InputEvent::KeyDown : iron::InputEvent::KeyUp};
  e.code = iron::keyCode(name);
  return e;
}

}  // namespace hero_tests
