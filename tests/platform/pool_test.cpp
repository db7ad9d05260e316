// Where a scene's objects and components live: its own pool, in the order they are built, with
// freed blocks reused and the memory returned once the scene and its last block are gone.
#include <gtest/gtest.h>

#include <cstring>

#include "iron/engine.h"
#include "iron/pool.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

class Small : public Component {
 public:
  static void describe(Fields<Small>&) {}
  int value = 0;
};

// Larger than a chunk's share: it gets a chunk of its own.
class Big : public Component {
 public:
  static void describe(Fields<Big>&) {}
  char bytes[40000] = {};
};

struct PoolTest : ::testing::Test {
  void SetUp() override {
    testing_support::registerAllTypes();
    TypeRegistry::global().add<Small>("Small");
    TypeRegistry::global().add<Big>("Big");
  }
  TempContent content;
};

TEST_F(PoolTest, ASceneBuildsItsObjectsAndComponentsInItsOwnPoolInFileOrder) {
  std::string objects;
  for (int i = 0; i < 300; ++i)
    objects += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) +
               R"(", "components": [{"type": "Small"}, {"type": "Small"}], "children": [{"name": "C"}]})";
  content.scene(0, R"({"objects": [)" + objects + R"(, {"name": "Huge", "components": [{"type": "Big"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  Scene& scene = game.scene();
  EXPECT_EQ(scene.pool().blocksOut(), 300u * 4 + 2) << "every object and component of the scene is in its pool";

  // Each object, its components and its child follow the one before them in memory (a new
  // chunk may start higher or lower, so count the steps back: one per chunk at the most).
  std::vector<const void*> order;
  for (int i = 0; i < 300; ++i) {
    GameObject* o = game.find("O" + std::to_string(i));
    ASSERT_NE(o, nullptr);
    order.push_back(o);
    for (auto& c : o->components()) order.push_back(c.get());
    order.push_back(o->child("C"));
  }
  size_t back = 0;
  for (size_t i = 1; i < order.size(); ++i) back += order[i] < order[i - 1];
  EXPECT_LT(back, scene.pool().chunkCount());
  for (const void* p : order) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(Component), 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(game.find("O7")) % alignof(GameObject), 0u) << "objects keep their alignment";
  EXPECT_NE(game.find("Huge")->get<Big>(), nullptr);

  // Spawning and destroying reuses the freed blocks: the pool does not grow (after the first
  // round, whose objects the scene keeps to build the next ones in).
  auto round = [&] {
    GameObject* copy = scene.spawn(*game.find("O3"));
    ASSERT_NE(copy, nullptr);
    scene.destroy(copy);
    game.frame();
  };
  game.frame();
  round();
  const size_t chunks = scene.pool().chunkCount(), out = scene.pool().blocksOut();
  for (int i = 0; i < 200; ++i) round();
  EXPECT_EQ(scene.pool().chunkCount(), chunks);
  EXPECT_EQ(scene.pool().blocksOut(), out);
}

// A pool let go while blocks are still out frees itself with the last of them; blocks of a big
// size and of different alignments come back to the pool they came from.
TEST(Pool, ReleasedPoolLastsUntilItsLastBlockIsBack) {
  auto* pool = new ObjectPool;
  std::vector<std::pair<void*, size_t>> blocks;
  for (size_t size : {24u, 256u, 24u, 40000u, 24u}) {
    void* p = pool->allocate(size, size == 256 ? 64 : 16);
    std::memset(p, 0xab, size);  // the whole block is usable (the address sanitiser would say)
    blocks.push_back({p, size});
  }
  EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[1].first) % 64, 0u);
  ObjectPool::deallocate(blocks[2].first, 24, 16);
  void* again = pool->allocate(24, 16);
  EXPECT_EQ(again, blocks[2].first) << "a freed block is the next one of its size";
  blocks[2].first = again;
  pool->release();
  EXPECT_EQ(pool->blocksOut(), 5u) << "still there while blocks are out";
  for (auto& [p, size] : blocks) ObjectPool::deallocate(p, size, size == 256 ? 64 : 16);
  // The pool is gone now: the address sanitiser run reports a leak if it were not.
}

}  // namespace
