// The player's own files, which another program, a full disk or a killed process may have
// damaged: a settings file of any shape starts the game from the defaults with a warning, never a
// crash; only a file the game could have written is moved aside, each time under a new name, and
// a write killed at any moment leaves the old file or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "iron/settings.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

std::string brackets(int depth) { return std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']'); }

TEST(PlayerFiles, ASettingsFileNestedFarTooDeepStartsFromTheDefaults) {
  for (const std::string& text : {brackets(100000), "{\"moved\": {\"RobotCanvas/Punch\": " + brackets(100000) + "}}"}) {
    const std::string path = testing_support::tempPath("deep-settings.json");
    testing_support::writeFile(path, text);
    std::string warning;
    iron::SettingsFile file(path, &warning);
    EXPECT_NE(warning.find("could not be read"), std::string::npos) << warning;
    EXPECT_EQ(file.loaded().musicVolume, iron::Settings{}.musicVolume);
    EXPECT_TRUE(file.loaded().moved.empty());
  }
}

// What was at the path before and after: a folder's listing, or a file's bytes.
std::string snapshot(const std::string& path) {
  if (!fs::is_directory(path)) return readFile(path);
  std::string listing = "folder:";
  for (auto& e : fs::recursive_directory_iterator(path)) listing += " " + e.path().filename().string();
  return listing;
}

// A settings file that the game could have written and that is damaged (cut short, zeroed or
// emptied by a power cut) is moved aside and the game saves afresh. A folder, another program's
// file, or one too large to be a settings file, is left exactly as it was and never written
// over: the settings then last for the session.
TEST(PlayerFiles, OnlyADamagedFileTheGameCouldHaveWrittenIsMovedAside) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
    bool movedAside;
  };
  const Case cases[] = {
      {"cut short", [](const std::string& p) { writeFile(p, "{\"musicVolume\": 0.3, \"sha"); }, true},
      {"zeroed", [](const std::string& p) { writeFile(p, std::string(96, '\0')); }, true},
      {"empty", [](const std::string& p) { writeFile(p, ""); }, true},
      {"a folder", [](const std::string& p) { fs::create_directories(p + "/inside"); }, false},
      {"another program's file", [](const std::string& p) { writeFile(p, "\x89PNG\r\n\x1a\n and the rest of a picture"); }, false},
      {"a list", [](const std::string& p) { writeFile(p, "[0.3, true]"); }, false},
      {"far too large", [](const std::string& p) { writeFile(p, "{"); fs::resize_file(p, 2 << 20); }, false},
  };
  iron::Settings changed;
  changed.musicVolume = 0.3f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tempPath(std::string("settings-") + std::to_string(&c - cases) + ".json");
    c.make(path);
    const std::string before = snapshot(path);
    std::string warning;
    iron::SettingsFile file(path, &warning);
    EXPECT_NE(warning.find("the settings file " + path + " could not be read"), std::string::npos) << warning;
    EXPECT_EQ(file.loaded(), iron::Settings{});
    const bool saved = file.save(changed);
    if (c.movedAside) {
      EXPECT_EQ(snapshot(path + ".damaged"), before);
      EXPECT_NE(warning.find("it was kept as " + path + ".damaged"), std::string::npos) << warning;
      EXPECT_TRUE(saved);
      EXPECT_EQ(iron::SettingsFile(path).loaded(), changed);
    } else {
      EXPECT_FALSE(fs::exists(path + ".damaged"));
      EXPECT_NE(warning.find("it is left as it is"), std::string::npos) << warning;
      EXPECT_FALSE(saved);
      EXPECT_EQ(snapshot(path), before) << "the file is left exactly as it was";
    }
  }
}

// Damaged again and again: every earlier copy stays, each under a name of its own.
TEST(PlayerFiles, EachDamagedSettingsFileIsKeptUnderANameOfItsOwn) {
  const std::string path = tempPath("settings-damaged-thrice.json");
  const std::string names[] = {path + ".damaged", path + ".damaged-2", path + ".damaged-3"};
  for (int n = 0; n < 3; ++n) {
    writeFile(path, "{\"damaged\": " + std::to_string(n));
    std::string warning;
    iron::SettingsFile file(path, &warning);
    EXPECT_NE(warning.find("it was kept as " + names[n] + " "), std::string::npos) << warning;
  }
  for (int n = 0; n < 3; ++n) EXPECT_EQ(readFile(names[n]), "{\"damaged\": " + std::to_string(n)) << names[n];
}

// A process that saves the settings again and again, each time with one more moved control, and
// reports each save once it has returned, is killed at random moments. The file then reads, with
// the controls of the last save reported or of the one after it; the temporary file a kill may
// leave is gone once the settings are read again.
TEST(PlayerFiles, ASettingsWriteKilledAtAnyMomentLeavesTheOldFileOrTheNew) {
#ifdef __EMSCRIPTEN__
  GTEST_SKIP() << "node runs no second process to kill";
#endif
  const std::string path = tempPath("killed-settings.json");
  std::mt19937 rng(20261225);
  std::uniform_int_distribution<int> delayUs(0, 25000);
  long held = 0;
  int tempsLeft = 0;
  const auto writeForever = [&](const testing_support::Report& report) {
    iron::SettingsFile file(path);
    iron::Settings s = file.loaded();
    for (size_t n = s.moved.size() + 1;; ++n) {
      s.moved["Canvas/Control" + std::to_string(n)] = {0.5f, 0.5f};
      if (!file.save(s)) return;
      report(static_cast<long>(n));
    }
  };
  for (int round = 0; round < 200; ++round) {
    const auto writer = testing_support::killWriterAfter(std::chrono::microseconds(delayUs(rng)), held, writeForever);
    ASSERT_TRUE(writer.killed) << "the writer stopped by itself";
    const long reported = writer.reported;
    if (fs::exists(path + ".tmp")) ++tempsLeft;
    std::string warning;
    iron::SettingsFile file(path, &warning);
    ASSERT_TRUE(warning.empty()) << "round " << round << ": " << warning;
    const long now = static_cast<long>(file.loaded().moved.size());
    ASSERT_TRUE(now == reported || now == reported + 1)
        << "round " << round << ": the file holds " << now << " controls, the writer had reported " << reported;
    ASSERT_FALSE(fs::exists(path + ".tmp")) << "round " << round;
    held = now;
  }
  EXPECT_GT(held, 0) << "the writer saved nothing in 200 runs";
  std::printf("200 kills: %ld saves in all, %d kills left a temporary file behind\n", held, tempsLeft);
}

}  // namespace
