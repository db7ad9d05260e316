// Clips as keyframes over a model's parts, the clip player that plays them, and the animator
// whose boolean flags choose a state's clip. Advanced by the scaled frame time.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "iron/fields.h"

namespace iron {

enum class WrapMode { Loop, Once, Clamp };

struct ClipTrack {
  std::string part;      // object path below the player's object ("" = the object itself)
  std::string property;  // "position", "euler" (degrees) or "scale"
  std::vector<float> times;   // seconds, in order, within the clip
  std::vector<vec3> values;
  int kind = 0;               // the property as a number: 0 position, 1 euler, 2 scale
};

struct Clip {
  std::string name;
  float length = 1;
  WrapMode wrap = WrapMode::Loop;
  int layer = 0;
  std::vector<ClipTrack> tracks;
};

// Plays clips on a model. Play stops the other clips of the clip's layer and starts the clip
// unless it is already playing; a "once" clip stops and rewinds at its end; a "clamp" clip holds
// its last pose and still counts as playing; speed persists until set again.
//
// Sampling: keys are interpolated linearly; "euler" keys per component in degrees (so keys 0 and
// 360 make a full turn), the result then turned into a rotation. Clips of one layer blend by
// weight (rotations as a normalised weighted sum); a layer whose weights add up to less than 1
// blends with the pose the parts hold, and higher layers are applied over lower ones. A part no
// playing clip animates keeps its pose, so a stopped clip leaves its last pose behind.
class ClipPlayer : public Component {
 public:
  static void describe(Fields<ClipPlayer>& f);
  std::vector<std::string> clipFiles;  // content files of clips, each a list of clips
  std::string defaultClip;             // the clip whose length the game asks for ("" = the first)
  bool playOnActivate = false;         // plays the default clip from the start on each activation

  void play(const std::string& name);
  void crossFade(const std::string& name, float fadeSeconds = 0.3f);
  void stop(const std::string& name);
  void stopAll();
  bool isPlaying(const std::string& name) const;
  void setSpeed(const std::string& name, float speed);
  float speed(const std::string& name) const;
  void setTime(const std::string& name, float seconds);
  float time(const std::string& name) const;
  float defaultClipLength() const;
  bool hasClip(const std::string& name) const;
  // Adds a loaded clip file (the scene loader does this for the "clips" field).
  bool addClips(std::shared_ptr<const std::vector<Clip>> clips, std::string& error);

  void loaded() override;
  void onEnabled() override;
  void animate(float dt) override;

  struct State {
    const Clip* clip = nullptr;
    float time = 0;
    float speed = 1;
    bool playing = false;
    float weight = 0;   // blend weight, 0..1
    float fadeRate = 0; // weight change per second while cross-fading
  };
  const std::vector<State>& states() const { return states_; }

 private:
  struct Binding {
    ObjectId part;
    int blend = -1;        // its part's and property's entry in blends_, once bound
    bool missing = false;  // the path names no object: reported once, then skipped
    uint32_t key = 1;      // the key after the last sampled time, where the next look starts
    vec3 euler{NAN};       // the last rotation sampled, and as a quaternion
    quat rotation{1, 0, 0, 0};
  };
  // One property of one part, summed over the clips of one layer in a frame (weight 0 between).
  struct Blend {
    ObjectId id;
    int property;  // 0 position, 1 euler, 2 scale
    GameObject* part = nullptr;
    vec3 sum{0};
    quat rot{0, 0, 0, 0};
    float weight = 0;
  };
  int find(const std::string& name) const;
  int require(const std::string& name, const char* what) const;
  void stopState(State& s);
  GameObject* bind(size_t state, size_t track);
  void apply(int layer);

  std::vector<std::shared_ptr<const std::vector<Clip>>> clips_;
  std::vector<State> states_;
  std::vector<std::vector<Binding>> bindings_;  // per state, per track
  std::vector<int> layers_;                     // the layers in use, ascending
  std::vector<Blend> blends_;                   // one per part and property its tracks move
  std::vector<int> summed_;                     // scratch: the blends summed in this layer, in order
  std::vector<size_t> ending_;                  // scratch: "once" clips that end this frame
};

// Boolean flags that choose the state's clip on the clip player of the same object.
class Animator : public Component {
 public:
  static void describe(Fields<Animator>& f);
  // Each state: a flag name and the clip it plays while the flag is true; the first state
  // whose flag is set wins, else `defaultClip` plays. A change of state cross-fades (0.3 s).
  std::vector<std::string> flags;
  std::vector<std::string> clips;
  std::string defaultClip;
  void setBool(const std::string& flag, bool value);
  bool getBool(const std::string& flag) const;
  // The clip of the state chosen now ("" when no flag is set and there is no default).
  const std::string& chosenClip() const;
  void loaded() override;
  void onEnabled() override;
  void update() override;

 private:
  std::map<std::string, bool> values_;
  std::string current_;  // the clip last handed to the clip player
  bool started_ = false;
};

// Loads (and caches) a clip file; errors name the file and the place in it. `file` is below the
// content root ("clips/robot.json").
std::shared_ptr<const std::vector<Clip>> loadClipFile(const std::string& contentRoot, const std::string& file,
                                                      std::string& error);
void registerAnimTypes(TypeRegistry& r);

}  // namespace iron
