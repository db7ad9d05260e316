// Class-level statics as the state dump and the digest see them: a name and a typed pointer.
// The game's shared state register lists them; the platform only reads them.
#pragma once

#include <string>
#include <vector>

namespace iron {

struct StaticVar {
  StaticVar(std::string n, bool* p) : name(std::move(n)), kind(Bool), b(p) {}
  StaticVar(std::string n, int* p) : name(std::move(n)), kind(Int), i(p) {}
  StaticVar(std::string n, float* p) : name(std::move(n)), kind(Float), f(p) {}
  std::string name;  // "Class.field"
  enum Kind { Bool, Int, Float } kind;  // which of the pointers is set, from the variable's own type
  union {
    bool* b;
    int* i;
    float* f;
  };
};
using StaticList = std::vector<StaticVar>;

}  // namespace iron
