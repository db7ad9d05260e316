// Class-level statics as the state dump and the digest see them: a name and a typed pointer.
// The game's shared state register lists them; the platform only reads them.
#pragma once

#include <string>
#include <vector>

namespace iron {

struct StaticVar {
  std::string name;  // "Class.field"
  enum Kind { Bool, Int, Float } kind;
  void* ptr;
};
using StaticList = std::vector<StaticVar>;

}  // namespace iron
