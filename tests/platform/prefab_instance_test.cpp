// Prefab instances are built from the load's one expansion of the prefab, those that set or add
// something with their overrides on top: they and their spawned copies get the prefab's keys,
// components and children, with "./" references inside each copy.
#include <gtest/gtest.h>

#include "iron/content.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

class InstanceProbe : public Component {
 public:
  static void describe(Fields<InstanceProbe>& f) { f.num("speed", &InstanceProbe::speed).ref("head", &InstanceProbe::head); }
  float speed = 1;
  ObjRef head;
  static inline int loads = 0;
  void loaded() override { ++loads; }
};

TEST(PrefabInstance, PlainInstancesAndTheirCopiesCarryThePrefabWhole) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<InstanceProbe>("InstanceProbe");
  TempContent content;
  content.file("prefabs/guard.json", R"({"name": "Guard", "tag": "Enemy", "scale": [2, 2, 2],
    "components": [{"type": "InstanceProbe", "speed": 3, "head": "./Body/Head"}],
    "children": [{"name": "Body", "children": [{"name": "Head", "position": [0, 1, 0]}]}]})");
  content.scene(0, R"({"objects": [
    {"prefab": "prefabs/guard.json", "name": "G1", "position": [5, 0, 0]},
    {"prefab": "prefabs/guard.json"},
    {"prefab": "prefabs/guard.json", "name": "G3", "tag": "Untagged", "set": {"Body/Head": {"active": false}}}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));

  GameObject* g1 = game.find("G1");
  GameObject* unnamed = game.find("Guard");
  GameObject* g3 = game.find("G3");
  ASSERT_TRUE(g1 && unnamed && g3);
  for (GameObject* g : {g1, unnamed}) {
    SCOPED_TRACE(g->name);
    EXPECT_EQ(g->tag, "Enemy");
    EXPECT_EQ(g->transform.localScale(), vec3(2));
    ASSERT_TRUE(g->get<InstanceProbe>());
    EXPECT_EQ(g->get<InstanceProbe>()->speed, 3.0f);
    EXPECT_EQ(g->get<InstanceProbe>()->head.peek(), game.scene().findByPath(g->name + "/Body/Head"));
    EXPECT_TRUE(g->child("Body")->child("Head")->activeSelf());
  }
  EXPECT_FLOAT_EQ(game.find("G1/Body/Head")->transform.position().y, 2.0f);  // scaled by the root
  EXPECT_EQ(g3->tag, "Untagged");
  EXPECT_FALSE(game.find("G3/Body/Head")->activeSelf());
  EXPECT_TRUE(game.find("G1/Body/Head")->activeSelf()) << "an override of one instance reached another";

  // A spawned copy is built from the same description: its reference points into itself.
  GameObject* copy = game.scene().spawn(*g1);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, g1);
  EXPECT_EQ(copy->tag, "Enemy");
  ASSERT_TRUE(copy->get<InstanceProbe>());
  EXPECT_EQ(copy->get<InstanceProbe>()->head.peek(), copy->child("Body")->child("Head"));
  EXPECT_TRUE(game.faults().empty());
}

