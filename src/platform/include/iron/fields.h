// The one list of a component type's public fields and button handlers. The scene loader, the
// content checker and the state dump all read it.
//
//   void EnemyPuch::describe(Fields<EnemyPuch>& f) {
//     f.ref("Enemy", &EnemyPuch::Enemy).num("healthh", &EnemyPuch::healthh);
//   }
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "iron/component.h"
#include "iron/math.h"
#include "iron/refs.h"

namespace iron {

using Json = nlohmann::json;
class LoadContext;

enum class FieldKind { Number, Integer, Bool, String, Vec3, Vec2, Color, Ref, RefList, StringList, NumberList, Enum };
enum class ArgKind { None, Int, Object };

struct FieldInfo {
  std::string name;
  FieldKind kind;
  // Reads the JSON value into the component; reports faults through the context.
  std::function<void(Component&, const Json&, LoadContext&)> load;
  // For references: the references to check (an unset one is a content fault before play).
  std::function<void(Component&, std::vector<const ObjRef*>&)> refs;
  // For references: tells the references which component and field they belong to.
  std::function<void(Component&)> init;
  // For references: points entry `item` (0 for a single reference) of this field of `owner` at
  // `target` once every object exists; false when the target lacks the component it needs.
  std::function<bool(Component& owner, size_t item, GameObject* target)> bind;
  const std::type_info* refType = nullptr;  // the component a reference needs, if any
};

struct HandlerArg {
  int i = 0;
  GameObject* object = nullptr;
};

struct HandlerInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const HandlerArg&)> call;
};

struct TypeInfo {
  std::string name;
  std::function<std::unique_ptr<Component>()> make;
  // A copy of a component of this type that has never been brought to life (a template's
  // prototype): its fields, not its bookkeeping.
  std::unique_ptr<Component> (*copy)(const Component&) = nullptr;
  std::vector<FieldInfo> fields;
  std::vector<HandlerInfo> handlers;
  bool hearsTriggers = true;  // the type has a trigger enter, stay or leave of its own
  const FieldInfo* field(const std::string& n) const;
  const HandlerInfo* handler(const std::string& n) const;
};

// Helpers the field loaders use (defined with the loader).
bool readNumber(const Json& v, LoadContext& ctx, double& out);
bool readInt(const Json& v, LoadContext& ctx, long long& out);
bool readBool(const Json& v, LoadContext& ctx, bool& out);
bool readString(const Json& v, LoadContext& ctx, std::string& out);
bool readVec(const Json& v, LoadContext& ctx, float* out, int n);
bool readStringList(const Json& v, LoadContext& ctx, std::vector<std::string>& out);
bool readNumberList(const Json& v, LoadContext& ctx, std::vector<float>& out);
// References are bound after every object of the file exists, by the `bind` of the field being
// read: a path (or null, unset) for entry `item`; a list of them, whose length goes to `count`.
void deferRef(const Json& v, LoadContext& ctx, size_t item = 0);
bool deferRefs(const Json& v, LoadContext& ctx, size_t& count);
// The place of what is read next goes one index deeper (a list's entry), and back.
void enterIndex(LoadContext& ctx, size_t i);
void leaveIndex(LoadContext& ctx);

template <class T>
class Fields {
 public:
  explicit Fields(TypeInfo& info) : info_(info) {}

