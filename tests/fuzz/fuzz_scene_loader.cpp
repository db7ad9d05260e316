// Any bytes as a scene file and as a prefab that a scene instances: the loader either refuses
// them with a message that names the file, or builds a scene that starts and runs a few frames.
// The shipped content is served from memory beside the input, so scenes may instance the
// game's real prefabs, clips and sounds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "iron/content.h"
#include "iron/engine.h"
#include "iron/object.h"
#include "iron/scene.h"
#include "platform/prefs_sqlite.h"
#include "platform/systems.h"
#include "iron/typewriter.h"
#include "shell/game_state.h"

namespace {

const std::string kRoot = "/fuzz-content";
std::map<std::string, std::string> g_files;  // full path -> bytes
std::shared_ptr<iron::Catalogue> g_catalogue;

void setUp() {
  iron::registerPlatformTypes(iron::TypeRegistry::global());
  game::registerGameTypes(iron::TypeRegistry::global());
  namespace fs = std::filesystem;
  for (auto& e : fs::recursive_directory_iterator(IRONSHIFT_CONTENT_DIR)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    g_files[kRoot + "/" + fs::relative(e.path(), IRONSHIFT_CONTENT_DIR).string()] = s.str();
  }
  // Scene 0: the input itself. Scene 1: two instances of the input as a prefab, one with
  // overrides. Scene 2: the input again where the level rules apply (level 1).
  g_files[kRoot + "/fuzz/catalogue.json"] =
      R"({"scenes": ["fuzz/scene.json", "fuzz/instances.json", "fuzz/scene.json"]})";
  g_files[kRoot + "/fuzz/instances.json"] = R"({"objects": [
    {"prefab": "fuzz/prefab.json", "name": "First"},
    {"prefab": "fuzz/prefab.json", "name": "Second", "position": [1, 0, 0],
     "set": {"": {"active": true, "tag": "Player"}}},
    {"name": "Holder", "children": [{"prefab": "fuzz/prefab.json"}]}]})";
  iron::readFileHook = [](const std::string& path, uint64_t limit, std::string& out, std::string& why) {
    auto it = g_files.find(path);
    if (it == g_files.end() || it->second.size() > limit) {
      why = "cannot be read";
      return false;
    }
    out = it->second;
    return true;
  };
  std::string error;
  g_catalogue = iron::Catalogue::load(kRoot, error, "fuzz/catalogue.json");
  if (!g_catalogue) {
    std::fprintf(stderr, "fuzz_scene_loader: %s\n", error.c_str());
    std::abort();
  }
}

void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz_scene_loader: %s: %s\n", what, detail.c_str());
  std::abort();
}

void loadAndRun(int index) {
  game::resetSharedStatics();
  iron::SqlitePrefs prefs(":memory:");
  iron::EngineConfig cfg;
  cfg.contentRoot = kRoot;
  iron::Engine engine(cfg, g_catalogue, &prefs, game::sharedStatics());
  iron::attachCoreSystems(engine);
  if (!engine.start(index)) {
    // A refusal names the file it is about.
    const std::string& e = engine.error();
    if (e.empty()) fail("a refused scene without a message", "");
    if (e.rfind("fuzz/", 0) != 0 && e.rfind("prefabs/", 0) != 0 && e.rfind("clips/", 0) != 0 &&
        e.find(".json: ") == std::string::npos)
      fail("a message that names no file", e);
    return;
  }
  (void)iron::checkReferences(engine.scene());
  (void)game::checkSceneRules(engine.scene());
  for (int i = 0; i < 3; ++i)
    if (!engine.frame({}, 1.0 / 60.0)) return;
  // Copies built again from the same description, as spawning behaviours make them.
  const std::vector<iron::GameObject*> roots = engine.scene().roots();
  for (size_t i = 0; i < roots.size() && i < 4; ++i)
    if (!roots[i]->destroyed()) engine.scene().spawn(*roots[i]);
  engine.frame({}, 1.0 / 60.0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (setUp(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  g_files[kRoot + "/fuzz/scene.json"] = text;
  g_files[kRoot + "/fuzz/prefab.json"] = text;
  loadAndRun(0);
  loadAndRun(1);
  loadAndRun(2);
  return 0;
}
