// What the game reads, opens and stores cannot be steered outside its bounds: content stays in
// content/ (links included), web pages are http or https addresses from the settings file,
// opened as one argument of the platform's opener, and keys never become SQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>
#include <nlohmann/json.hpp>

#include "platform/backend.h"
#include "platform/prefs_sqlite.h"
#include "platform/sdl/sdl_backend.h"
#include "support/test_support.h"

using testing_support::readFile;
using testing_support::TempContent;
using testing_support::TestGame;
using testing_support::tempPath;
using testing_support::writeFile;

namespace {

namespace fs = std::filesystem;

// A link may lead anywhere inside content/; one that leads out of it, to a file or through a
// linked folder, is never read: the scene is refused as if the file were not there. A content
// folder that is itself reached through a link is read as usual.
TEST(Safety, LinksInsideContentMayNotLeadOutOfIt) {
  const std::string outside = tempPath("outside-content");
  fs::create_directories(outside + "/prefabs");
  writeFile(outside + "/prefab.json", R"({"name": "Outside"})");
  writeFile(outside + "/prefabs/crate.json", R"({"name": "Outside"})");
  writeFile(outside + "/scene.json", R"({"objects": [{"name": "Outside"}]})");
  writeFile(outside + "/noise.wav", "RIFF");

  TempContent content;
  const fs::path root = content.root();
  content.file("prefabs/crate.json", R"({"name": "Crate"})");
  content.scene(0, R"({"objects": [{"prefab": "prefabs/alias.json", "name": "Inside"}]})");
  content.scene(1, R"({"objects": [{"prefab": "prefabs/out.json"}]})");
  content.scene(2, R"({"objects": [{"prefab": "shared/prefabs/crate.json"}]})");
  content.scene(3, R"({"objects": []})");  // replaced by a link below
  content.scene(4, R"({"objects": [{"name": "A", "components": [{"type": "AudioSource", "clip": "noise"}]}]})");
  fs::create_symlink(root / "prefabs/crate.json", root / "prefabs/alias.json");
  fs::create_symlink(outside + "/prefab.json", root / "prefabs/out.json");
  fs::create_symlink(outside, root / "shared");
  fs::remove(root / "scenes/scene3.json");
  fs::create_symlink(outside + "/scene.json", root / "scenes/scene3.json");
  fs::create_directories(root / "sounds");
  fs::create_symlink(outside + "/noise.wav", root / "sounds/noise.wav");

  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  EXPECT_NE(game.find("Inside"), nullptr);
  const std::pair<int, const char*> refused[] = {
      {1, "scenes/scene1.json: /objects/0/prefab: prefab file prefabs/out.json is a link that leads outside content/"},
      {2, "scenes/scene2.json: /objects/0/prefab: prefab file shared/prefabs/crate.json is a link that leads outside content/"},
      {3, "scenes/scene3.json: is a link that leads outside content/"},
      {4, "the sound file sounds/noise.wav is a link that leads outside content/"},
  };
  for (auto& [scene, message] : refused) {
    TestGame g(content);
    EXPECT_FALSE(g.start(scene)) << scene;
    EXPECT_NE(g.engine().error().find(message), std::string::npos) << "wanted: " << message << "\ngot: " << g.engine().error();
  }

  // The whole folder through a link.
  const std::string linkedRoot = tempPath("linked-content");
  fs::create_symlink(root, linkedRoot);
  std::string error;
  auto catalogue = iron::Catalogue::load(linkedRoot, error);
  ASSERT_TRUE(catalogue) << error;
  EXPECT_TRUE(iron::readContentFile(linkedRoot, "prefabs/crate.json", iron::ContentKind::Prefab));
  EXPECT_FALSE(iron::readContentFile(linkedRoot, "prefabs/out.json", iron::ContentKind::Prefab));
}

// The menus open the settings file's addresses, and only http and https ones: anything else is
// refused with a warning and never reaches the platform's opener.
TEST(Safety, OnlyHttpAndHttpsAddressesFromTheSettingsAreOpened) {
  struct Case {
    std::string address;
    bool opened;
  };
  const std::vector<Case> cases = {
      {"https://ironshift.example.org/store", true},
      {"http://ironshift.example.org/games", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"ftp://example.org/", false},
      {" https://example.org", false},
      {"", false},
      {"/usr/bin/xterm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TempContent content;
    content.settings(R"({"layers": ["Default"], "storeUrl": )" + nlohmann::json(c.address).dump() +
                     R"(, "moreGamesUrl": 7})");
    content.scene(0, R"({"objects": [{"name": "Click"}, {"name": "Menu", "components": [{"type": "MainMenu", "ButtonSoundd": "Click"}]}]})");
    TestGame game(content);
    struct Opener : iron::Device {
      std::vector<std::string> urls;
      void openUrl(const std::string& url) override { urls.push_back(url); }
    } device;
    const std::vector<std::string>& opener = device.urls;
    game.services.device.passTo(&device);
    ASSERT_TRUE(game.start(0)) << game.engine().error();
    iron::Component* menu = game.find("Menu")->components().front().get();
    for (const char* handler : {"RAte", "More"}) menu->type()->handler(handler)->call(*menu, {});
    const std::vector<std::string> expected = c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{};
    EXPECT_EQ(game.services.device.openedUrls(), expected);
    EXPECT_EQ(opener, expected);
    // The store address when refused, and always the more-games one, which is not a string.
    size_t refusals = 0;
    for (auto& line : game.engine().log())
      if (line.kind == "warning" && line.text.rfind("refused to open a page that is not an http or https address", 0) == 0)
        ++refusals;
    EXPECT_EQ(refusals, c.opened ? 1u : 2u);
  }
}

// The window's opener hands the address to the desktop's opener program as one argument, with no
// shell between them: a stand-in `xdg-open` on the PATH records its arguments, and the shell
// syntax in the address stays text.
TEST(Safety, ThePlatformOpenerTakesTheAddressAsOneArgumentWithoutAShell) {
  const std::string bin = tempPath("fake-opener-bin");
  const std::string record = tempPath("opener-arguments.txt");
  const std::string marker = tempPath("shell-ran");
  fs::create_directories(bin);
  writeFile(bin + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + ".part'\nmv '" +
                                   record + ".part' '" + record + "'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

  std::string error;
  auto backend = iron::makeSdlBackend(true, 320, 180, false, error);
  ASSERT_TRUE(backend) << error;
  const std::string address = "https://example.org/?q=1;touch%20x&r=$(touch " + marker + ")`touch " + marker + "` a";
  backend->openUrl(address);
  for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(fs::exists(record)) << "the opener never ran";
  EXPECT_EQ(readFile(record), address + "\n") << "one argument, as given";
  EXPECT_FALSE(fs::exists(marker)) << "a shell interpreted the address";
}

// Keys are bound as values: text that would be SQL is stored and read back as a key like any
// other, and the table is still whole in the next run.
TEST(Safety, KeysThatLookLikeSqlAreJustKeys) {
  const std::string path = tempPath("sql-keys.db");
  std::remove(path.c_str());
  const std::vector<std::string> keys = {"levelunlock2", "x'); DROP TABLE prefs; --", "\" OR 1=1 --", "%", "_",
                                         std::string("zero\0byte", 9), "levelunlock3' OR '1'='1"};
  {
    iron::SqlitePrefs prefs(path);
    ASSERT_TRUE(prefs.persistent());
    for (size_t i = 0; i < keys.size(); ++i) prefs.set(keys[i], static_cast<int>(i) + 1);
    EXPECT_EQ(prefs.get("levelunlock3"), 0);
  }
  std::string warning;
  iron::SqlitePrefs again(path, &warning);
  EXPECT_TRUE(warning.empty()) << warning;
  for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(again.get(keys[i]), static_cast<int>(i) + 1) << keys[i];
  auto all = again.all();
  ASSERT_EQ(all.size(), keys.size());
  std::vector<std::string> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].first, sorted[i]);
}

}  // namespace
