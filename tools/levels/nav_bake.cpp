// Bakes the walkable mesh of every scene of a catalogue that has navigation agents into the
// scene's baked-mesh file (content/scenes/level10.nav beside content/scenes/level10.json), so the
// game reads it at load instead of building it. Run it after build_levels.py:
//
//   nav_bake [--content DIR] [--catalogue FILE] [--check]
//
// --check writes nothing and exits 1 when a bake is missing, out of date or left over.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/nav.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"

using namespace iron;

namespace {

// Clears exists when the file cannot be opened, so an unreadable file counts as missing; the
// result is then empty, as it also is for a file of zero bytes.
std::string readAll(const std::filesystem::path& p, bool& exists) {
  std::ifstream in(p, std::ios::binary);
  exists = static_cast<bool>(in);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string content = IRONSHIFT_SOURCE_CONTENT, catalogueFile = "catalogue.json";
  bool check = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The bounds test keeps argv[++i] inside the array: a trailing --content with no value fails
    // it, falls through to the usage message and exits 2.
    if (a == "--content" && i + 1 < argc) content = argv[++i];
    else if (a == "--catalogue" && i + 1 < argc) catalogueFile = argv[++i];
    else if (a == "--check") check = true;
    else {
      std::fprintf(stderr, "usage: nav_bake [--content DIR] [--catalogue FILE] [--check]\n");
      return 2;
    }
  }
  registerPlatformTypes(TypeRegistry::global());
  game::registerGameTypes(TypeRegistry::global());
  std::string err;
  std::shared_ptr<Catalogue> cat = Catalogue::load(content, err, catalogueFile);
  if (!cat) {
    std::fprintf(stderr, "nav_bake: %s\n", err.c_str());
    return 2;
  }
  // Counts bakes that are missing, out of date or left over, in both modes; only --check turns the
  // count into an exit code.
  int stale = 0;
  for (size_t index = 0; index < cat->scenes.size(); ++index) {
    const std::string& scene = cat->scenes[index];
    // An in-memory SQLite database, new for each scene, so stored preferences neither reach the
    // disk nor carry over to the next bake.
    SqlitePrefs prefs(":memory:");
    EngineConfig cfg;
    cfg.contentRoot = content;
    // The shared statics outlive each loop's engine, so they are reset before the next one
    // receives them.
    game::resetSharedStatics();
    Engine engine(cfg, cat, &prefs, game::sharedStatics());
    attachCoreSystems(engine);
    NavSystem* nav = navigation(engine);
    // Set before start() so that it is in force while the scene loads; bakeFile() is read
    // afterwards.
    nav->keepBake = true;
    if (!engine.start(static_cast<int>(index))) {
      std::fprintf(stderr, "nav_bake: %s\n", engine.error().c_str());
      return 2;
    }
    const std::string bytes = nav->bakeFile();
    const std::filesystem::path path = std::filesystem::path(content) / NavSystem::bakePath(scene);
    bool exists = false;
    const std::string old = readAll(path, exists);
    // Empty bytes mean the scene has no walkable mesh, so a file already on disk is stale and none
    // is written.
    if (bytes.empty()) {
      if (!exists) continue;
      ++stale;
      std::printf("%s: no walkable mesh; %s %s\n", scene.c_str(), path.c_str(), check ? "is left over" : "removed");
      if (!check) std::filesystem::remove(path);
      continue;
    }
    if (exists && old == bytes) {
      std::printf("%s: %s is current (%d polygons)\n", scene.c_str(), path.c_str(), nav->polygonCount());
      continue;
    }
    ++stale;
    if (check) {
      std::printf("%s: %s is %s\n", scene.c_str(), path.c_str(), exists ? "out of date" : "missing");
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "nav_bake: cannot write %s\n", path.c_str());
      return 2;
    }
    std::printf("%s: wrote %s (%zu bytes, %d polygons)\n", scene.c_str(), path.c_str(), bytes.size(), nav->polygonCount());
  }
  // With three stale bakes, --check returns 1 and a writing run returns 0; failures have already
  // returned 2.
  return check && stale ? 1 : 0;
}
