// Scene files: every fault names the file, the place in it and what was expected.
#include <gtest/gtest.h>

#include "iron/content.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Writes small scene and prefab files into temporary content, starts a game on them and checks
// what the loader builds or how it words its refusal. The probe component offers numbers,
// references, a list and a handler for scene text to fill in rightly or wrongly. A table of broken
// scenes drives one parameterised test, and the remaining tests cover prefab overrides, scenes
// prepared ahead and references left unset. Component types are registered before a game starts,
// since scene text names them by string.
class LoadProbe : public Component {
 public:
  static void describe(Fields<LoadProbe>& f) {
    // The order matters to the table below: the unknown-field row expects the list of known fields
    // to begin with speed. Both numbers go through num, yet 1.5 is refused for count as not whole,
    // so the member's C++ type sets the rule.
    f.num("speed", &LoadProbe::speed).num("count", &LoadProbe::count).ref("target", &LoadProbe::target)
        .list("targets", &LoadProbe::targets).ref("label", &LoadProbe::label).handler("Go", &LoadProbe::Go);
  }
  float speed = 1;
  int count = 0;
  ObjRef target;
  RefList targets;
  CompRef<Text> label;
  void Go() {}
};

struct BadFile {
  // Also becomes part of the test's name, so two rows must still differ once their punctuation and
  // spaces have turned into underscores.
  const char* name;
  const char* scene;
  // Matched as a substring, so a row may leave out the file name in front or the rest of a long
  // list behind.
  const char* message;  // expected in the error
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile;
// without it a failing row would be printed as raw bytes.
void PrintTo(const BadFile& b, std::ostream* os) { *os << b.name; }

class LoaderErrors : public ::testing::TestWithParam<BadFile> {};

// Places are slash-separated keys and indices counted from zero: in targets ["A", "Z"] the bad
// entry is /targets/1. An empty key leaves two slashes together, as in /set//components, where ""
// addresses the prefab's root object.
const BadFile kBadFiles[] = {
    {"not json", R"({"objects": [)", "scenes/scene0.json: not valid JSON"},
    {"no objects", R"({"things": []})", "scenes/scene0.json: /objects: expected a list of objects"},
    {"unknown top key", R"({"objects": [], "things": 1})", "scenes/scene0.json: /things: unknown key"},
    {"unknown type", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
     "scenes/scene0.json: /objects/0/components/0/type: unknown component type 'Nope'"},
    {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "sped": 2}]}]})",
     "scenes/scene0.json: /objects/0/components/0/sped: unknown field 'sped' of LoadProbe; expected one of: speed"},
    {"wrong type", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "speed": "fast"}]}]})",
     "/objects/0/components/0/speed: expected a number, got \"fast\""},
    {"float for int", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "count": 1.5}]}]})",
     "/objects/0/components/0/count: expected a whole number, got 1.5"},
    {"huge number", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "speed": 1e300}]}]})",
     "/objects/0/components/0/speed: expected a finite number of at most 1e9"},
    {"dangling ref", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "target": "B/C"}]}]})",
     "/objects/0/components/0/target: the reference \"B/C\" resolves to nothing"},
    {"dangling list entry",
     R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "targets": ["A", "Z"]}]}]})",
     "/objects/0/components/0/targets/1: the reference \"Z\" resolves to nothing"},
    {"component missing on target", R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "label": "A"}]}]})",
     "/objects/0/components/0/label: \"A\" has no Text component"},
    {"prefab outside content", R"({"objects": [{"prefab": "../secret.json"}]})",
     "/objects/0/prefab: expected a prefab path inside content/"},
    {"missing prefab", R"({"objects": [{"prefab": "prefabs/none.json"}]})", "prefab file prefabs/none.json cannot be read"},
    {"prefab cycle", R"({"objects": [{"prefab": "prefabs/loop.json"}]})", "prefab cycle: prefabs/loop.json includes itself"},
    {"bad name", R"({"objects": [{"name": "A B"}]})", "/objects/0/name: expected a name without '/' or white space"},
    {"duplicate siblings", R"({"objects": [{"name": "A"}, {"name": "A"}]})", "/objects/1/name: two siblings are named 'A'"},
    {"bad binding handler",
     R"({"objects": [{"name": "A", "components": [{"type": "UIRect"}, {"type": "Button", "onPress": [{"target": "A", "type": "LoadProbe", "handler": "Stop"}]}]}]})",
     "/objects/0/components/1/onPress/0: LoadProbe has no handler 'Stop'; it has: Go"},
    {"binding target lacks type",
     R"({"objects": [{"name": "A", "components": [{"type": "Button", "onPress": [{"target": "A", "type": "LoadProbe", "handler": "Go"}]}]}]})",
     "/objects/0/components/0/onPress/0: \"A\" has no LoadProbe component for this binding"},
    {"override in prefab of a missing field",
     R"({"objects": [{"prefab": "prefabs/probe.json", "set": {"": {"components": {"LoadProbe": {"spede": 1}}}}}]})",
     "scenes/scene0.json: /objects/0/set//components/LoadProbe/spede: unknown field 'spede'"},
    {"error inside a prefab names the prefab", R"({"objects": [{"prefab": "prefabs/bad.json"}]})",
     "prefabs/bad.json: /components/0/speed: expected a number"},
};

