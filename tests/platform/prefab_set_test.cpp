// A prefab instance's "set" is read the same way whether the instance sits in a scene file (built
// from the prefab's shared expansion with its overrides on top) or inside another prefab (built
// from a copy that the overrides are written into): the same faults with the same messages, each
// naming the instance's file and the place in its "set", and the same object once it loads.
#include <gtest/gtest.h>

#include "iron/content.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

class SetProbe : public Component {
 public:
  static void describe(Fields<SetProbe>& f) { f.num("speed", &SetProbe::speed); }
  float speed = 1;
};

const char* kBox = R"({"name": "Box", "components": [{"type": "SetProbe"}],
  "children": [{"name": "Lid", "components": [{"type": "SetProbe"}], "children": [{"name": "Handle"}]}]})";

// The instance with this "set", in the scene file or in a shelf prefab that the scene instances
// (the scene's first object either way), then the scene's `more` objects; the file and pointer
// that the instance's messages start with.
struct Placement {
  const char* name;
  const char* prefix;
  void write(TempContent& content, const std::string& set, const std::string& more = "") const {
    content.file("prefabs/box.json", kBox);
    const std::string instance = R"({"prefab": "prefabs/box.json", "set": )" + set + "}";
    std::string first = instance;
    if (std::string(name) == "prefab") {
      content.file("prefabs/shelf.json", R"({"name": "Shelf", "children": [)" + instance + "]}");
      first = R"({"prefab": "prefabs/shelf.json"})";
    }
    content.scene(0, R"({"objects": [)" + first + (more.empty() ? "" : ", ") + more + "]}");
  }
};
const Placement kPlacements[] = {{"scene", "scenes/scene0.json: /objects/0"}, {"prefab", "prefabs/shelf.json: /children/0"}};

TEST(PrefabSet, FaultsNameThePlaceInTheSetWhereverTheInstanceIs) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<SetProbe>("SetProbe");
  struct Case {
    const char* name;
    const char* set;
    const char* message;  // after the instance's file and pointer
  };
  const Case cases[] = {
      {"not an object", "3", "/set: expected an object of overrides by path inside the prefab"},
      {"no object at the path, before what the overrides are", R"({"Lid/Hinge": 1})", "/set/Lid~1Hinge: no object 'Lid/Hinge' in prefab prefabs/box.json"},
      {"a path by the name an earlier override replaced", R"({"Lid": {"name": "Top"}, "Lid/Handle": {}})",
       "/set/Lid~1Handle: no object 'Lid/Handle' in prefab prefabs/box.json"},
      {"overrides that are no object", R"({"Lid": [1]})", "/set/Lid: expected an object of overrides"},
      {"components that are no object", R"({"Lid": {"components": [1]}})",
       "/set/Lid/components: expected an object of component overrides by type"},
      {"a component the object lacks, before what its fields are", R"({"Top/Handle": {"components": {"SetProbe": 1}}, "Lid": {"name": "Top"}})",
       "/set/Top~1Handle/components/SetProbe: no component SetProbe on 'Top/Handle' in prefab prefabs/box.json"},
      {"a component type with a slash and a tilde", R"({"": {"components": {"a/b~c": {}}}})",
       "/set//components/a~1b~0c: no component a/b~c on '' in prefab prefabs/box.json"},
      {"fields that are no object", R"({"": {"components": {"SetProbe": "fast"}}})",
       "/set//components/SetProbe: expected an object of field values"},
      {"a field like a mark of the loader's", R"({"Lid": {"components": {"SetProbe": {"$origin": {}}}}})",
       "/set/Lid/components/SetProbe/$origin: unknown field '$origin' of SetProbe; expected one of: speed"},
      {"an unknown override", R"({"Lid": {"colour": "red"}})",
       "/set/Lid/colour: unknown override 'colour'; expected name, tag, layer, active, position, euler, scale or components"},
      {"the first fault in the order of the keys", R"({"Zed": {}, "Lid": {"components": 2, "colour": 1}})",
       "/set/Lid/colour: unknown override 'colour'; expected name, tag, layer, active, position, euler, scale or components"},
      // Found by the builder, named at the override.
      {"a field the component lacks", R"({"Lid": {"components": {"SetProbe": {"sped": 2}}}})",
       "/set/Lid/components/SetProbe/sped: unknown field 'sped' of SetProbe; expected one of: speed"},
  };
  for (const Case& c : cases)
    for (const Placement& p : kPlacements) {
      SCOPED_TRACE(std::string(c.name) + ", in the " + p.name);
      TempContent content;
      p.write(content, c.set);
      TestGame game(content);
      EXPECT_FALSE(game.start(0));
      EXPECT_EQ(game.engine().error(), std::string(p.prefix) + c.message);
    }
}

TEST(PrefabSet, OverridesBuildTheSameObjectWhereverTheInstanceIs) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<SetProbe>("SetProbe");
  const std::string set = R"({"": {"tag": "Player", "components": {"SetProbe": {"speed": 4}}},
    "Lid": {"name": "Top", "active": false, "components": {"SetProbe": {"speed": 6}}},
    "Top/Handle": {"position": [0, 2, 0]}})";
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    TempContent content;
    // Beside it plain instances of the same prefab, in the scene and in a prefab, which the
    // overrides must not reach.
    content.file("prefabs/crate.json", R"({"name": "Crate", "children": [{"prefab": "prefabs/box.json"}]})");
    p.write(content, set, R"({"prefab": "prefabs/box.json", "name": "Plain"}, {"prefab": "prefabs/crate.json"})");
    TestGame game(content);
    ASSERT_TRUE(game.start(0)) << game.engine().error();
    GameObject* box = game.find(std::string(p.name) == "scene" ? "Box" : "Shelf/Box");
    ASSERT_TRUE(box);
    EXPECT_EQ(box->tag, "Player");
    ASSERT_TRUE(box->get<SetProbe>());
    EXPECT_EQ(box->get<SetProbe>()->speed, 4.0f);
    EXPECT_EQ(box->child("Lid"), nullptr);
    GameObject* top = box->child("Top");
    ASSERT_TRUE(top && top->get<SetProbe>() && top->child("Handle"));
    EXPECT_FALSE(top->activeSelf());
    EXPECT_EQ(top->get<SetProbe>()->speed, 6.0f);
    EXPECT_EQ(top->child("Handle")->transform.localPosition(), vec3(0, 2, 0));
    EXPECT_TRUE(game.faults().empty()) << testing::PrintToString(game.faults());

    for (const char* path : {"Plain", "Crate/Box"}) {
      SCOPED_TRACE(path);
      GameObject* plain = game.find(path);
      ASSERT_TRUE(plain && plain->get<SetProbe>() && plain->child("Lid"));
      EXPECT_EQ(plain->tag, "Untagged");
      EXPECT_EQ(plain->get<SetProbe>()->speed, 1.0f);
      EXPECT_TRUE(plain->child("Lid")->activeSelf());
      EXPECT_EQ(plain->child("Lid")->get<SetProbe>()->speed, 1.0f);
    }
  }
}

}  // namespace
