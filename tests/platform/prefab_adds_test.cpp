// Children and components that a prefab instance adds go after the prefab's own lists. Where the
// prefab's value is no list the scene is refused with the message a plain instance of that prefab
// gets, never a crash; a prefab without the list (or with null) takes the added ones as its list.
#include <gtest/gtest.h>

#include "iron/content.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

TEST(PrefabAdds, ToAPrefabValueThatIsNoListAreAFault) {
  testing_support::registerAllTypes();
  struct Case {
    const char* prefab;
    const char* adds;
    const char* message;  // after the instance's file and pointer
  };
  const Case cases[] = {
      {R"({"name": "Box", "children": {"Lid": {}}})", R"("children": [{"name": "Hat"}])", "/children: expected a list of objects"},
      {R"({"name": "Box", "components": 5})", R"("components": [{"type": "Text"}])", "/components: expected a list of components"},
  };
  // The instance in the scene file, and inside a prefab that the scene instances.
  for (bool inPrefab : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.adds) + (inPrefab ? ", inside a prefab" : ", in the scene"));
      TempContent content;
      content.file("prefabs/box.json", c.prefab);
      const std::string instance = R"({"prefab": "prefabs/box.json", )" + std::string(c.adds) + "}";
      if (inPrefab) {
        content.file("prefabs/shelf.json", R"({"name": "Shelf", "children": [)" + instance + "]}");
        content.scene(0, R"({"objects": [{"prefab": "prefabs/shelf.json"}]})");
      } else {
        content.scene(0, R"({"objects": [)" + instance + "]}");
      }
      TestGame game(content);
      EXPECT_FALSE(game.start(0));
      EXPECT_EQ(game.engine().error(), std::string(inPrefab ? "prefabs/shelf.json: /children/0" : "scenes/scene0.json: /objects/0") + c.message);
    }
}

TEST(PrefabAdds, ToAPrefabWithoutTheListBecomeIt) {
  testing_support::registerAllTypes();
  TempContent content;
  content.file("prefabs/bare.json", R"({"name": "Bare"})");
  content.file("prefabs/empty.json", R"({"name": "Empty", "children": null, "components": null})");
  content.scene(0, R"({"objects": [
    {"prefab": "prefabs/bare.json", "children": [{"name": "Hat"}], "components": [{"type": "Text"}]},
    {"prefab": "prefabs/empty.json", "children": [{"name": "Hat"}], "components": [{"type": "Text"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  for (const char* name : {"Bare", "Empty"}) {
    SCOPED_TRACE(name);
    GameObject* o = game.find(name);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->child("Hat"));
    EXPECT_TRUE(o->get<Text>());
  }
}

}  // namespace
