/*
 * Loads keyframed clips from JSON files and plays them on the parts of a model. A file that passes
 * its checks is cached and shared read-only between players. A player holds one state per clip
 * with its time, weight and fade: animate() first moves the playing states on, then apply() mixes
 * their poses one layer at a time into the part transforms, and last the clips that ran out are
 * stopped. An Animator on the same object turns named flags into one wanted clip and asks the
 * ClipPlayer for it when that choice changes.
 */
#include "iron/anim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <cstring>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"

namespace iron {

namespace {

std::string show(const Json& v) {
  std::string s = v.dump();
  // Keeps error lines short: a longer text becomes 37 characters and three dots, 40 in all.
  if (s.size() > 40) s = s.substr(0, 37) + "...";
  return s;
}

// Escapes a key for use in a JSON Pointer: "a/b~c" becomes "a~1b~0c". Working character by
// character keeps the new "~" from being escaped again.
std::string token(const std::string& key) {
  std::string t;
  for (char ch : key) {
    if (ch == '~') t += "~0";
    else if (ch == '/') t += "~1";
    else t += ch;
  }
  return t;
}

// The bound of 1e9 also keeps the later conversion to float finite, as a large double could become
// infinity there.
bool finiteNumber(const Json& v) { return v.is_number() && std::isfinite(v.get<double>()) && std::fabs(v.get<double>()) <= 1e9; }

bool validPartPath(const std::string& p) {
  if (p.empty()) return true;
  size_t start = 0;
  // The test is <= so that a trailing slash is caught: for "Arm/" start reaches 4, the size, and
  // the empty last name is refused, as in "/Arm" and "Arm//Fist".
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (end == start) return false;
    start = end + 1;
  }
  return true;
}

// Reads a clip file's document; false with `error` set to "FILE: POINTER: what was expected".
bool parseClips(const Json& j, const std::string& file, std::vector<Clip>& out, std::string& error) {
  // Returns false itself, so a check can set the message and leave in one statement.
  auto fail = [&](const std::string& ptr, const std::string& what) {
    error = file + ": " + (ptr.empty() ? "/" : ptr) + ": " + what;
    return false;
  };
  if (!j.is_array()) return fail("", "expected a list of clips");
  for (size_t i = 0; i < j.size(); ++i) {
    const std::string p = "/" + std::to_string(i);
    const Json& c = j[i];
    if (!c.is_object()) return fail(p, "expected a clip {\"name\", \"length\", \"wrap\", \"layer\", \"tracks\"}");
    // Without this a misspelt optional key such as "warp" would go unnoticed and the clip would
    // keep its default.
    for (auto& [k, v] : c.items())
      if (k != "name" && k != "length" && k != "wrap" && k != "layer" && k != "tracks")
        return fail(p + "/" + token(k), "unknown key '" + k + "'; expected name, length, wrap, layer or tracks");
    Clip clip;
    if (!c.contains("name") || !c["name"].is_string() || c["name"].get<std::string>().empty())
      return fail(p + "/name", "expected the clip's name (a non-empty string)");
    clip.name = c["name"].get<std::string>();
    // Covers names within this file only; addClips() checks them across a player's files.
    for (auto& other : out)
      if (other.name == clip.name) return fail(p + "/name", "a second clip named \"" + clip.name + "\"");
    // A length above 0 matters to animate(), which divides by it with fmod to wrap a looping clip.
    if (!c.contains("length") || !finiteNumber(c["length"]) || c["length"].get<double>() <= 0)
      return fail(p + "/length", "expected the clip's length in seconds (a number above 0)");
    clip.length = c["length"].get<float>();
    if (c.contains("wrap")) {
      const Json& w = c["wrap"];
      // A value that is not a string becomes "" and so ends in the same error as an unknown word.
      const std::string ws = w.is_string() ? w.get<std::string>() : "";
      if (ws == "loop") clip.wrap = WrapMode::Loop;
      else if (ws == "once") clip.wrap = WrapMode::Once;
      else if (ws == "clamp") clip.wrap = WrapMode::Clamp;
      else return fail(p + "/wrap", "expected \"loop\", \"once\" or \"clamp\", got " + show(w));
    }
    if (c.contains("layer")) {
      const Json& l = c["layer"];
      // Only JSON integers pass: 3.0 is refused, being read as a floating-point number.
      if (!l.is_number_integer() || l.get<long long>() < 0 || l.get<long long>() > 31)
        return fail(p + "/layer", "expected a layer number from 0 to 31, got " + show(l));
      clip.layer = l.get<int>();
    }
    if (!c.contains("tracks") || !c["tracks"].is_array()) return fail(p + "/tracks", "expected a list of tracks");
    const Json& tracks = c["tracks"];
    for (size_t t = 0; t < tracks.size(); ++t) {
      const std::string tp = p + "/tracks/" + std::to_string(t);
      const Json& tr = tracks[t];
      if (!tr.is_object()) return fail(tp, "expected a track {\"part\", \"property\", \"keys\"}");
      for (auto& [k, v] : tr.items())
        if (k != "part" && k != "property" && k != "keys")
          return fail(tp + "/" + token(k), "unknown key '" + k + "'; expected part, property or keys");
      ClipTrack track;
      if (tr.contains("part")) {
        if (!tr["part"].is_string() || !validPartPath(tr["part"].get<std::string>()))
          return fail(tp + "/part", "expected a path of part names below the model (\"Arm/Fist\"), or \"\" for the model itself");
        track.part = tr["part"].get<std::string>();
      }
      // A missing key gives a null value, which the message below then shows as what was found.
      const Json& prop = tr.value("property", Json());
      track.property = prop.is_string() ? prop.get<std::string>() : "";
      // The kind numbers are relied on further down: apply() averages kind 1 as quaternions and
      // the other two as plain vectors, and bind() pairs them with a part to find its blend entry.
      if (track.property == "position") track.kind = 0;
      else if (track.property == "euler") track.kind = 1;
      else if (track.property == "scale") track.kind = 2;
      else return fail(tp + "/property", "expected \"position\", \"euler\" or \"scale\", got " + show(prop));
      if (!tr.contains("keys") || !tr["keys"].is_array() || tr["keys"].empty())
        return fail(tp + "/keys", "expected a non-empty list of keys [time, x, y, z]");
      const Json& keys = tr["keys"];
      for (size_t k = 0; k < keys.size(); ++k) {
        const std::string kp = tp + "/keys/" + std::to_string(k);
        const Json& key = keys[k];
        if (!key.is_array() || key.size() != 4 || !finiteNumber(key[0]) || !finiteNumber(key[1]) ||
            !finiteNumber(key[2]) || !finiteNumber(key[3]))
          return fail(kp, "expected a key [time, x, y, z] of finite numbers, got " + show(key));
        const float time = key[0].get<float>();
        // Both sides are floats rounded the same way, so a key written with the clip's exact
        // length is accepted.
        if (time < 0 || time > clip.length)
          return fail(kp + "/0", "key time " + show(key[0]) + " is outside the clip (0 to " + show(c["length"]) + " s)");
        // Equal times are allowed and make a jump: with keys at 0, 0.5, 0.5 and 1, sampling at 0.5
        // takes the later of the two.
        if (!track.times.empty() && time < track.times.back())
          return fail(kp + "/0", "key time " + show(key[0]) + " comes before the previous key's " +
                                     show(keys[k - 1][0]) + "; keys must be in time order");
        track.times.push_back(time);
        track.values.push_back(vec3(key[1].get<float>(), key[2].get<float>(), key[3].get<float>()));
      }
      clip.tracks.push_back(std::move(track));
    }
    // Clips are added as they pass, so after a failure `out` may hold the earlier ones;
    // loadClipFile() then drops the whole list.
    out.push_back(std::move(clip));
  }
  return true;
}

std::map<std::string, std::shared_ptr<const std::vector<Clip>>>& clipCache() {
  // Nothing in this code removes an entry, so a file changed on disk is not read again while the
  // program runs.
  static std::map<std::string, std::shared_ptr<const std::vector<Clip>>> cache;
  return cache;
}

// The track's value at `t`; `key` is the key after the last time sampled, a clip's time mostly
// staying between the same two keys from one frame to the next.
vec3 sample(const ClipTrack& tr, float t, uint32_t& key) {
  const std::vector<float>& ts = tr.times;
  // These two returns hold the end values outside the keys and settle a track with a single key.
  // Past them t lies strictly between the first and last time, so the search below finds a k from
  // 1 to size - 1.
  if (t <= ts.front()) return tr.values.front();
  if (t >= ts.back()) return tr.values.back();
  // The remembered key is only a hint: 0 means none yet, and after a jump or a loop the test fails
  // and a binary search finds the pair.
  size_t k = key;
  if (k == 0 || k >= ts.size() || !(ts[k - 1] <= t && t < ts[k]))
    k = static_cast<size_t>(std::upper_bound(ts.begin(), ts.end(), t) - ts.begin());
  key = static_cast<uint32_t>(k);
  // With keys at 0.2 and 0.6 and t at 0.3, u is 0.25, so a value going from 10 to 20 gives 12.5.
  // The divisor is above 0 because ts[k - 1] <= t < ts[k].
  const float u = (t - ts[k - 1]) / (ts[k] - ts[k - 1]);
  return tr.values[k - 1] + (tr.values[k] - tr.values[k - 1]) * u;
}

}  // namespace