  template <class N>
    requires std::is_arithmetic_v<N> && (!std::is_same_v<N, bool>)
  Fields& num(const char* name, N T::*m) {
    add(name, std::is_integral_v<N> ? FieldKind::Integer : FieldKind::Number,
        [m](Component& c, const Json& v, LoadContext& ctx) {
          if constexpr (std::is_integral_v<N>) {
            long long x;
            if (readInt(v, ctx, x)) static_cast<T&>(c).*m = static_cast<N>(x);
          } else {
            double x;
            if (readNumber(v, ctx, x)) static_cast<T&>(c).*m = static_cast<N>(x);
          }
        });
    return *this;
  }
  Fields& flag(const char* name, bool T::*m) {
    add(name, FieldKind::Bool, [m](Component& c, const Json& v, LoadContext& ctx) {
      readBool(v, ctx, static_cast<T&>(c).*m);
    });
    return *this;
  }
  Fields& text(const char* name, std::string T::*m) {
    add(name, FieldKind::String, [m](Component& c, const Json& v, LoadContext& ctx) {
      readString(v, ctx, static_cast<T&>(c).*m);
    });
    return *this;
  }
  Fields& texts(const char* name, std::vector<std::string> T::*m) {
    add(name, FieldKind::StringList, [m](Component& c, const Json& v, LoadContext& ctx) {
      readStringList(v, ctx, static_cast<T&>(c).*m);
    });
    return *this;
  }
  Fields& nums(const char* name, std::vector<float> T::*m) {
    add(name, FieldKind::NumberList, [m](Component& c, const Json& v, LoadContext& ctx) {
      readNumberList(v, ctx, static_cast<T&>(c).*m);
    });
    return *this;
  }
  Fields& vec(const char* name, vec3 T::*m) {
    add(name, FieldKind::Vec3, [m](Component& c, const Json& v, LoadContext& ctx) {
      readVec(v, ctx, &(static_cast<T&>(c).*m).x, 3);
    });
    return *this;
  }
  Fields& vec(const char* name, vec2 T::*m) {
    add(name, FieldKind::Vec2, [m](Component& c, const Json& v, LoadContext& ctx) {
      readVec(v, ctx, &(static_cast<T&>(c).*m).x, 2);
    });
    return *this;
  }
  Fields& color(const char* name, vec4 T::*m) {
    add(name, FieldKind::Color, [m](Component& c, const Json& v, LoadContext& ctx) {
      readVec(v, ctx, &(static_cast<T&>(c).*m).x, 4);
    });
    return *this;
  }
  // An object reference (a path in the scene file).
  Fields& ref(const char* name, ObjRef T::*m) {
    FieldInfo& f = add(name, FieldKind::Ref, [](Component&, const Json& v, LoadContext& ctx) { deferRef(v, ctx); });
    f.bind = [m](Component& c, size_t, GameObject* o) {
      (static_cast<T&>(c).*m).set(o);
      return true;
    };
    f.refs = [m](Component& c, std::vector<const ObjRef*>& out) { out.push_back(&(static_cast<T&>(c).*m)); };
    f.init = [m, name](Component& c) { (static_cast<T&>(c).*m).site = {&c, name}; };
    return *this;
  }
  // A component reference: a path to an object that carries a component of type C.
  template <class C>
  Fields& ref(const char* name, CompRef<C> T::*m) {
    FieldInfo& f = add(name, FieldKind::Ref, [](Component&, const Json& v, LoadContext& ctx) { deferRef(v, ctx); });
    f.bind = [m](Component& c, size_t, GameObject* o) { return bindComponent(static_cast<T&>(c).*m, o); };
    f.refType = &typeid(C);
    f.refs = [m](Component& c, std::vector<const ObjRef*>& out) { out.push_back(&(static_cast<T&>(c).*m).object()); };
    f.init = [m, name](Component& c) { (static_cast<T&>(c).*m).site() = {&c, name}; };
    return *this;
  }
  Fields& list(const char* name, RefList T::*m) {
    FieldInfo& f = add(name, FieldKind::RefList, [m](Component& c, const Json& v, LoadContext& ctx) {
      size_t n;
      if (deferRefs(v, ctx, n)) (static_cast<T&>(c).*m).items.assign(n, ObjRef{});
    });
    f.bind = [m](Component& c, size_t i, GameObject* o) {
      (static_cast<T&>(c).*m).items[i].set(o);
      return true;
    };
    f.refs = [m](Component& c, std::vector<const ObjRef*>& out) {
      for (auto& r : (static_cast<T&>(c).*m).items) out.push_back(&r);
    };
    f.init = [m, name](Component& c) {
      RefList& l = static_cast<T&>(c).*m;
      l.site = {&c, name};
      for (auto& r : l.items) r.site = l.site;
    };
    return *this;
  }
  template <class C>
  Fields& list(const char* name, CompList<C> T::*m) {
    FieldInfo& f = add(name, FieldKind::RefList, [m](Component& c, const Json& v, LoadContext& ctx) {
      size_t n;
      if (deferRefs(v, ctx, n)) (static_cast<T&>(c).*m).items.assign(n, CompRef<C>{});
    });
    f.bind = [m](Component& c, size_t i, GameObject* o) { return bindComponent((static_cast<T&>(c).*m).items[i], o); };
    f.refType = &typeid(C);
    f.refs = [m](Component& c, std::vector<const ObjRef*>& out) {
      for (auto& r : (static_cast<T&>(c).*m).items) out.push_back(&r.object());
    };
    f.init = [m, name](Component& c) {
      CompList<C>& l = static_cast<T&>(c).*m;
      l.site = {&c, name};
      for (auto& r : l.items) r.site() = l.site;
    };
    return *this;
  }
  // Any other field type with a loader of its own.
  Fields& custom(const char* name, FieldKind kind, std::function<void(T&, const Json&, LoadContext&)> fn) {
    add(name, kind, [fn](Component& c, const Json& v, LoadContext& ctx) { fn(static_cast<T&>(c), v, ctx); });
    return *this;
  }

