// Input scripts: one event a line, "TIME VERB ARGS", TIME in real seconds from the start of the
// run. "#" starts a comment; "#!" lines of a recording give the run's settings, and its
// "frame DT" lines the real time of each frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "iron/input.h"

namespace app {

struct ScriptEvent {
  double time = 0;
  iron::InputEvent event;
  bool tap = false;  // a press whose release follows one frame later
  int app = 0;       // 1: the app goes to the background, -1: it comes back (no input event)
};

struct Script {
  std::vector<ScriptEvent> events;
  std::vector<double> frameTimes;             // from "frame DT" lines (recordings)
  std::map<std::string, std::string> header;  // "#! key value" lines
  std::vector<std::string> prefs;             // "#! pref KEY=VALUE" lines
};

// Parses a script; false with "line N: reason" in `error`.
bool parseScript(const std::string& text, Script& out, std::string& error);

// Writes one event as a script line at `time`.
std::string formatEvent(double time, const iron::InputEvent& e);

// Shortest text that reads back to the same double.
std::string formatDouble(double v);

// A token as a message shows it: whole up to 64 bytes, else its start and its length.
std::string shortened(const std::string& token);

// The bounds of a headless frame time and of a run's length, in seconds.
constexpr double kMinFrameDt = 1e-4, kMaxFrameDt = 0.5, kMaxSeconds = 1e6;
// A whole number from 0 to 2^64 - 1 (a seed).
bool parseSeed(const std::string& s, uint64_t& out);

}  // namespace app