std::shared_ptr<const std::vector<Clip>> loadClipFile(const std::string& contentRoot, const std::string& file,
                                                      std::string& error) {
  if (!safeContentPath(file)) {
    error = file + ": expected a clip file path inside content/ (\"clips/robot.json\")";
    return nullptr;
  }
  // The content root is part of the key, so the same relative path under two roots stays two
  // entries.
  const std::string key = contentRoot + "/" + file;
  auto& cache = clipCache();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  auto text = readContentFile(contentRoot, file, ContentKind::Clips);
  if (!text) {
    error = file + ": " + text.why;
    return nullptr;
  }
  Json j;
  std::string why;
  if (!parseContentJson(*text, j, why)) {
    error = file + ": " + why;
    return nullptr;
  }
  auto clips = std::make_shared<std::vector<Clip>>();
  if (!parseClips(j, file, *clips, error)) return nullptr;
  // Only a parsed file is stored; one that failed is read and checked again at the next request.
  cache[key] = clips;
  return clips;
}

// --- clip player -----------------------------------------------------------------------------

void ClipPlayer::describe(Fields<ClipPlayer>& f) {
  // "clips" loads before "defaultClip" (a component's keys are read in name order); each checks
  // the other so that a default naming no clip is refused whichever way round.
  f.custom("clips", FieldKind::StringList, [](ClipPlayer& p, const Json& v, LoadContext& ctx) {
     if (!readStringList(v, ctx, p.clipFiles)) return;
     const std::string& root = contentRoot(ctx);
     // All of these go together: states_ point into the clips held by clips_, and bindings_ is
     // indexed by state and refers to blends_ by position.
     p.clips_.clear();
     p.states_.clear();
     p.bindings_.clear();
     p.blends_.clear();
     p.layers_.clear();
     bool ok = true;
     for (const std::string& file : p.clipFiles) {
       std::string err;
       auto clips = loadClipFile(root, file, err);
       if (!clips || !p.addClips(clips, err)) {
         // The loop goes on after a bad file, so one load reports the faults of all the files
         // listed.
         contentError(ctx, objectPath(ctx) + ": ClipPlayer: " + err);
         ok = false;
       }
     }
     // Skipped when a file failed, as the default clip may be in that very file and a second error
     // would mislead.
     if (ok && !p.defaultClip.empty() && !p.hasClip(p.defaultClip))
       contentError(ctx, objectPath(ctx) + ": ClipPlayer: the default clip \"" + p.defaultClip +
                             "\" is in none of its clip files");
   })
      .custom("defaultClip", FieldKind::String, [](ClipPlayer& p, const Json& v, LoadContext& ctx) {
        if (!readString(v, ctx, p.defaultClip)) return;
        // No states means the clips are not loaded yet or failed to load, so there is nothing to
        // check the name against here.
        if (!p.states_.empty() && !p.defaultClip.empty() && !p.hasClip(p.defaultClip))
          contentError(ctx, objectPath(ctx) + ": ClipPlayer: the default clip \"" + p.defaultClip +
                                "\" is in none of its clip files");
      })
      .flag("playOnActivate", &ClipPlayer::playOnActivate);
}

