// Prefab instances that set nothing but their own place and name are built from the load's one
// expansion of the prefab: they and their spawned copies get the prefab's keys, components and
// children, with "./" references inside each copy.
#include <gtest/gtest.h>

#include "platform/content.h"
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
    EXPECT_EQ(g->transform.localScale, vec3(2));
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

}  // namespace
