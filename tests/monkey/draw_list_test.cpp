// The screen's draw list after a frame, which the renderer walks once the frame is over: a screen
// element destroyed in that frame must be gone from it, not left behind as freed memory.
#include <gtest/gtest.h>

#include "iron/engine.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;

namespace {

// Destroys its own object when its button is pressed, as a hint that closes itself would.
class SelfDestroyer : public Component {
 public:
  static void describe(Fields<SelfDestroyer>& f) { f.handler("Gone", &SelfDestroyer::Gone); }
  void Gone() { scene().destroy(gameObject); }
};

TEST(DrawList, HoldsNoElementDestroyedInTheFrame) {
  testing_support::registerAllTypes();
  TypeRegistry::global().add<SelfDestroyer>("SelfDestroyer");
  testing_support::TempContent content;
  content.scene(0, R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Keep", "components": [{"type": "UIRect", "anchor": [0.2, 0.5], "size": [100, 100]}, {"type": "Image"}]},
      {"name": "Hint", "components": [{"type": "UIRect", "anchor": [0.5, 0.5], "size": [200, 200]},
        {"type": "SelfDestroyer"},
        {"type": "Button", "onPress": [{"target": "Canvas/Hint", "type": "SelfDestroyer", "handler": "Gone"}]}],
       "children": [{"name": "Label", "components": [{"type": "UIRect", "size": [50, 50]}, {"type": "Text", "text": "x"}]}]}]}]})");
  testing_support::TestGame game(content);
  ASSERT_TRUE(game.start(0));
  game.frame();
  ASSERT_EQ(game.engine().ui().drawList().size(), 3u);  // Keep, Hint and its label
  InputEvent press{InputEvent::Press};
  press.path = "Canvas/Hint";
  game.frame({press});
  ASSERT_EQ(game.find("Canvas/Hint"), nullptr);
  // As the renderer reads it (under AddressSanitizer a freed element is a report here).
  std::vector<std::string> names;
  for (UIRect* r : game.engine().ui().drawList()) names.push_back(r->gameObject->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Keep"}));
}

}  // namespace
