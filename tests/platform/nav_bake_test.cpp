// Baked walkable meshes: a scene's .nav file stands in for the build at load only when it was
// baked from the same geometry, walks agents exactly as the built mesh does, and a stale or
// damaged file is reported once while the mesh is built as before.
#ifndef __EMSCRIPTEN__  // the web build's navigation builds at load and reads no bake

#include <gtest/gtest.h>

#include <DetourNavMesh.h>

#include <cstring>

#include "iron/nav.h"
#include "platform/systems.h"
#include "shell/game_state.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// A 40 x 40 floor (several tiles of mesh) with a wall across the agent's way at x = wallX.
std::string walled(float wallX) {
  return R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Wall", "position": [)" +
         std::to_string(wallX) + R"(, 1, 0], "components": [{"type": "BoxCollider", "size": [2, 2, 12]}]},
    {"name": "Agent", "position": [-10, 0, 0], "components": [{"type": "NavAgent", "speed": 5}]}]})";
}

int warnings(Engine& e) {
  int n = 0;
  for (const LogLine& l : e.log()) n += l.kind == "warning";
  return n;
}

// Where the agent stands in each of 600 frames on its way to (10, 0, 0).
std::vector<vec3> walk(TestGame& game) {
  GameObject* agent = game.find("Agent");
  agent->get<NavAgent>()->setDestination({10, 0, 0});
  std::vector<vec3> out;
  for (int i = 0; i < 600; ++i) {
    game.frame();
    out.push_back(agent->transform.position());
  }
  return out;
}

// The file's checksum, as the game computes it, so a test can damage a file's inside and keep
// it signed (what a careless tool, not a flipped bit, would leave).
uint64_t checksum(const std::string& s) {
  uint64_t h = 0x9E3779B97F4A7C15ull;
  auto word = [&](uint64_t w) {
    h = (h ^ w) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  };
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    word(w);
  }
  uint64_t tail = s.size() - i;
  for (size_t k = 0; i + k < s.size(); ++k) tail |= uint64_t(static_cast<unsigned char>(s[i + k])) << (8 * (k + 1));
  word(tail);
  return h;
}
std::string resigned(std::string s) {
  const uint64_t h = checksum(s.substr(0, s.size() - 8));
  std::memcpy(s.data() + s.size() - 8, &h, 8);
  return s;
}

struct NavBakeTest : ::testing::Test {
  TempContent content;
  std::string bake;              // the bake of walled(0)
  std::vector<vec3> builtWalk;   // the agent's walk on the mesh built at load
  int builtPolygons = 0;

  void SetUp() override {
    content.scene(0, walled(0));
    TestGame game(content);
    NavSystem* nav = navigation(game.engine());
    nav->keepBake = true;
    ASSERT_TRUE(game.start(0));
    ASSERT_EQ(nav->meshSource(), NavSystem::MeshSource::Built);
    builtPolygons = nav->polygonCount();
    bake = nav->bakeFile();
    ASSERT_GT(bake.size(), 100u);
    builtWalk = walk(game);
  }
};

TEST_F(NavBakeTest, TheBakeIsReadInPlaceOfTheBuildAndWalksTheAgentExactlyAlike) {
  EXPECT_EQ(NavSystem::bakePath("scenes/level10.json"), "scenes/level10.nav");
  content.file("scenes/scene0.nav", bake);
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  NavSystem* nav = navigation(game.engine());
  EXPECT_EQ(nav->meshSource(), NavSystem::MeshSource::Baked);
  EXPECT_EQ(nav->polygonCount(), builtPolygons);
  EXPECT_EQ(walk(game), builtWalk);  // bit for bit, every frame
  EXPECT_EQ(warnings(game.engine()), 0);
  EXPECT_NEAR(builtWalk.back().x, 10, 0.1);
  // The test's copy of the checksum is the game's: a re-signed untouched file still reads.
  EXPECT_EQ(resigned(bake), bake);
}

// How a bake goes wrong, and what the game makes of it: always the mesh built at load, the
// agent's walk unchanged, one warning naming the file however often the scene loads.
struct Spoilt {
  const char* what;
  std::string (*spoil)(const std::string& bake);
  bool moveWall = false;  // the scene changed after the bake
};

