// A vector for the length of a call that keeps its memory for the next one: frames that spawn,
// destroy or re-parent objects reuse the capacity of earlier frames instead of asking the heap.
// Calls may nest (a hook that spawns while a spawn is under way): each level takes a vector of
// its own from the thread's spares and gives it back, emptied, when it goes.
#pragma once

#include <utility>
#include <vector>

namespace iron {

template <class T>
class Scratch {
 public:
  Scratch() {
    auto& s = spares();
    if (!s.empty()) {
      v_ = std::move(s.back());
      s.pop_back();
    }
  }
  ~Scratch() {
    v_.clear();
    spares().push_back(std::move(v_));
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::vector<T>& operator*() { return v_; }
  std::vector<T>* operator->() { return &v_; }

 private:
  static std::vector<std::vector<T>>& spares() {
    thread_local std::vector<std::vector<T>> s;
    return s;
  }
  std::vector<T> v_;
};

}  // namespace iron