TEST_P(LoaderErrors, NameFilePlaceAndExpectation) {
  testing_support::registerAllTypes();
  // The registry is global and this line runs again for every row, so add has to accept the same
  // name repeatedly within one process.
  TypeRegistry::global().add<LoadProbe>("LoadProbe");
  TempContent content;
  // The three prefabs are written for every row, though a row uses one at most. This one lists
  // itself as its own child to make the cycle.
  content.file("prefabs/loop.json", R"({"name": "Loop", "children": [{"prefab": "prefabs/loop.json"}]})");
  content.file("prefabs/probe.json", R"({"name": "Probe", "components": [{"type": "LoadProbe"}]})");
  // The prefab's top level is the object itself, so its fault is placed at /components/0/speed
  // with no /objects in front.
  content.file("prefabs/bad.json", R"({"name": "Bad", "components": [{"type": "LoadProbe", "speed": true}]})");
  content.scene(0, GetParam().scene);
  TestGame game(content);
  // Not an ASSERT, so a scene that loads by mistake still gets its error text printed by the next
  // check.
  EXPECT_FALSE(game.start(0));
  EXPECT_NE(game.engine().error().find(GetParam().message), std::string::npos)
      << "got: " << game.engine().error() << "\nwanted: " << GetParam().message;
}

INSTANTIATE_TEST_SUITE_P(Table, LoaderErrors, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "no
                           // objects" becomes no_objects. The cast is needed because isalnum is
                           // undefined for negative char values.
                           for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Loader, PrefabInstancesTakeOverridesAndRelativeReferences) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<LoadProbe>("LoadProbe");
  TempContent content;
  // The leading ./ makes the reference relative to the object that holds it, so each instance must
  // find its own Head and not its sibling's.
  content.file("prefabs/enemy.json", R"({"name": "Enemy", "components": [{"type": "LoadProbe", "target": "./Head"}],
    "children": [{"name": "Head", "position": [0, 2, 0]}]})");
  // E1 changes only its placement. E2 leaves that alone and uses set, whose keys are paths inside
  // the prefab: "" for the root and "Head" for the child.
  content.scene(0, R"({"objects": [
    {"prefab": "prefabs/enemy.json", "name": "E1", "position": [5, 0, 0]},
    {"prefab": "prefabs/enemy.json", "name": "E2", "set": {"": {"components": {"LoadProbe": {"speed": 7}}}, "Head": {"active": false}}}]})");
  TestGame game(content);
  // Must stop the test on failure, because the lookups below are dereferenced without a null
  // check.
  ASSERT_TRUE(game.start(0));
  auto* p1 = game.find("E1")->get<LoadProbe>();
  auto* p2 = game.find("E2")->get<LoadProbe>();
  EXPECT_EQ(p1->target.peek(), game.find("E1/Head"));
  EXPECT_EQ(p2->target.peek(), game.find("E2/Head"));
  // Still the member's default, so the 7 given to E2 has not leaked into the shared prefab.
  EXPECT_EQ(p1->speed, 1.0f);
  EXPECT_EQ(p2->speed, 7.0f);
  EXPECT_FALSE(game.find("E2/Head")->activeSelf());
  // Head's own x is 0 and its parent stands at 5, so the expected 5 shows that position() includes
  // the parent's placement.
  EXPECT_FLOAT_EQ(game.find("E1/Head")->transform.position().x, 5.0f);
}

