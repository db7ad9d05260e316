// The order of one frame's steps and the lifecycle hooks.
#include <gtest/gtest.h>

#include "iron/engine.h"
#include "iron/ui.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// One log shared by all the probes, in call order, with entries such as "A:update". It outlives a
// test, so SetUp clears it, and tests clear it again before the stretch they want to check.
std::vector<std::string> g_calls;

// Writes the name of its object and of the hook into g_calls whenever the engine calls one.
// Because all probes share the log, a single comparison shows how the hooks of several objects
// interleave.
class OrderProbe : public Component {
 public:
  static void describe(Fields<OrderProbe>& f) {
    // The strings are what the scene text uses: a Button's onPress finds the handler by "Pressed",
    // and "activate" takes the path of an object.
    f.handler("Pressed", &OrderProbe::Pressed).ref("activate", &OrderProbe::activate);
  }
  // Optional: a probe whose scene entry names no object reads null from peek() and only logs.
  ObjRef activate;
  void add(const std::string& s) { g_calls.push_back(gameObject->name + ":" + s); }
  void loaded() override { add("loaded"); }
  void created() override { add("created"); }
  void onEnabled() override { add("enabled"); }
  void update() override {
    add("update");
    // Runs in the middle of the update step on purpose, so that an object can come alive while
    // others are being updated. The activeSelf() test makes it act once rather than every frame.
    if (GameObject* o = activate.peek(); o && !o->activeSelf()) o->setActive(true);
  }
  void lateUpdate() override { add("late"); }
  void physicsStep() override { add("physics"); }
  void Pressed() { add("button"); }
};

// Each test gets its own content folder, while the type registry and g_calls are global and are
// set up again before each test.
struct FrameOrderTest : ::testing::Test {
  void SetUp() override {
    testing_support::registerAllTypes();
    // Must come before a scene is started, since the scenes below name "OrderProbe" as a component
    // type.
    TypeRegistry::global().add<OrderProbe>("OrderProbe");
    g_calls.clear();
  }
  TempContent content;
};

TEST_F(FrameOrderTest, StepsRunInTheFrameOrder) {
  content.scene(0, R"({"objects": [
    {"name": "A", "components": [{"type": "OrderProbe", "activate": "B"}]},
    {"name": "B", "active": false, "components": [{"type": "OrderProbe"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Btn", "components": [{"type": "UIRect", "anchor": [0.5, 0.5], "size": [200, 200]},
        {"type": "Button", "onPress": [{"target": "A", "type": "OrderProbe", "handler": "Pressed"}]}]}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  // Starting a scene runs only loaded and enabled. The created hook waits for the first frame, and
  // B, being inactive, gets no hook at all yet.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A:loaded", "A:enabled"}));
  g_calls.clear();
  // The press is aimed at the button by its path in the scene, so the test needs no screen
  // coordinates.
  InputEvent press{InputEvent::Press};
  press.path = "Canvas/Btn";
  // 1/50 s: exactly one fixed step in this frame.
  game.frame({press}, 0.02);
  // Creation before the button; the button before the physics step; B, activated by A's
  // update, gets loaded, enabled and created before its own first update.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"A:created", "A:button", "A:physics", "A:update", "B:loaded",
                                                "B:enabled", "B:created", "B:update", "A:late", "B:late"}));
}

TEST_F(FrameOrderTest, FixedStepsFollowScaledTimeAndStopAtScaleZero) {
  content.scene(0, R"({"objects": [{"name": "A", "components": [{"type": "OrderProbe"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  auto physicsCalls = [] { return std::count(g_calls.begin(), g_calls.end(), "A:physics"); };
  // 60 frames of 1/60 s make one second, and 1 / 0.02 = 50, so some frames run no physics step at
  // all.
  game.run(1.0);  // 60 frames of 1/60 s: 50 steps of 0.02 s
  EXPECT_EQ(physicsCalls(), 50);
  g_calls.clear();
  game.engine().time.timeScale = 0;
  game.run(1.0);
  EXPECT_EQ(physicsCalls(), 0);
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "A:update"), 60) << "per-frame steps still run at scale 0";
  // A long stall is capped: at most 25 steps in one frame.
  g_calls.clear();
  game.engine().time.timeScale = 1;
  // This stall just reaches the cap: 0.5 / 0.02 = 25 steps. The next one would ask for 2.0 / 0.02
  // = 100 and also gets 25, which makes the 50 expected below.
  game.frame({}, 0.5);
  game.frame({}, 2.0);
  EXPECT_EQ(physicsCalls(), 50);
}

