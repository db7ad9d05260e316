// The player's settings: volumes, graphics quality, vibration, the layout of the on-screen
// controls and the tips already seen. They live in a file of their own beside the progress store
// (never as keys of the game's preferences), written whole and renamed into place, so a reader
// sees the old file or the new one; a damaged file gives the defaults and one warning.
#pragma once

#include <map>
#include <set>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "iron/math.h"
#include "iron/services.h"

namespace iron {

struct Settings {
  // Sound, 0..1.
  float musicVolume = 0.8f;
  float soundVolume = 1.0f;
  // Graphics.
  bool shadows = true;
  float renderScale = 1.0f;  // the 3D view's resolution against the screen's: 0.5, 0.75 or 1
  int frameCap = 60;         // frames per second in the window: 30 or 60
  // Rumble on a gamepad, a short buzz on a phone.
  bool vibration = true;
  // The on-screen controls.
  float controlsSize = 1.0f;     // 0.6 .. 1.5 of the authored size
  float controlsOpacity = 1.0f;  // 0.2 .. 1 of the authored opacity
  bool leftHanded = false;       // the layout mirrored left to right
  bool backPauses = false;       // the back key opens the pause panel in a level
  // Controls the player dragged, by their key (the controls panel's name and the path below it,
  // "RobotCanvas/Punch"): the centre as a fraction of the parent's rectangle, in the right-handed
  // layout (mirroring flips it like the rest).
  std::map<std::string, vec2> moved;
  // The tips the player has seen, by their key ("punch"): each shows once.
  std::set<std::string> tipsSeen;

  bool operator==(const Settings&) const = default;
};

// The settings as the file holds them.
nlohmann::json settingsToJson(const Settings& s);
// Reads a settings object; false with the reason when it is not one. Values out of range are
// brought into range, unknown keys are ignored (a newer game's file still reads).
bool settingsFromJson(const nlohmann::json& j, Settings& out, std::string& why);

// The settings file. Values are kept in memory when the file cannot be written.
class SettingsFile : public SettingsStore {
 public:
  // Reads `path` (and removes a PATH.tmp that a killed write left); a missing file gives the
  // defaults silently. A damaged one gives the defaults and a warning in `warning`: a settings
  // file the game could have written is kept beside as PATH.damaged (or PATH.damaged-2, ...); a
  // folder, another program's file or one that cannot be read is left as it is, and the
  // settings then last for the session.
  explicit SettingsFile(std::string path, std::string* warning = nullptr);
  // Writes the values (whole file, then rename); false with a warning on stderr once, or when the
  // file is not the game's to write.
  bool save(const Settings& s) override;
  const Settings& loaded() const override { return loaded_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  Settings loaded_;
  bool warned_ = false;
  bool writable_ = true;
};

}  // namespace iron
