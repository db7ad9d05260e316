/*
 * Runs timed sequences, which are coroutines, and delayed calls against the scheduler's frame and
 * clock. start runs a sequence up to its first wait, each Wait writes into the sequence's entry
 * when it may go on, and tick resumes what is due before making the due calls. Stopping and
 * cancelling only set flags; collect, at the end of tick, destroys the stopped frames and closes
 * the gaps.
 */
#include "iron/scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "iron/object.h"

namespace iron {

namespace {
// Lets a wait end on the intended frame when summed times fall short by a rounding error.
constexpr double kWaitTolerance = 1e-6;

// Coroutine frames come from free lists by size class, so a steady game allocates none.
struct FramePool {
  static constexpr size_t kClass = 64;
  static constexpr size_t kClasses = 32;
  std::vector<void*> free[kClasses];
  ~FramePool() {
    for (auto& list : free)
      for (void* p : list) ::operator delete(p);
  }
  // Rounds up: 200 bytes fall in class 4, blocks of 256. The largest pooled size is 31 * 64 = 1984
  // bytes; anything above goes straight to the heap.
  static size_t classOf(size_t size) { return (size + kClass - 1) / kClass; }
  void* take(size_t size) {
    size_t c = classOf(size);
    if (c < kClasses && !free[c].empty()) {
      void* p = free[c].back();
      free[c].pop_back();
      return p;
    }
    return ::operator new(c < kClasses ? c * kClass : size);
  }
  // The size must be the one given to take, since it alone picks the list.
  void give(void* p, size_t size) {
    size_t c = classOf(size);
    if (c < kClasses)
      free[c].push_back(p);
    else
      ::operator delete(p);
  }
};
// The lists have no lock, so sequences must start and end on one thread.
FramePool& pool() {
  static FramePool p;
  return p;
}
}  // namespace

void* Sequence::promise_type::operator new(size_t size) { return pool().take(size); }
void Sequence::promise_type::operator delete(void* p, size_t size) { pool().give(p, size); }

void Sequence::promise_type::unhandled_exception() {
  std::fprintf(stderr, "ironshift: exception escaped a timed sequence\n");
  std::abort();
}

void Wait::await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept {
  SequenceEntry* e = h.promise().entry;
  e->waitFrame = e->scheduler->frame;
  e->resumeAt = e->scheduler->clock + (seconds > 0 ? seconds : 0.0);
}

Scheduler::~Scheduler() {
  clear();
  for (auto* e : spare_) delete e;
}

SequenceEntry* Scheduler::takeEntry() {
  if (spare_.empty()) return new SequenceEntry;
  SequenceEntry* e = spare_.back();
  spare_.pop_back();
  return e;
}

void Scheduler::giveEntry(SequenceEntry* e) {
  // The name keeps its buffer, so a sequence of the same name starts without allocating.
  e->owner = nullptr;
  e->handle = {};
  e->resumeAt = 0;
  e->waitFrame = 0;
  e->stopped = false;
  e->running = false;
  spare_.push_back(e);
}

void Scheduler::start(Component* owner, const std::string& name, Sequence seq) {
  SequenceEntry* e = takeEntry();
  e->owner = owner;
  e->name = name;
  e->handle = seq.release();
  e->scheduler = this;
  // Must be set before the first resume, because a Wait finds its entry through the promise.
  e->handle.promise().entry = e;
  sequences_.push_back(e);
  // Steps before the first wait run now, in the frame that starts the sequence.
  resume(e);
}

void Scheduler::resume(SequenceEntry* e) {
  e->running = true;
  e->handle.resume();
  e->running = false;
  // A sequence that stops itself still runs on to its next wait, and is then treated like a
  // finished one.
  if (e->handle.done() || e->stopped) {
    e->stopped = true;
    dirty_ = true;
  }
}

// Flags every match, as start allows several of one name. The coroutine's locals live on until
// collect.
void Scheduler::stop(Component* owner, const std::string& name) {
  for (auto* e : sequences_)
    if (e->owner == owner && !e->stopped && e->name == name) {
      e->stopped = true;
      dirty_ = true;
    }
}

void Scheduler::stopAll(Component* owner) {
  for (auto* e : sequences_)
    if (e->owner == owner && !e->stopped) {
      e->stopped = true;
      dirty_ = true;
    }
}

bool Scheduler::isRunning(Component* owner, const std::string& name) const {
  for (auto* e : sequences_)
    if (e->owner == owner && !e->stopped && e->name == name) return true;
  return false;
}

size_t Scheduler::count() const {
  size_t n = 0;
  for (auto* e : sequences_) n += e->stopped ? 0 : 1;
  return n;
}

void Scheduler::invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn) {
  calls_.push_back({owner, name, std::move(fn), clock + delay, -1, false});
}

