#include "iron/settings.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "iron/number_text.h"
#include "platform/files.h"

namespace iron {

namespace {

// 2: the back key's pause is off unless the player turns it on. Files of version 1 hold the
// old default (on) whether or not the player chose it, so their value is not read.
constexpr int kVersion = 2;
// A real settings file is under 2 KiB.
constexpr uint64_t kSettingsLimit = 1 << 20;

// A file the game could have written: a JSON object's text, or the empty or zeroed file that a
// power cut can leave. Anything else at the path belongs to someone else and is left as it is.
bool couldBeOurs(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  return first == std::string::npos || text[first] == '{' || text.find_first_not_of('\0') == std::string::npos;
}

float clampTo(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

// The render scales the panel offers; another value snaps to the nearest.
float snapScale(float v) {
  const float steps[] = {0.5f, 0.75f, 1.0f};
  float best = 1.0f;
  for (float s : steps)
    if (std::fabs(v - s) < std::fabs(v - best)) best = s;
  return best;
}

// The float as the shortest decimal that reads back to it (0.8, not 0.800000011920929).
double tidy(float v) {
  double d = v;
  parseDecimal(shortestText(v), d);
  return d;
}

}  // namespace

nlohmann::json settingsToJson(const Settings& s) {
  nlohmann::json moved = nlohmann::json::object();
  for (auto& [key, p] : s.moved) moved[key] = {tidy(p.x), tidy(p.y)};
  return {
      {"version", kVersion},
      {"musicVolume", tidy(s.musicVolume)},
      {"soundVolume", tidy(s.soundVolume)},
      {"shadows", s.shadows},
      {"renderScale", tidy(s.renderScale)},
      {"frameCap", s.frameCap},
      {"vibration", s.vibration},
      {"controlsSize", tidy(s.controlsSize)},
      {"controlsOpacity", tidy(s.controlsOpacity)},
      {"leftHanded", s.leftHanded},
      {"backPauses", s.backPauses},
      {"moved", moved},
      {"tipsSeen", s.tipsSeen},
  };
}

bool settingsFromJson(const nlohmann::json& j, Settings& out, std::string& why) {
  if (!j.is_object()) {
    why = "it is not a JSON object";
    return false;
  }
  Settings s;
  auto number = [&](const char* key, float& v) {
    if (!j.contains(key)) return true;
    if (!j[key].is_number()) {
      why = std::string("\"") + key + "\" is not a number";
      return false;
    }
    v = j[key].get<float>();
    return true;
  };
  auto flag = [&](const char* key, bool& v) {
    if (!j.contains(key)) return true;
    if (!j[key].is_boolean()) {
      why = std::string("\"") + key + "\" is not true or false";
      return false;
    }
    v = j[key].get<bool>();
    return true;
  };
  float cap = static_cast<float>(s.frameCap);
  if (!number("musicVolume", s.musicVolume) || !number("soundVolume", s.soundVolume) || !flag("shadows", s.shadows) ||
      !number("renderScale", s.renderScale) || !number("frameCap", cap) || !flag("vibration", s.vibration) ||
      !number("controlsSize", s.controlsSize) || !number("controlsOpacity", s.controlsOpacity) ||
      !flag("leftHanded", s.leftHanded))
    return false;
  const bool oldFile = !j.contains("version") || !j["version"].is_number() || j["version"].get<double>() < 2;
  bool backPauses = s.backPauses;
  if (!flag("backPauses", backPauses)) return false;
  if (!oldFile) s.backPauses = backPauses;
  const Settings d;
  s.musicVolume = clampTo(s.musicVolume, 0, 1, d.musicVolume);
  s.soundVolume = clampTo(s.soundVolume, 0, 1, d.soundVolume);
  s.renderScale = snapScale(clampTo(s.renderScale, 0.5f, 1, d.renderScale));
  s.frameCap = std::isfinite(cap) && cap < 45 ? 30 : 60;
  s.controlsSize = clampTo(s.controlsSize, 0.6f, 1.5f, d.controlsSize);
  s.controlsOpacity = clampTo(s.controlsOpacity, 0.2f, 1, d.controlsOpacity);
  if (j.contains("moved")) {
    const auto& m = j["moved"];
    if (!m.is_object()) {
      why = "\"moved\" is not an object of control positions";
      return false;
    }
    for (auto& [key, v] : m.items()) {
      if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number()) {
        why = "\"moved\"/\"" + key + "\" is not a position [x, y]";
        return false;
      }
      const float x = v[0].get<float>(), y = v[1].get<float>();
      if (!std::isfinite(x) || !std::isfinite(y)) continue;
      s.moved[key] = {std::clamp(x, 0.0f, 1.0f), std::clamp(y, 0.0f, 1.0f)};
    }
  }
  if (j.contains("tipsSeen")) {
    const auto& seen = j["tipsSeen"];
    if (!seen.is_array()) {
      why = "\"tipsSeen\" is not a list of tips";
      return false;
    }
    for (const auto& k : seen)
      if (k.is_string() && !k.get<std::string>().empty() && k.get<std::string>().size() <= 64) s.tipsSeen.insert(k.get<std::string>());
  }
  out = s;
  return true;
}

SettingsFile::SettingsFile(std::string path, std::string* warning) : path_(std::move(path)) {
  removeStaleTemp(path_);  // a write that was killed before its rename
  const FileKind kind = fileKind(path_);
  if (kind == FileKind::Missing) return;  // no file yet: the defaults
  std::string text, why;
  const bool read = kind == FileKind::Regular && readWholeFile(path_, kSettingsLimit, text, why);
  if (kind == FileKind::Folder) {
    why = "it is a folder";
  } else if (kind != FileKind::Regular) {
    why = "it is not a plain file";
  } else if (!read) {
    why = "it " + why;
  } else {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded()) why = "it is not valid JSON";
    else if (settingsFromJson(j, loaded_, why)) return;
  }
  loaded_ = Settings{};
  // Only a file that was read and could be the game's own is moved aside; anything else is never
  // written over.
  const std::string aside = read && couldBeOurs(text) ? setAside(path_) : "";
  std::string said = "the settings file " + path_ + " could not be read (" + why + "); ";
  if (!aside.empty()) {
    said += "it was kept as " + aside + " and the settings start from their defaults";
  } else {
    writable_ = false;
    said += "it is left as it is and the settings last for this session";
  }
  if (warning) *warning = said;
}

bool SettingsFile::save(const Settings& s) {
  if (!writable_) return false;
  std::string why;
  if (writeWholeFile(path_, settingsToJson(s).dump(1) + "\n", &why)) return true;
  if (!warned_) {
    warned_ = true;
    std::fprintf(stderr, "ironshift: warning: the settings could not be saved to %s (%s); they last for this session\n",
                 path_.c_str(), why.c_str());
  }
  return false;
}

}  // namespace iron
