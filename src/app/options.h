// The game executable's command line: its options, and a recording's header filling in what the
// command line leaves out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/script.h"

namespace app {

struct Options {
  bool headless = false;
  double frameDt = 1.0 / 60.0;
  bool frameDtGiven = false;
  int width = 1280, height = 720;
  bool sizeGiven = false;
  std::string platform = "desktop";
  bool platformGiven = false;
  uint64_t seed = 1;
  bool seedGiven = false;
  int scene = 0;
  bool sceneGiven = false;
  int hero = 0;  // --hero, the recording's, or with --scene alone the hero a run started there plays
  bool heroGiven = false;
  std::string script, stateOut, digest, prefs, settings, screenshot, record, content;
  std::string catalogue = "catalogue.json";
  std::vector<std::string> prefSeeds;
  double seconds = -1;
  bool checkContent = false;
  bool gizmos = false;
  bool fixedResolution = false;
  bool markScenes = false;  // a line on stderr as each scene's first frame is drawn (start-up timing)
  std::vector<std::string> diverge;
};

// Reads the arguments and the script they name. Returns -1 to go on, or the exit code to end
// with: 0 after --help or --diverge runs that agree, 1 runs that diverge, 2 bad arguments or a
// script that cannot be read (the reason printed).
int readCommandLine(const std::vector<std::string>& args, Options& options, Script& script);


}  // namespace app