// An instance that sets fields and keys inside the prefab and adds children is built from the
// same expansion with its overrides on top: they reach only that instance, later paths see
// earlier renames, and a spawned copy of the instance or of a part of it carries them too.
TEST(PrefabInstance, OverridesReachTheirInstanceAndItsCopiesOnly) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<InstanceProbe>("InstanceProbe");
  TempContent content;
  content.file("prefabs/guard.json", R"({"name": "Guard",
    "components": [{"type": "InstanceProbe", "speed": 3, "head": "./Body/Head"}],
    "children": [{"name": "Body", "children": [{"name": "Head", "components": [{"type": "InstanceProbe"}]}]}]})");
  content.scene(0, R"({"objects": [
    {"prefab": "prefabs/guard.json", "name": "G",
     "set": {"": {"components": {"InstanceProbe": {"speed": 8, "head": "./Torso/Head"}}},
             "Body": {"name": "Torso"},
             "Torso/Head": {"position": [0, 4, 0], "components": {"InstanceProbe": {"speed": 5}}}},
     "children": [{"name": "Hat", "components": [{"type": "InstanceProbe", "speed": 2, "head": "./Torso/Head"}]}]},
    {"prefab": "prefabs/guard.json", "name": "Other"}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << testing::PrintToString(game.faults());

  auto speed = [](GameObject* o) { return o && o->get<InstanceProbe>() ? o->get<InstanceProbe>()->speed : -1.0f; };
  auto head = [](GameObject* o) { return o && o->get<InstanceProbe>() ? o->get<InstanceProbe>()->head.peek() : nullptr; };
  GameObject* g = game.find("G");
  GameObject* gHead = game.find("G/Torso/Head");
  ASSERT_TRUE(g && gHead && game.find("G/Hat"));
  EXPECT_EQ(game.find("G/Body"), nullptr);
  EXPECT_EQ(speed(g), 8.0f);
  EXPECT_EQ(head(g), gHead);
  EXPECT_EQ(speed(gHead), 5.0f);
  EXPECT_EQ(gHead->transform.localPosition(), vec3(0, 4, 0));
  EXPECT_EQ(speed(game.find("G/Hat")), 2.0f);
  EXPECT_EQ(head(game.find("G/Hat")), gHead);
  EXPECT_EQ(speed(game.find("Other")), 3.0f) << "an override of one instance reached another";
  EXPECT_EQ(speed(game.find("Other/Body/Head")), 1.0f);
  EXPECT_EQ(game.find("Other/Body/Head")->transform.localPosition(), vec3(0));

  GameObject* copy = game.scene().spawn(*g);
  ASSERT_TRUE(copy);
  GameObject* copyHead = copy->child("Torso") ? copy->child("Torso")->child("Head") : nullptr;
  ASSERT_TRUE(copyHead && copy->child("Hat"));
  EXPECT_EQ(speed(copy), 8.0f);
  EXPECT_EQ(head(copy), copyHead);
  EXPECT_EQ(speed(copyHead), 5.0f);
  EXPECT_EQ(copyHead->transform.localPosition(), vec3(0, 4, 0));
  EXPECT_EQ(head(copy->child("Hat")), copyHead);

  GameObject* part = game.scene().spawn(*gHead);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->parent(), gHead->parent());
  EXPECT_EQ(speed(part), 5.0f);
  EXPECT_EQ(part->transform.localPosition(), vec3(0, 4, 0));
  EXPECT_TRUE(game.faults().empty()) << testing::PrintToString(game.faults());
}

// A spawned copy is built from the templates compiled at load: the files, changed or gone since,
// and what the original has become in play do not reach it; each copy is its own, and the
// prototypes the templates hold are never brought to life.
TEST(PrefabInstance, CopiesComeFromTheTemplatesAlone) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<InstanceProbe>("InstanceProbe");
  TempContent content;
  content.file("prefabs/guard.json", R"({"name": "Guard",
    "components": [{"type": "InstanceProbe", "speed": 3, "head": "./Body/Head"}],
    "children": [{"name": "Body", "children": [{"name": "Head"}]}]})");
  content.scene(0, R"({"objects": [{"prefab": "prefabs/guard.json", "name": "G1"}, {"prefab": "prefabs/guard.json", "name": "G2"}]})");
  TestGame game(content);
  InstanceProbe::loads = 0;
  ASSERT_TRUE(game.start(0));
  EXPECT_EQ(InstanceProbe::loads, 2);

  GameObject* g1 = game.find("G1");
  g1->get<InstanceProbe>()->speed = 99;
  game.find("G1/Body/Head")->name = "Hat";
  content.file("prefabs/guard.json", R"({"name": "Other", "components": [{"type": "InstanceProbe", "speed": 7}]})");
  content.scene(0, "not a scene any more");
  GameObject* copy = game.scene().spawn(*g1);
  ASSERT_TRUE(copy) << testing::PrintToString(game.faults());
  EXPECT_EQ(InstanceProbe::loads, 3);
  auto* probe = copy->get<InstanceProbe>();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->speed, 3.0f);
  ASSERT_TRUE(copy->child("Body") && copy->child("Body")->child("Head"));
  EXPECT_EQ(probe->head.peek(), copy->child("Body")->child("Head"));

  probe->speed = 5;
  EXPECT_EQ(g1->get<InstanceProbe>()->speed, 99.0f);
  EXPECT_EQ(game.find("G2")->get<InstanceProbe>()->speed, 3.0f);
  EXPECT_EQ(game.scene().spawn(*game.find("G2"))->get<InstanceProbe>()->speed, 3.0f);
  EXPECT_TRUE(game.faults().empty()) << testing::PrintToString(game.faults());
}

}  // namespace
