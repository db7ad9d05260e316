#include "iron/pool.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// A block on a free list or a chunk's unused tail is poisoned, so that a component used after it
// was destroyed is still caught by the address sanitiser.
#define IRON_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define IRON_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define IRON_POISON(p, n) ((void)(p), (void)(n))
#define IRON_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace iron {

namespace {

// The start of every chunk: whose it is. Blocks start after it, so the header keeps the largest
// alignment.
struct alignas(ObjectPool::kMaxAlign) ChunkHeader {
  ObjectPool* pool;
  size_t bytes;
  bool single;  // one block larger than a chunk's share
};

thread_local ObjectPool* tCurrent = nullptr;

ChunkHeader* chunkOf(void* p) {
  return reinterpret_cast<ChunkHeader*>(reinterpret_cast<uintptr_t>(p) & ~(ObjectPool::kChunk - 1));
}

}  // namespace

size_t ObjectPool::rounded(size_t size, size_t align) {
  if (align < alignof(Free)) align = alignof(Free);
  if (size < sizeof(Free)) size = sizeof(Free);
  return (size + align - 1) & ~(align - 1);
}

char* ObjectPool::newChunk(size_t bytes, bool single) {
  bytes = (bytes + kChunk - 1) & ~(kChunk - 1);
  void* c = std::aligned_alloc(kChunk, bytes);
  if (!c) throw std::bad_alloc();
  chunks_.push_back(c);
  auto* h = new (c) ChunkHeader{this, bytes, single};
  char* first = reinterpret_cast<char*>(h + 1);
  IRON_POISON(first, bytes - sizeof(ChunkHeader));
  return first;
}

void* ObjectPool::allocate(size_t size, size_t align) {
  if (align > kMaxAlign) throw std::bad_alloc();
  const size_t n = rounded(size, align);
  // A big block gets a chunk of its own (its pointer still finds its header by masking, since
  // the block starts in the chunk's first kChunk bytes).
  if (n > kChunk / 4) {
    char* p = newChunk(sizeof(ChunkHeader) + n, true);
    IRON_UNPOISON(p, n);
    ++live_;
    return p;
  }
  if (auto it = free_.find(sizeClass(n, align)); it != free_.end() && it->second) {
    Free* f = it->second;
    IRON_UNPOISON(f, n);
    it->second = f->next;
    ++live_;
    return f;
  }
  auto aligned = [&](char* p) {
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(p) + align - 1) & ~(uintptr_t(align) - 1));
  };
  char* p = bump_ ? aligned(bump_) : nullptr;
  if (!p || p + n > end_) {
    p = aligned(newChunk(kChunk, false));
    end_ = reinterpret_cast<char*>(chunks_.back()) + kChunk;
  }
  bump_ = p + n;
  IRON_UNPOISON(p, n);
  ++live_;
  return p;
}

void ObjectPool::deallocate(void* p, size_t size, size_t align) {
  if (!p) return;
  ChunkHeader* h = chunkOf(p);
  ObjectPool* pool = h->pool;
  const size_t n = rounded(size, align);
  if (h->single) {
    std::erase(pool->chunks_, static_cast<void*>(h));
    IRON_UNPOISON(h, h->bytes);
    std::free(h);
  } else {
    auto* f = static_cast<Free*>(p);
    Free*& head = pool->free_[sizeClass(n, align)];
    f->next = head;
    head = f;
    IRON_POISON(p, n);
  }
  if (--pool->live_ == 0 && pool->released_) delete pool;
}

void ObjectPool::release() {
  released_ = true;
  if (live_ == 0) delete this;
}

ObjectPool::~ObjectPool() {
  for (void* c : chunks_) {
    IRON_UNPOISON(c, static_cast<ChunkHeader*>(c)->bytes);
    std::free(c);
  }
}

ObjectPool& ObjectPool::current() {
  if (tCurrent) return *tCurrent;
  // Objects built outside any scene's building (tests' loose components, the physics world's
  // stand-ins) share one pool that is never released.
  static ObjectPool* loose = new ObjectPool;
  return *loose;
}

PoolScope::PoolScope(ObjectPool& pool) : previous_(tCurrent) { tCurrent = &pool; }
PoolScope::~PoolScope() { tCurrent = previous_; }

}  // namespace iron