bool ClipPlayer::addClips(std::shared_ptr<const std::vector<Clip>> clips, std::string& error) {
  if (!clips) return false;
  // All names are checked before any state is added, so a refused file leaves the player as it
  // was.
  for (const Clip& c : *clips)
    if (find(c.name) >= 0) {
      error = "the clip \"" + c.name + "\" is defined twice in its clip files";
      return false;
    }
  for (const Clip& c : *clips) {
    State s;
    // Points into the shared list, which stays valid because clips_ keeps a reference to it.
    s.clip = &c;
    states_.push_back(s);
    // Added in step with states_, one binding per track, so that bindings_[i][t] belongs to track
    // t of state i.
    bindings_.emplace_back(c.tracks.size());
    if (std::find(layers_.begin(), layers_.end(), c.layer) == layers_.end()) layers_.push_back(c.layer);
  }
  // Ascending order makes animate() apply higher layers later, over what the lower ones wrote.
  std::sort(layers_.begin(), layers_.end());
  clips_.push_back(std::move(clips));
  return true;
}

int ClipPlayer::find(const std::string& name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].clip->name == name) return static_cast<int>(i);
  return -1;
}

// Looks a clip up and raises a content fault when it is unknown. The key leaves out `what`, so
// playing and stopping the same missing clip count as one fault.
int ClipPlayer::require(const std::string& name, const char* what) const {
  const int i = find(name);
  if (i < 0)
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": ClipPlayer has no clip \"" + name +
                              "\" (asked to " + what + ")",
                          "clip-name|" + gameObject->path() + "|" + name);
  return i;
}

