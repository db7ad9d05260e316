// The game executable's command line and run loop, windowed or headless.
#pragma once

#include <string>
#include <vector>

namespace app {

// Runs the game with these arguments (without the program name); returns the exit code:
// 0 the run ended or the game quit, 1 a content fault, 2 bad arguments or a malformed script.
int run(const std::vector<std::string>& args, const std::string& exePath);

// The content folder: beside an installed game, in the build tree, or the source tree's.
std::string findContentRoot(const std::string& exePath);

}  // namespace app