// A period of 0 repeats on every tick; a negative one is taken as a single call, as invoke marks
// its own with -1.
void Scheduler::invokeRepeating(Component* owner, const std::string& name, float delay, float period,
                                std::function<void()> fn) {
  calls_.push_back({owner, name, std::move(fn), clock + delay, period, false});
}

void Scheduler::cancelInvoke(Component* owner, const std::string& name) {
  for (auto& c : calls_)
    if (c.owner == owner && c.name == name) c.cancelled = true;
}

// Needed before a component is freed, as Scene::destroyNow does: tick asks the owner of each due
// call whether it is running.
void Scheduler::cancelAll(Component* owner) {
  for (auto& c : calls_)
    if (c.owner == owner) c.cancelled = true;
}

void Scheduler::tick() {
  // Sequences started during this pass wait for a later frame.
  const size_t n = sequences_.size();
  for (size_t i = 0; i < n; ++i) {
    SequenceEntry* e = sequences_[i];
    if (e->stopped || e->waitFrame >= frame) continue;
    if (clock + kWaitTolerance < e->resumeAt) continue;
    resume(e);
  }
  // Counted after the sequences have run, so a call they add with no delay can run in this tick,
  // while one added by another call waits.
  const size_t m = calls_.size();
  for (size_t i = 0; i < m; ++i) {
    if (calls_[i].cancelled || clock + kWaitTolerance < calls_[i].due) continue;
    Component* owner = calls_[i].owner;
    // A disabled behaviour's calls do not run; a repeating one keeps its cadence.
    const bool runs = !owner || owner->running();
    if (calls_[i].period < 0) {
      // Used up even when the owner is not running: a single call that comes due then is lost.
      calls_[i].cancelled = true;
      if (runs) {
        auto fn = std::move(calls_[i].fn);
        fn();
      }
    } else {
      // Steps from the due time, not the clock, and runs once per tick. With due 1.0, period 0.5
      // and clock 2.2, the call runs on this tick and the next two to catch up.
      calls_[i].due += calls_[i].period > 0 ? calls_[i].period : 1e-9;
      if (runs) {
        auto fn = calls_[i].fn;  // the call may add calls and move the vector
        fn();
      }
    }
  }
  collect();
}

void Scheduler::collect() {
  if (dirty_) {
    size_t w = 0;
    bool keep = false;
    for (size_t i = 0; i < sequences_.size(); ++i) {
      SequenceEntry* e = sequences_[i];
      if (e->stopped && !e->running) {
        e->handle.destroy();
        giveEntry(e);
      } else {
        keep |= e->stopped;  // still on the stack: collected next time
        // Survivors move down in place, which keeps the order they were started in.
        sequences_[w++] = e;
      }
    }
    sequences_.resize(w);
    dirty_ = keep;
  }
  size_t w = 0;
  for (size_t i = 0; i < calls_.size(); ++i)
    if (!calls_[i].cancelled) {
      if (w != i) calls_[w] = std::move(calls_[i]);
      ++w;
    }
  calls_.resize(w);
}

void Scheduler::clear() {
  for (auto* e : sequences_) {
    if (e->running) {
      delete e;  // its frame is on the stack; the entry must not be handed out again
      continue;
    }
    e->handle.destroy();
    giveEntry(e);
  }
  sequences_.clear();
  calls_.clear();
  dirty_ = false;
}

}  // namespace iron
