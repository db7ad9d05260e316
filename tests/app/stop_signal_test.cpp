// A run that the system asks to stop (SIGTERM, SIGINT, SIGHUP), headless or in a window: the frame
// in hand finishes, the state file and the recording are written whole, the progress store is
// closed, and the exit code is the one shells expect.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/prefs_sqlite.h"
#include "support/run_game.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::runGame;
using testing_support::startGame;
using testing_support::tempPath;

namespace {

namespace fs = std::filesystem;

// True once the process catches `sig` (its handler is in: the SigCgt mask of /proc/PID/status).
bool catches(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1;
  return false;
}

// The process's wait status once it has ended, or -1 if it is still running after `seconds`
// (it is killed then).
int waitFor(pid_t pid, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

int frameLines(const std::string& recording) {
  std::istringstream in(recording);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.rfind("frame ", 0) == 0;
  return n;
}

TEST(StopSignal, TermIntAndHupStopARunCleanlyHeadlessAndInAWindow) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node runs no second process to signal";
#endif
  const std::pair<int, int> signals[] = {{SIGTERM, 0}, {SIGINT, 130}, {SIGHUP, 0}};
  for (bool headless : {true, false})
    for (auto [sig, code] : signals) {
      SCOPED_TRACE(std::string(headless ? "headless, " : "in a window, ") + strsignal(sig));
      const std::string name = std::string(headless ? "headless-" : "window-") + std::to_string(sig);
      const std::string state = tempPath(name + ".json"), rec = tempPath(name + ".txt"), prefs = tempPath(name + ".db");
      const std::string log = tempPath(name + ".log");
      std::vector<std::string> args = {"--seconds", "100000", "--size", "320x240", "--state-out", state,
                                       "--record", rec, "--prefs", prefs, "--pref", "levelunlock4=4"};
      if (headless) args.insert(args.begin(), "--headless");
      const pid_t pid = startGame(args, log);
      ASSERT_GT(pid, 0);
      for (int i = 0; i < 2000 && !catches(pid, sig); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(catches(pid, sig)) << readFile(log);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_EQ(kill(pid, sig), 0);
      const int status = waitFor(pid, 30);
      ASSERT_NE(status, -1) << "still running 30 s after the signal\n" << readFile(log);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal, status " << status << "\n" << readFile(log);
      EXPECT_EQ(WEXITSTATUS(status), code) << readFile(log);

      const nlohmann::json s = nlohmann::json::parse(readFile(state), nullptr, false);
      ASSERT_TRUE(s.is_object()) << "no state file";
      const int frames = s["frames"].get<int>();
      EXPECT_GT(frames, 0);
      // The recording holds every frame that ran, and replays to the same place.
      const std::string recording = readFile(rec);
      EXPECT_EQ(frameLines(recording), frames);
      EXPECT_EQ(recording.back(), '\n');
      auto replay = runGame({"--headless", "--script", rec});
      EXPECT_EQ(replay.exitCode, 0) << replay.output;
      EXPECT_EQ(replay.state["frames"], frames);
      EXPECT_EQ(replay.state["clock"], s["clock"]);
      // The progress store was closed: its value is in the file, no journal is left.
      EXPECT_FALSE(fs::exists(prefs + "-journal"));
      iron::SqlitePrefs stored(prefs);
      EXPECT_EQ(stored.get("levelunlock4"), 4);
    }
}

}  // namespace