// Also rewinds, so the next play() starts from 0; the speed is kept.
void ClipPlayer::stopState(State& s) {
  s.playing = false;
  s.time = 0;
  s.weight = 0;
  s.fadeRate = 0;
}

// Time is not touched: a clip already playing runs on from where it is, at full weight. Only other
// clips on the same layer stop, so an upper-body clip on another layer would continue.
void ClipPlayer::play(const std::string& name) {
  const int i = require(name, "play it");
  if (i < 0) return;
  State& s = states_[static_cast<size_t>(i)];
  for (State& o : states_)
    if (&o != &s && o.playing && o.clip->layer == s.clip->layer) stopState(o);
  s.playing = true;
  s.weight = 1;
  s.fadeRate = 0;
}

void ClipPlayer::crossFade(const std::string& name, float fadeSeconds) {
  const int i = require(name, "cross-fade to it");
  if (i < 0) return;
  // Written as a negation so that NaN takes this way too, along with zero and negative times.
  if (!(fadeSeconds > 0)) {
    play(name);
    return;
  }
  State& s = states_[static_cast<size_t>(i)];
  if (!s.playing) {
    s.playing = true;
    // Only a clip that was not playing starts from 0; one caught while fading out climbs again
    // from its present weight.
    s.weight = 0;
  }
  // Weights move at a fixed rate, so asking for the same fade every frame still ends it.
  const float rate = 1.0f / fadeSeconds;
  // A fade of 0.25 s gives a rate of 4 per second, so a clip already at 0.4 is full after 0.15 s.
  s.fadeRate = s.weight < 1 ? rate : 0;
  for (State& o : states_)
    if (&o != &s && o.playing && o.clip->layer == s.clip->layer) {
      // A clip at weight 0, such as one whose own fade-in was asked for in this same frame, has
      // nothing to fade and is stopped at once.
      if (o.weight <= 0) stopState(o);
      else o.fadeRate = -rate;
    }
}

