// The player's own files, which another program or a full disk may have damaged: a settings file
// of any shape starts the game from the defaults with a warning, never a crash.
#include <gtest/gtest.h>

#include <string>

#include "iron/settings.h"
#include "support/test_support.h"

namespace {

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

}  // namespace