// A scene prepared ahead is built from what was read then, by its own load only and once; a
// prepared scene that fails to compile leaves the load to tell its faults.
TEST(Loader, APreparedSceneIsBuiltOnceByItsOwnLoad) {
  testing_support::registerAllTypes();
  TempContent content;
  content.scene(0, R"({"objects": [{"name": "Splash"}]})");
  content.scene(1, R"({"objects": [{"name": "Menu"}]})");
  content.scene(2, R"({"objects": [{"name": "Broken", "components": [{"type": "NoSuchType"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  Engine& engine = game.engine();

  // Read while the file still says Menu. Each later edit changes the object's name, so the name
  // found tells which reading the scene was built from.
  engine.prepareScene(1);
  content.file("scenes/scene1.json", R"({"objects": [{"name": "MenuEdited"}]})");
  engine.loadScene(0);  // another scene's load neither uses nor keeps it
  game.frame();
  EXPECT_NE(game.find("Splash"), nullptr);
  engine.loadScene(1);
  game.frame();
  // Menu here would mean the preparation had survived the load of scene 0.
  EXPECT_NE(game.find("MenuEdited"), nullptr);

  engine.prepareScene(1);
  content.file("scenes/scene1.json", R"({"objects": [{"name": "MenuAgain"}]})");
  engine.loadScene(1);
  game.frame();
  EXPECT_NE(game.find("MenuEdited"), nullptr) << "the prepared templates, not the file read again";
  engine.loadScene(1);
  game.frame();
  EXPECT_NE(game.find("MenuAgain"), nullptr) << "used once";

  engine.prepareScene(2);
  // Preparing the broken scene stays silent; the fault appears only once the scene is really
  // loaded.
  EXPECT_TRUE(game.faults().empty());
  engine.loadScene(2);
  game.frame();
  // back() on an empty list is undefined, so the test has to end here if nothing was logged.
  ASSERT_FALSE(game.faults().empty());
  EXPECT_NE(game.faults().back().find("NoSuchType"), std::string::npos) << game.faults().back();
}

TEST(Loader, UnsetReferencesAreFaultsOnceWhenUsed) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<LoadProbe>("LoadProbe");
  TempContent content;
  // Sets only the list, leaving target and label unset for the count of two below.
  content.scene(0, R"({"objects": [{"name": "A", "components": [{"type": "LoadProbe", "targets": ["A"]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  auto* p = game.find("A")->get<LoadProbe>();
  auto unset = checkReferences(game.scene());
  ASSERT_EQ(unset.size(), 2u) << (unset.empty() ? "" : unset[0]);  // target and label
  EXPECT_EQ(p->target.get(), nullptr);
  EXPECT_EQ(p->target.get(), nullptr);
  // Index 1 is just past the single entry and 5 is far past it; both give null and together log
  // one fault, so the index does not make a fault new.
  EXPECT_EQ(p->targets.at(1), nullptr);
  EXPECT_EQ(p->targets.at(5), nullptr);
  EXPECT_EQ(p->targets.at(0), game.find("A"));
  auto faults = game.faults();
  // Four bad reads come down to two faults: one for target, read twice, and one for the list. The
  // good read at index 0 and the earlier checkReferences add none.
  ASSERT_EQ(faults.size(), 2u) << "each fault is logged once";
  // Faults are kept in the order of the reads above, target before the list.
  EXPECT_NE(faults[0].find("A: LoadProbe.target is not set"), std::string::npos) << faults[0];
  EXPECT_NE(faults[1].find("LoadProbe.targets index outside the list"), std::string::npos) << faults[1];
}

}  // namespace