TEST_F(NavBakeTest, AStaleOrDamagedBakeIsReportedOnceAndTheMeshIsBuiltAsBefore) {
  // Byte offsets in the file: magic 0..7, input hash 8..15, tile count 16..19, then the first
  // tile's x, z, size and bytes from 32 (its Detour header: magic, version, x, y, ...).
  const Spoilt cases[] = {
      {"baked before the wall moved", [](const std::string& b) { return b; }, true},
      {"empty", [](const std::string&) { return std::string(); }},
      {"not a bake", [](const std::string&) { return std::string("{\"objects\": []}"); }},
      {"cut after the header", [](const std::string& b) { return b.substr(0, 20); }},
      {"cut in half", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
      {"last byte lost", [](const std::string& b) { return b.substr(0, b.size() - 1); }},
      {"a bit flipped in a tile", [](const std::string& b) {
         std::string s = b;
         s[s.size() / 2] ^= 0x10;
         return s;
       }},
      {"more tiles than bytes, signed", [](const std::string& b) {
         std::string s = b;
         const uint32_t many = 0x7fffffff;
         std::memcpy(s.data() + 16, &many, 4);
         return resigned(s);
       }},
      {"a tile's size past the end, signed", [](const std::string& b) {
         std::string s = b;
         const uint32_t huge = 0xfffffff0u;
         std::memcpy(s.data() + 28, &huge, 4);
         return resigned(s);
       }},
      {"a tile of another Detour version, signed", [](const std::string& b) {
         std::string s = b;
         s[32 + 4] ^= 0x7f;
         return resigned(s);
       }},
      {"a polygon naming a vertex the tile lacks, signed", [](const std::string& b) {
         // The first tile's header gives its vertex count; its first polygon follows the vertices.
         std::string s = b;
         int vertCount = 0;
         std::memcpy(&vertCount, s.data() + 32 + 7 * 4, 4);
         const size_t headerSize = (sizeof(dtMeshHeader) + 3) & ~size_t(3);
         const size_t poly = 32 + headerSize + ((sizeof(float) * 3 * vertCount + 3) & ~size_t(3));
         const unsigned short bad = 0xfff0;
         std::memcpy(s.data() + poly + 4, &bad, 2);  // after firstLink: verts[0]
         return resigned(s);
       }},
  };
  for (const Spoilt& c : cases) {
    SCOPED_TRACE(c.what);
    content.scene(0, walled(c.moveWall ? 2.0f : 0.0f));
    content.file("scenes/scene0.nav", c.spoil(bake));
    TestGame game(content);
    ASSERT_TRUE(game.start(0));
    NavSystem* nav = navigation(game.engine());
    EXPECT_EQ(nav->meshSource(), NavSystem::MeshSource::Built);
    if (!c.moveWall) {
      EXPECT_EQ(nav->polygonCount(), builtPolygons);
      EXPECT_EQ(walk(game), builtWalk);
    } else {
      EXPECT_NEAR(walk(game).back().x, 10, 0.1);
    }
    game.engine().loadScene(0);
    game.frame();
    game.engine().loadScene(0);
    game.frame();
    ASSERT_EQ(warnings(game.engine()), 1);
    for (const LogLine& l : game.engine().log())
      if (l.kind == "warning") {
        EXPECT_NE(l.text.find("scenes/scene0.nav"), std::string::npos) << l.text;
      }
  }
}

// The game's own levels ship bakes that match them: a level change without a fresh nav_bake
// run shows here (and in `nav_bake --check`).
TEST(NavBakeContent, EveryLevelWithAgentsReadsACurrentBake) {
  testing_support::registerAllTypes();
  std::string err;
  auto cat = Catalogue::load(IRONSHIFT_SOURCE_CONTENT, err);
  ASSERT_TRUE(cat) << err;
  int baked = 0;
  for (size_t i = 0; i < cat->scenes.size(); ++i) {
    SCOPED_TRACE(cat->scenes[i]);
    SqlitePrefs prefs(":memory:");
    EngineConfig cfg;
    cfg.contentRoot = IRONSHIFT_SOURCE_CONTENT;
    game::resetSharedStatics();
    Engine engine(cfg, cat, &prefs, game::sharedStatics());
    attachCoreSystems(engine);
    ASSERT_TRUE(engine.start(static_cast<int>(i))) << engine.error();
    const NavSystem* nav = navigation(engine);
    EXPECT_NE(nav->meshSource(), NavSystem::MeshSource::Built) << "built at load: run nav_bake";
    baked += nav->meshSource() == NavSystem::MeshSource::Baked;
    EXPECT_EQ(warnings(engine), 0);
  }
  EXPECT_GE(baked, 1) << "no level has a walkable mesh any more";
}

}  // namespace

#endif
