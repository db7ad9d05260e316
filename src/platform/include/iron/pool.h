// Where a scene's objects and components live: each scene gives them memory from chunks of its
// own, handed out in the order they are built, so a frame that walks thousands of them in
// creation order reads memory front to back instead of hopping around the heap. A freed block
// goes to a list of its size and is reused by the next object of that size (spawned shots,
// effects); the chunks go back to the system when the scene has ended and its last block is free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace iron {

class ObjectPool {
 public:
  ObjectPool() = default;
  ObjectPool(const ObjectPool&) = delete;
  ObjectPool& operator=(const ObjectPool&) = delete;

  // A block of `size` bytes aligned to `align` (at most kMaxAlign).
  void* allocate(size_t size, size_t align);
  // Gives a block back to the pool it came from, whichever that is.
  static void deallocate(void* p, size_t size, size_t align);
  // The owner is done with the pool: it frees itself once its last block is back (at once if
  // none is out).
  void release();

  // The pool that objects and components built now come from: the one of the innermost
  // PoolScope, else one that lives as long as the program.
  static ObjectPool& current();

  size_t blocksOut() const { return live_; }
  size_t chunkCount() const { return chunks_.size(); }

  static constexpr size_t kChunk = 64 * 1024;  // chunks are aligned to their size
  static constexpr size_t kMaxAlign = 64;

 private:
  ~ObjectPool();
  struct Free {
    Free* next;
  };
  static uint64_t sizeClass(size_t size, size_t align) { return (static_cast<uint64_t>(size) << 8) | align; }
  static size_t rounded(size_t size, size_t align);
  char* newChunk(size_t bytes, bool single);

  std::vector<void*> chunks_;
  char* bump_ = nullptr;
  char* end_ = nullptr;
  std::unordered_map<uint64_t, Free*> free_;
  size_t live_ = 0;
  bool released_ = false;
};

// While it lives, objects and components are built in `pool`.
struct PoolScope {
  explicit PoolScope(ObjectPool& pool);
  ~PoolScope();
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;

 private:
  ObjectPool* previous_;
};

}  // namespace iron
