// The game executable run from a test, and its state file read.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace testing_support {

struct ExeResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr
  nlohmann::json state;  // the state file, when one was written
};
// Runs the game executable with these arguments (a state file is added when `withState`).
ExeResult runGame(const std::vector<std::string>& args, bool withState = true);

// The object entry of the state file with this path, or null.
const nlohmann::json* stateObject(const nlohmann::json& state, const std::string& path);

}  // namespace testing_support
