// Named timed sequences (C++20 coroutines), delayed calls and repeating calls, on scaled time.
#pragma once

#include "iron/coro.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace iron {

class Component;
class Scheduler;
struct SequenceEntry;

// The return type of a timed sequence:
//   Sequence Genral::blue() { co_await wait(1.0f); ... }
class Sequence {
 public:
  struct promise_type {
    SequenceEntry* entry = nullptr;
    Sequence get_return_object() { return Sequence{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
  };
  explicit Sequence(std::coroutine_handle<promise_type> h) : handle(h) {}
  Sequence(Sequence&& o) noexcept : handle(o.handle) { o.handle = {}; }
  Sequence(const Sequence&) = delete;
  ~Sequence() {
    if (handle) handle.destroy();
  }
  std::coroutine_handle<promise_type> release() {
    auto h = handle;
    handle = {};
    return h;
  }

 private:
  std::coroutine_handle<promise_type> handle;
};

// co_await wait(seconds): resume in the first later frame whose game clock has reached the
// start clock + seconds; a wait of 0 or less resumes in the next frame.
struct Wait {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Sequence::promise_type> h) const noexcept;
  void await_resume() const noexcept {}
};
inline Wait wait(float seconds) { return Wait{seconds}; }

struct SequenceEntry {
  Component* owner = nullptr;
  std::string name;
  std::coroutine_handle<Sequence::promise_type> handle;
  double resumeAt = 0;
  uint64_t waitFrame = 0;  // frame in which the wait began
  bool stopped = false;
  bool running = false;
  Scheduler* scheduler = nullptr;
};

struct TimedCall {
  Component* owner = nullptr;
  std::string name;
  std::function<void()> fn;
  double due = 0;
  double period = -1;  // < 0: once
  bool cancelled = false;
};

class Scheduler {
 public:
  ~Scheduler();

  // The current frame and game clock, set by the frame loop before behaviours run.
  uint64_t frame = 0;
  double clock = 0;

  void start(Component* owner, const std::string& name, Sequence seq);
  // Stops every copy of `name` on `owner`; a copy that is running finishes its current step.
  void stop(Component* owner, const std::string& name);
  // Every sequence of `owner` (its object was deactivated or destroyed).
  void stopAll(Component* owner);
  bool isRunning(Component* owner, const std::string& name) const;
  size_t count() const;

  void invoke(Component* owner, const std::string& name, float delay, std::function<void()> fn);
  void invokeRepeating(Component* owner, const std::string& name, float delay, float period, std::function<void()> fn);
  void cancelInvoke(Component* owner, const std::string& name);
  // Every delayed and repeating call of `owner` (its object was destroyed).
  void cancelAll(Component* owner);

  // Frame step 6: resume sequences whose wait has elapsed, then run due calls.
  void tick();
  void clear();

 private:
  void resume(SequenceEntry* e);
  void collect();
  SequenceEntry* takeEntry();
  void giveEntry(SequenceEntry* e);
  std::vector<SequenceEntry*> sequences_;
  std::vector<SequenceEntry*> spare_;  // finished entries, reused by the next start
  std::vector<TimedCall> calls_;
  bool dirty_ = false;
};

}  // namespace iron
