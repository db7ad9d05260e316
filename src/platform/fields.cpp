/*
 * Looks up what is known about the program's types at run time: by registered name, by C++ type,
 * and within one type by field or handler name. One process-wide registry holds the infos, and
 * lookups hand out plain pointers to them, null when nothing matches.
 */
#include "iron/fields.h"

#include <typeinfo>

namespace iron {

const FieldInfo* TypeInfo::field(const std::string& n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const HandlerInfo* TypeInfo::handler(const std::string& n) const {
  for (auto& h : handlers)
    if (h.name == n) return &h;
  return nullptr;
}

// Built on the first call, so code that runs before main can already use it.
TypeRegistry& TypeRegistry::global() {
  static TypeRegistry r;
  return r;
}

void TypeRegistry::addInfo(const std::type_info& t, std::unique_ptr<TypeInfo> info) {
  // Taken before the move below, which hands ownership to byName_; byCpp_ only points at the same
  // info.
  const TypeInfo* raw = info.get();
  byCpp_[t.name()] = raw;
  byName_[info->name] = std::move(info);
}

const TypeInfo* TypeRegistry::find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::find(const std::type_info& t) const {
  auto it = byCpp_.find(t.name());
  return it == byCpp_.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::all() const {
  std::vector<const TypeInfo*> out;
  for (auto& [n, i] : byName_) out.push_back(i.get());
  return out;
}

// The fallback is worded to stand in a sentence, so callers need no null check.
const char* registeredName(const std::type_info& t) {
  const TypeInfo* i = TypeRegistry::global().find(t);
  return i ? i->name.c_str() : "the expected";
}

}  // namespace iron