void ClipPlayer::stop(const std::string& name) {
  const int i = require(name, "stop it");
  if (i >= 0) stopState(states_[static_cast<size_t>(i)]);
}

void ClipPlayer::stopAll() {
  for (State& s : states_) stopState(s);
}

bool ClipPlayer::isPlaying(const std::string& name) const {
  const int i = require(name, "tell whether it plays");
  // A clip that is fading out still counts as playing until its weight reaches 0.
  return i >= 0 && states_[static_cast<size_t>(i)].playing;
}

void ClipPlayer::setSpeed(const std::string& name, float speed) {
  const int i = require(name, "set its speed");
  if (i >= 0) states_[static_cast<size_t>(i)].speed = speed;
}

float ClipPlayer::speed(const std::string& name) const {
  const int i = require(name, "give its speed");
  return i >= 0 ? states_[static_cast<size_t>(i)].speed : 1.0f;
}

void ClipPlayer::setTime(const std::string& name, float seconds) {
  const int i = require(name, "set its time");
  // A stopped clip takes the time as well, and play() will start from it. The range is not checked
  // here: animate() brings it into the clip by the wrap mode.
  if (i >= 0) states_[static_cast<size_t>(i)].time = std::isfinite(seconds) ? seconds : 0.0f;
}

float ClipPlayer::time(const std::string& name) const {
  const int i = require(name, "give its time");
  return i >= 0 ? states_[static_cast<size_t>(i)].time : 0.0f;
}

float ClipPlayer::defaultClipLength() const {
  if (defaultClip.empty()) {
    // Without a named default the first loaded clip stands in, the same choice onEnabled() makes.
    if (!states_.empty()) return states_[0].clip->length;
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": ClipPlayer has no clips (asked for the default clip's length)",
                          "clip-none|" + gameObject->path());
    return 0;
  }
  const int i = require(defaultClip, "give the default clip's length");
  return i >= 0 ? states_[static_cast<size_t>(i)].clip->length : 0.0f;
}

bool ClipPlayer::hasClip(const std::string& name) const { return find(name) >= 0; }

void ClipPlayer::loaded() {}

void ClipPlayer::onEnabled() {
  if (!playOnActivate) return;
  if (defaultClip.empty() && states_.empty()) {
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": ClipPlayer plays on activation but has no clips",
                          "clip-none|" + gameObject->path());
    return;
  }
  const std::string& name = defaultClip.empty() ? states_[0].clip->name : defaultClip;
  const int i = require(name, "play it on activation");
  if (i < 0) return;
  // Needed because play() does not rewind: a clip still marked as playing from before would
  // otherwise go on from its old time.
  states_[static_cast<size_t>(i)].time = 0;
  play(name);
}

GameObject* ClipPlayer::bind(size_t si, size_t ti) {
  Binding& b = bindings_[si][ti];
  // A part not found is remembered, so its path is neither searched nor reported again.
  if (b.missing) return nullptr;
  // When the stored id does not resolve, the path is walked again, which also finds a new part put
  // in the old one's place.
  if (GameObject* o = scene().resolve(b.part)) return o;
  const std::string& path = states_[si].clip->tracks[ti].part;
  GameObject* cur = gameObject;
  size_t start = 0;
  // "Arm/Fist" goes to the child Arm, then to its child Fist, and ends with start at 9, past the
  // size of 8. An empty path skips the loop and leaves the model itself.
  while (cur && !path.empty() && start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    cur = cur->child(path.substr(start, end - start));
    start = end + 1;
  }
  if (cur) {
    b.part = cur->id();
    const int kind = states_[si].clip->tracks[ti].kind;
    // One entry serves each pair of part and property, so clips that move the same part add into
    // the same sums.
    auto same = [&](const Blend& e) { return e.id == b.part && e.property == kind; };
    auto it = std::find_if(blends_.begin(), blends_.end(), same);
    // Taken before the push_back, which may invalidate the iterator. When nothing matched, the
    // result is the old size, the very index the new entry gets.
    b.blend = static_cast<int>(it - blends_.begin());
    if (it == blends_.end()) blends_.push_back({b.part, kind});
    return cur;
  }
  b.missing = true;
  const std::string& clip = states_[si].clip->name;
  engine().contentFault(scene().file() + ": " + gameObject->path() + ": ClipPlayer clip \"" + clip + "\": no part \"" +
                            path + "\" below the model; its track is skipped",
                        "clip-part|" + gameObject->path() + "|" + clip + "|" + path);
  return nullptr;
}