TEST_F(FrameOrderTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  content.scene(0, R"({"objects": [{"name": "A", "components": [{"type": "OrderProbe"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* a = game.find("A");
  ObjRef ref(a);
  game.scene().destroy(a);
  // Right after destroy() the object still exists and its handle still resolves; it goes only when
  // the frame below ends.
  EXPECT_NE(ref.peek(), nullptr);
  g_calls.clear();
  game.frame();
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "A:update"), 1) << "the rest of the frame still runs";
  EXPECT_EQ(ref.peek(), nullptr) << "a handle to a destroyed object reads as absent";
  EXPECT_EQ(game.find("A"), nullptr);
}

TEST_F(FrameOrderTest, DelayedDestroyCountsScaledSeconds) {
  content.scene(0, R"({"objects": [{"name": "A", "components": [{"type": "OrderProbe"}]}]})");
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  // The delay runs on game time. At scale 0.5 the 1.9 s played below count as 0.95 s, so A is
  // still there; 0.2 s more brings it to 1.05 s, past the delay.
  game.scene().destroy(game.find("A"), 1.0f);
  game.engine().time.timeScale = 0.5f;
  game.run(1.9);
  EXPECT_NE(game.find("A"), nullptr);
  game.run(0.2);
  EXPECT_EQ(game.find("A"), nullptr);
}

// A template whose probe refers to its own inactive child.
constexpr const char* kTemplateWithInnerReference = R"({"objects": [
    {"name": "Template", "components": [{"type": "OrderProbe", "activate": "Template/Inner"}],
     "children": [{"name": "Inner", "active": false}]}]})";

TEST_F(FrameOrderTest, SpawnedCopiesAreNamedAndRemapInnerReferences) {
  content.scene(0, kTemplateWithInnerReference);
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* t = game.find("Template");
  GameObject* c1 = game.scene().spawn(*t);
  GameObject* c2 = game.scene().spawn(*t);
  ASSERT_TRUE(c1 && c2);
  // The template keeps its plain name, so the numbers of the copies start at 2.
  EXPECT_EQ(c1->name, "Template#2");
  EXPECT_EQ(c2->name, "Template#3");
  // The scene text says "Template/Inner", yet each copy must point at its own Inner. Otherwise a
  // copy's probe would switch on the template's child.
  EXPECT_EQ(c1->get<OrderProbe>()->activate.peek(), c1->child("Inner"));
}

// A destroyed copy's memory builds the next one: nothing of the old copy shows through.
TEST_F(FrameOrderTest, ACopyBuiltInADestroyedOnesPlaceStartsAsTheTemplateSays) {
  content.scene(0, kTemplateWithInnerReference);
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* t = game.find("Template");
  GameObject* old = game.scene().spawn(*t);
  ASSERT_NE(old, nullptr);
  // Kept by value, because the pointer `old` must not be used once the frame below has ended.
  const ObjectId oldId = old->id();
  // This and the next lines change whatever a reused object could carry over: a name too long to
  // be held in place, the tag, the layer and an extra child.
  old->name = "a name far longer than the short string buffer";
  old->tag = "Player";
  old->layer = 5;
  game.scene().create("Extra", old);
  game.scene().destroy(old);
  // The destroy is carried out at the end of this frame, so only a spawn after it can take over
  // the old copy's place.
  game.frame();
  GameObject* copy = game.scene().spawn(*t);
  ASSERT_NE(copy, nullptr);
  // Reused memory must not bring the old id back to life, or a stale handle would silently reach
  // the new copy.
  EXPECT_EQ(game.scene().resolve(oldId), nullptr) << "a handle to the destroyed copy stays dead";
  // The number 2 is free again once the first copy is gone, so it is given out a second time.
  EXPECT_EQ(copy->name, "Template#2");
  EXPECT_EQ(copy->tag, "Untagged");
  EXPECT_EQ(copy->layer, 0);
  ASSERT_EQ(copy->children().size(), 1u);
  EXPECT_EQ(copy->child("Extra"), nullptr);
  // The frame above also ran the template's own update, which switched its Inner on. The copy must
  // still start with Inner off, as the scene text describes it.
  EXPECT_FALSE(copy->child("Inner")->activeSelf());
  ASSERT_EQ(copy->components().size(), 1u);
  EXPECT_EQ(copy->get<OrderProbe>()->activate.peek(), copy->child("Inner"));
  EXPECT_TRUE(copy->activeInHierarchy());
}

}  // namespace
