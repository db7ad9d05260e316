/*
 * Passes the arguments to app::run and returns its exit code.
 */
#include <string>
#include <vector>

#include "app/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return app::run(args, argc > 0 ? argv[0] : "ironshift");
}