void ClipPlayer::animate(float dt) {
  ending_.clear();
  for (size_t i = 0; i < states_.size(); ++i) {
    State& s = states_[i];
    if (!s.playing) continue;
    if (s.fadeRate != 0) {
      s.weight += s.fadeRate * dt;
      if (s.fadeRate > 0 && s.weight >= 1) {
        s.weight = 1;
        s.fadeRate = 0;
      } else if (s.fadeRate < 0 && s.weight <= 0) {
        // The state leaves before its time moves on and adds nothing to this frame's pose.
        stopState(s);  // faded out
        continue;
      }
    }
    const float len = s.clip->length;
    s.time += dt * s.speed;
    switch (s.clip->wrap) {
      case WrapMode::Loop:
        if (s.time >= len || s.time < 0) {
          // In a clip of 2 s, 2.3 becomes 0.3. Playing backwards, -0.3 stays -0.3 after fmod and
          // the added length makes it 1.7.
          s.time = std::fmod(s.time, len);
          if (s.time < 0) s.time += len;
        }
        break;
      case WrapMode::Clamp:
        // The state stays in play at the end, so it goes on holding its last pose until something
        // stops it.
        s.time = std::clamp(s.time, 0.0f, len);
        break;
      case WrapMode::Once:
        // A time below 0 ends the clip too, which covers a negative speed.
        if (s.time >= len || s.time < 0) {
          s.time = std::clamp(s.time, 0.0f, len);
          ending_.push_back(i);  // shows its last pose this frame, then stops and rewinds
        }
        break;
    }
  }
  for (int layer : layers_) apply(layer);
  // Has to follow apply(), which skips states that are not playing and would miss the final pose.
  for (size_t i : ending_) stopState(states_[i]);
}

void ClipPlayer::apply(int layer) {
  // Lists the blend entries this layer touches, so that only those are written and reset below.
  summed_.clear();
  for (size_t i = 0; i < states_.size(); ++i) {
    const State& s = states_[i];
    if (!s.playing || s.weight <= 0 || s.clip->layer != layer) continue;
    const std::vector<ClipTrack>& tracks = s.clip->tracks;
    for (size_t t = 0; t < tracks.size(); ++t) {
      GameObject* part = bind(i, t);
      if (!part) continue;
      const ClipTrack& tr = tracks[t];
      Binding& bound = bindings_[i][t];
      const vec3 v = sample(tr, s.time, bound.key);
      const int k = bound.blend;
      if (k < 0 || static_cast<size_t>(k) >= blends_.size()) continue;  // no entry: skipped
      Blend& b = blends_[static_cast<size_t>(k)];
      // Weight 0 marks the first contribution in this layer. That holds because only states with a
      // weight above 0 get here and each entry is reset after use.
      if (b.weight == 0) {
        b.part = part;
        summed_.push_back(k);
      }
      if (tr.kind == 1) {
        // A rotation held from the last frame is not turned into a quaternion again.
        if (std::memcmp(&v, &bound.euler, sizeof v) != 0) {
          bound.euler = v;
          bound.rotation = eulerToQuat(v);
        }
        quat q = bound.rotation;
        // q and -q are the same rotation, but their sum is zero; turning q to the side of the sum
        // so far keeps the two from cancelling.
        if (glm::dot(b.rot, q) < 0) q = -q;
        b.rot += q * s.weight;
      } else {
        b.sum += v * s.weight;
      }
      b.weight += s.weight;
    }
  }
  for (int k : summed_) {
    Blend& b = blends_[static_cast<size_t>(k)];
    // A total below 1 leaves the rest to what the transform already holds: at weight 0.25, a part
    // at 0 with an average of 8 goes to 2. A total of 1 or more replaces it.
    const float f = std::min(b.weight, 1.0f);
    Transform& tf = b.part->transform;
    if (b.property == 1) {
      const quat q = glm::normalize(b.rot);
      tf.setLocalRotation(f >= 1 ? q : slerp(tf.localRotation(), q, f));
    } else {
      // Dividing by the whole weight gives a true average: 2 at weight 0.75 and 6 at weight 0.25
      // make 3.
      const vec3 avg = b.sum / b.weight;
      const vec3& was = b.property == 0 ? tf.localPosition() : tf.localScale();
      const vec3 now = f >= 1 ? avg : lerp(was, avg, f);
      if (b.property == 0) tf.setLocalPosition(now);
      else tf.setLocalScale(now);
    }
    // The next layer, and the next frame, count on finding these sums at zero.
    b.sum = vec3(0);
    b.rot = quat(0, 0, 0, 0);
    b.weight = 0;
  }
}

