// The game executable run from a test, and its state file read.
#pragma once

#include <sys/types.h>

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

// Starts the game executable with these arguments in a process of its own and returns at once
// with its pid (the caller waits for it or kills it); its output goes to `log`.
pid_t startGame(std::vector<std::string> args, const std::string& log = "/dev/null");

// The object entry of the state file with this path, or null.
const nlohmann::json* stateObject(const nlohmann::json& state, const std::string& path);

}  // namespace testing_support
