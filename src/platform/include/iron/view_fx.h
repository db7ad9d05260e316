// What the screen shows beyond the scene's own state: the camera views placed after the late
// steps (CameraView), and the feedback on a landed hit, which is drawn only: the struck model's
// flash and knock-back, sparks at the contact, a shake of the view and a red flash at the
// screen's edges. None of it moves an object, touches the time scale or draws from the game's
// random numbers, so the state file and the digest are the same with or without it; only the
// hit's sound (with its pitch) joins the sounds list.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "iron/engine.h"

namespace iron {

class CameraView;

class ViewEffects : public System {
 public:
  explicit ViewEffects(Engine& engine);
  void sceneUnloading(Scene& scene) override;
  void afterLate() override;

  void add(CameraView* v);
  void remove(CameraView* v);
  const std::vector<CameraView*>& views() const { return views_; }

  struct Hit {
    GameObject* model = nullptr;  // flashed and knocked back
    vec3 contact{0, 0, 0};        // where the sparks fly from
    vec3 push{0, 0, 0};           // the way the blow goes (the knock-back and the sparks)
    std::string sound;            // a sound of content/sounds ("" none)
    bool strong = false;          // shakes the view
    bool hero = false;            // the hero is struck: a red flash and red screen edges
  };
  // A hit that landed in this frame: its sound starts now.
  void hit(const Hit& h);
  // An enemy or the chased car went down: a strong shake.
  void kill();

  // What the renderer reads.
  struct Struck {
    ObjectId id;
    float flash;  // 0..1 toward `color`
    vec3 offset;  // world units, the knock-back of the model's parts
    vec4 color;
  };
  const std::vector<Struck>& struck() const { return struck_; }
  struct Spark {
    vec3 position, velocity;
    float age, life;
  };
  const std::vector<Spark>& sparks() const { return sparks_; }
  vec4 sparkColor(const Spark& s) const;
  float sparkSize(const Spark& s) const;
  // The view's shake now: x along its right, y along its up (world units).
  vec2 shake() const { return shake_; }
  float edgeFlash() const { return edge_; }  // 0..1

  // Off: nothing is drawn (the hit sounds still play). For comparing runs.
  bool drawn = true;
  // Learns a hit sound's length ahead of its first play, so that play reads no file.
  void preloadSound(const std::string& name) { soundSeconds(engine_, name); }

  static constexpr float kFlashSeconds = 0.08f;
  static constexpr float kRecoilSeconds = 0.15f;
  static constexpr float kRecoilMetres = 0.18f;

 private:
  struct Blow {
    ObjectId id;
    vec3 push;
    float age;
    bool hero;
  };
  void advance(float dt, float realDt);
  double soundSeconds(Engine& engine, const std::string& name);

  Engine& engine_;
  std::vector<CameraView*> views_;
  std::vector<Blow> blows_;
  std::vector<Struck> struck_;
  std::vector<Spark> sparks_;
  float trauma_ = 0, edge_ = 0, shakeTime_ = 0;
  vec2 shake_{0, 0};
  Random random_;  // its own: the game's numbers are never drawn for a look
  std::map<std::string, double> lengths_;
};

ViewEffects* viewEffects(Engine& engine);

}  // namespace iron