// --- animator --------------------------------------------------------------------------------

void Animator::describe(Fields<Animator>& f) {
  // "clips" loads before "flags" (keys are read in name order), so the flags can check the count.
  f.texts("clips", &Animator::clips)
      .text("defaultClip", &Animator::defaultClip)
      .custom("flags", FieldKind::StringList, [](Animator& a, const Json& v, LoadContext& ctx) {
        if (!readStringList(v, ctx, a.flags)) return;
        if (a.flags.size() != a.clips.size())
          contentError(ctx, objectPath(ctx) + ": Animator: " + std::to_string(a.flags.size()) + " flags but " +
                                std::to_string(a.clips.size()) + " clips; each state is a flag and the clip it plays");
      });
}

// Only records the flag; the clip changes at the next update(), so several flags can be set in one
// frame and are judged together.
void Animator::setBool(const std::string& k, bool v) { values_[k] = v; }

bool Animator::getBool(const std::string& k) const {
  auto it = values_.find(k);
  // A flag never set reads as false, and asking does not add it to the map.
  return it != values_.end() && it->second;
}

const std::string& Animator::chosenClip() const {
  // Uneven lists are used up to the shorter one, so neither index runs past its end.
  const size_t n = std::min(flags.size(), clips.size());
  // List order is the priority: with the first and third flags both set, the first one's clip is
  // chosen.
  for (size_t i = 0; i < n; ++i)
    if (getBool(flags[i])) return clips[i];
  return defaultClip;
}

void Animator::loaded() {
  // The check in describe() belongs to reading "flags"; this one also covers clips given without
  // any flags.
  if (flags.size() != clips.size())
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": Animator: " + std::to_string(flags.size()) +
                              " flags but " + std::to_string(clips.size()) + " clips",
                          "animator-count|" + gameObject->path());
}

// Makes the next update() ask again even for the same clip, and by play() rather than a blend.
void Animator::onEnabled() { started_ = false; }

void Animator::update() {
  const std::string& want = chosenClip();
  // An unchanged choice is not asked for again, so a clip that plays once and ends is not
  // restarted while its flag stays set.
  if (started_ && want == current_) return;
  ClipPlayer* player = gameObject->get<ClipPlayer>();
  if (!player) {
    engine().contentFault(scene().file() + ": " + gameObject->path() + ": Animator has no ClipPlayer on its object",
                          "animator-player|" + gameObject->path());
    current_ = want;  // asked again only when the state changes
    started_ = true;
    return;
  }
  // The first state snaps into place; later changes blend.
  if (!want.empty()) {
    // An empty choice skips this block, so the clip asked for before is neither stopped nor faded.
    if (started_) player->crossFade(want);
    else player->play(want);
  }
  current_ = want;
  started_ = true;
}

void registerAnimTypes(TypeRegistry& r) {
  r.add<ClipPlayer>("ClipPlayer");
  r.add<Animator>("Animator");
}

}  // namespace iron