  Fields& handler(const char* name, void (T::*fn)()) {
    info_.handlers.push_back({name, ArgKind::None, [fn](Component& c, const HandlerArg&) { (static_cast<T&>(c).*fn)(); }});
    return *this;
  }
  Fields& handler(const char* name, void (T::*fn)(int)) {
    info_.handlers.push_back({name, ArgKind::Int, [fn](Component& c, const HandlerArg& a) { (static_cast<T&>(c).*fn)(a.i); }});
    return *this;
  }
  Fields& handler(const char* name, void (T::*fn)(GameObject*)) {
    info_.handlers.push_back(
        {name, ArgKind::Object, [fn](Component& c, const HandlerArg& a) { (static_cast<T&>(c).*fn)(a.object); }});
    return *this;
  }

 private:
  // O is GameObject: a parameter of the template, so that the object's class is needed only
  // where a type describes its fields (its .cpp file, which includes iron/object.h).
  template <class C, class O>
  static bool bindComponent(CompRef<C>& r, O* o) {
    C* comp = o->template get<C>();
    if (comp) r.set(comp);
    return comp != nullptr;
  }
  FieldInfo& add(const char* name, FieldKind kind, std::function<void(Component&, const Json&, LoadContext&)> fn) {
    info_.fields.push_back({name, kind, std::move(fn), {}});
    return info_.fields.back();
  }
  TypeInfo& info_;
};

// Component type names by C++ type, filled as types are registered.
const char* registeredName(const std::type_info& t);

// Every component type the scene files may name.
class TypeRegistry {
 public:
  template <class T>
  void add(const char* name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    static_assert(alignof(T) <= Component::kAlign, "components are built at the default alignment");
    static_assert(std::is_copy_constructible_v<T>, "components are built by copying a prototype");
    info->make = [] { return std::make_unique<T>(); };
    info->copy = [](const Component& c) -> std::unique_ptr<Component> { return std::make_unique<T>(static_cast<const T&>(c)); };
    using Hook = void (Component::*)(Collider&);
    info->hearsTriggers = !std::is_same_v<decltype(&T::triggerEnter), Hook> ||
                          !std::is_same_v<decltype(&T::triggerStay), Hook> ||
                          !std::is_same_v<decltype(&T::triggerLeave), Hook>;
    Fields<T> f(*info);
    T::describe(f);
    addInfo(typeid(T), std::move(info));
  }
  const TypeInfo* find(const std::string& name) const;
  const TypeInfo* find(const std::type_info& t) const;
  std::vector<const TypeInfo*> all() const;
  static TypeRegistry& global();

 private:
  void addInfo(const std::type_info& t, std::unique_ptr<TypeInfo> info);
  std::map<std::string, std::unique_ptr<TypeInfo>> byName_;
  std::map<std::string, const TypeInfo*> byCpp_;
};

}  // namespace iron
