// Physics on Bullet: trigger enter / stay / leave, layers, the character mover, rigid bodies and
// the load checks of collider sizes.
#include <gtest/gtest.h>

#include <cmath>

#include "iron/engine.h"
#include "iron/physics.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// One logged trigger call: who is the object that was told, other the object whose collider it was
// told about. The names are copies, so the log stays readable after either object is destroyed.
struct Event {
  uint64_t step;
  std::string who, kind, other;
};
// Shared by all probes and filled in call order. SetUp empties it, and some tests clear it halfway
// to look only at what comes next.
std::vector<Event> g_events;

// Writes down every trigger call its object gets, with the fixed step it came in.
class TriggerProbe : public Component {
 public:
  static void describe(Fields<TriggerProbe>&) {}
  void note(const char* kind, Collider& other) {
    g_events.push_back({steps, gameObject->name, kind, other.gameObject->name});
  }
  void triggerEnter(Collider& o) override { note("enter", o); }
  void triggerStay(Collider& o) override { note("stay", o); }
  void triggerLeave(Collider& o) override { note("leave", o); }
  // Number of the current fixed step. Only StepClock advances it, so a scene without one would log
  // every call under the same number.
  static uint64_t steps;
};
uint64_t TriggerProbe::steps = 0;

// Counts fixed steps (its physics step runs before the world's step).
class StepClock : public Component {
 public:
  static void describe(Fields<StepClock>&) {}
  // Counting ahead of the world's step means that calls from the first step carry 1, not 0.
  void physicsStep() override { ++TriggerProbe::steps; }
};

// Moves its object by `velocity` in each physics step: by transform, or through its mover.
class Slide : public Component {
 public:
  // These names are the JSON keys by which the scenes below set the two fields.
  static void describe(Fields<Slide>& f) { f.vec("velocity", &Slide::velocity).flag("useMover", &Slide::useMover); }
  vec3 velocity{0, 0, 0};
  bool useMover = false;
  void physicsStep() override {
    // At 5 units per second and a fixed step of 0.02 s this is 0.1 per step, the figure the
    // crossing tables are worked out from.
    const vec3 d = velocity * engine().time.dt();
    // The mover is used only when the flag is set and the object has one; in every other case the
    // transform is moved directly, with no collision to stop it.
    if (CharacterMover* m = useMover ? gameObject->get<CharacterMover>() : nullptr) m->move(d);
    else transform().translateWorld(d);
  }
};

// Changes a collider in place each physics step: a sphere's radius grows, or the centre of its
// object's first collider slides along X.
class Reshape : public Component {
 public:
  static void describe(Fields<Reshape>& f) { f.num("grow", &Reshape::grow).num("shift", &Reshape::shift); }
  float grow = 0, shift = 0;
  void physicsStep() override {
    // The fields are written directly, with no call to announce the change, so the physics has to
    // pick up the new shape by itself.
    if (auto* s = gameObject->get<SphereCollider>()) s->radius += grow;
    // Asking for the base type finds any kind of collider. The sphere zone passes through here
    // too, but its shift stays 0.
    if (auto* c = gameObject->get<Collider>()) c->center.x += shift;
  }
};

// Jumps its object 10 units along +X from inside the enter call.
class JumpOnEnter : public Component {
 public:
  static void describe(Fields<JumpOnEnter>&) {}
  // The object moves while the physics is still handing out calls, which is the situation the test
  // of this component is about.
  void triggerEnter(Collider&) override { transform().translateWorld({10, 0, 0}); }
};

// Base of all the physics tests. It registers the helper components, resets the shared log and
// step counter, and offers the functions that advance the game and read the log.
struct PhysicsTest : ::testing::Test {
  void SetUp() override {
    testing_support::registerAllTypes();
    // The type registry is global while SetUp runs before every test, so the types are added only
    // the first time. The fixtures derived from this one share the same flag.
    static bool once = false;
    if (!once) {
      TypeRegistry::global().add<TriggerProbe>("TriggerProbe");
      TypeRegistry::global().add<StepClock>("StepClock");
      TypeRegistry::global().add<Slide>("Slide");
      TypeRegistry::global().add<Reshape>("Reshape");
      TypeRegistry::global().add<JumpOnEnter>("JumpOnEnter");
      once = true;
    }
    // Log and counter outlive a test, so both are reset here; otherwise the step numbers that
    // tests expect would depend on which tests ran earlier.
    g_events.clear();
    TriggerProbe::steps = 0;
  }
  // Frames of exactly one fixed step each.
  static void steps(TestGame& g, int n) {
    // The step length is read from the engine each time, so this still gives one step per frame
    // after a test has changed fixedDeltaTime.
    for (int i = 0; i < n; ++i) g.frame({}, g.engine().time.fixedDeltaTime);
  }
  // The calls `who` got about `other`, as "step:kind".
  static std::vector<std::string> calls(const std::string& who, const std::string& other) {
    // Keeps the order of the log, so comparing whole lists also checks order and shows any extra
    // call. A leave logged in step 3 becomes "3:leave".
    std::vector<std::string> out;
    for (auto& e : g_events)
      if (e.who == who && e.other == other) out.push_back(std::to_string(e.step) + ":" + e.kind);
    return out;
  }
  // "enter@N leave@M stays=K" for a pair, with the stays checked to be every step in between.
  static std::string summary(const std::string& who, const std::string& other) {
    // -1 stands for a call that never came, as in "leave@-1" for a pair that is still overlapping
    // at the end.
    long enter = -1, leave = -1, stays = 0;
    bool gap = false;
    uint64_t last = 0;
    for (auto& e : g_events) {
      if (e.who != who || e.other != other) continue;
      // A repeated enter or leave overwrites the earlier one, so the summary alone cannot show
      // repeats; the crossing test counts all events as well.
      if (e.kind == "enter") enter = static_cast<long>(e.step);
      if (e.kind == "leave") leave = static_cast<long>(e.step);
      if (e.kind == "stay") {
        // The first stay has none before it to compare with. That it follows the enter directly
        // shows in the count: enter 35, leave 65 and 29 stays without gaps can only be steps 36 to
        // 64.
        if (stays && e.step != last + 1) gap = true;
        last = e.step;
        ++stays;
      }
    }
    return "enter@" + std::to_string(enter) + " leave@" + std::to_string(leave) + " stays=" + std::to_string(stays) +
           (gap ? " (with gaps)" : "");
  }
  // Lives in the fixture and so is still there while a test's local TestGame is torn down.
  TempContent content;
};

// Put first in every scene that sceneWith builds, so that the logged calls have step numbers.
const char* kClock = R"({"name": "Clock", "components": [{"type": "StepClock"}]})";

// The text must hold at least one object, since a comma is written before it. The clock takes
// index 0, so the caller's objects start at index 1.
std::string sceneWith(const std::string& objects) { return std::string(R"({"objects": [)") + kClock + ", " + objects + "]}"; }

// --- enter, stay and leave on the steps of true overlap -------------------------------------------

struct Crossing {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // and underscores.
  const char* name;
  const char* mover;  // an object named "Mover" that travels +X at 5 units per second from x = 0.05
  // Needed where the mover belongs to a dynamic body, as nothing in the scene text gives it a
  // speed.
  bool setVelocity;   // a body: its velocity is set once the scene runs
  float zoneTurn = 0;  // degrees about Y
  // The stays lie strictly between enter and leave: 65 - 35 - 1 = 29. Rows that give no value of
  // their own use this one.
  const char* expected = "enter@35 leave@65 stays=29";
  // The zone's trigger: a box of 2 on every side, or any collider reaching 1 from its centre along X.
  const char* zone = R"({"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]})";
};

// After n steps the mover is at x = 0.05 + 0.1 n. The offset of 0.05 puts the zone's edges midway
// between two steps, so rounding cannot shift a result: 3.5 lies between step 34 (3.45) and step
// 35 (3.55). For the turned box the edge is 3.086, between step 30 (3.05) and step 31 (3.15); for
// the capsule over the sphere it is 3.882, between step 38 (3.85) and step 39 (3.95).
const Crossing kCrossings[] = {
    {"body_through_trigger_box",
     R"({"name": "Mover", "position": [0.05, 0, 0], "components": [{"type": "TriggerProbe"},
        {"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.5}]})",
     true},
    {"trigger_moved_by_transform_through_trigger",
     R"({"name": "Mover", "position": [0.05, 0, 0], "components": [{"type": "TriggerProbe"},
        {"type": "Slide", "velocity": [5, 0, 0]}, {"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]}]})",
     false},
    {"trigger_riding_a_body_without_solids",
     R"({"name": "Body", "position": [0.05, 0, 0], "components": [{"type": "RigidBody", "useGravity": false}],
        "children": [{"name": "Mover", "components": [{"type": "TriggerProbe"},
          {"type": "SphereCollider", "isTrigger": true, "radius": 0.5}]}]})",
     true},
    {"trigger_carried_by_its_parent",
     R"({"name": "Holder", "position": [0.05, 0, 0], "components": [{"type": "Slide", "velocity": [5, 0, 0]}],
        "children": [{"name": "Mover", "components": [{"type": "TriggerProbe"},
          {"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]}]}]})",
     false},
    {"solid_part_of_a_kinematic_body_moved_by_transform",
     R"({"name": "Body", "position": [0.05, 0, 0], "components": [{"type": "RigidBody", "isKinematic": true},
        {"type": "Slide", "velocity": [5, 0, 0]}],
        "children": [{"name": "Mover", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "size": [1, 1, 1]}]}]})",
     false},
    {"character_mover_capsule_through_trigger",
     R"({"name": "Mover", "position": [0.05, -1, 0], "components": [{"type": "TriggerProbe"},
        {"type": "CharacterMover", "radius": 0.5, "height": 2}, {"type": "Slide", "velocity": [5, 0, 0], "useMover": true}]})",
     false},
    // Turned 45 degrees the zone reaches 1.414 along X: inside while |x - 5| < 1.914.
    {"trigger_box_through_turned_box",
     R"({"name": "Mover", "position": [0.05, 0, 0], "components": [{"type": "TriggerProbe"},
        {"type": "Slide", "velocity": [5, 0, 0]}, {"type": "BoxCollider", "size": [1, 1, 1]}]})",
     false, 45, "enter@31 leave@69 stays=37"},
    // Sphere against capsule, both ways round. The capsule passing over the sphere meets it with
    // the low end of its segment (at y = 1): inside while (x - 5)^2 + 1 < 1.5^2.
    {"capsule_over_trigger_sphere",
     R"({"name": "Mover", "position": [0.05, 2, 0], "components": [{"type": "TriggerProbe"},
        {"type": "Slide", "velocity": [5, 0, 0]}, {"type": "CapsuleCollider", "radius": 0.5, "height": 3}]})",
     false, 0, "enter@39 leave@61 stays=21", R"({"type": "SphereCollider", "isTrigger": true, "radius": 1})"},
    {"sphere_through_trigger_capsule",
     R"({"name": "Mover", "position": [0.05, 0.3, 0], "components": [{"type": "TriggerProbe"},
        {"type": "Slide", "velocity": [5, 0, 0]}, {"type": "SphereCollider", "radius": 0.5}]})",
     false, 0, "enter@35 leave@65 stays=29", R"({"type": "CapsuleCollider", "isTrigger": true, "radius": 1, "height": 3})"},
};

// Runs the one test body below for each row of the table, on top of the common fixture.
class TriggerCrossing : public PhysicsTest, public ::testing::WithParamInterface<Crossing> {};

TEST_P(TriggerCrossing, EntersAndLeavesOnTheStepsOfTrueOverlap) {
  // The zone spans x 4..6; a mover of half-width 0.5 overlaps it while 3.5 < x < 6.5. It moves
  // 0.1 per step from 0.05: inside from step 35 (x = 3.55) to step 64 (x = 6.45).
  content.scene(0, sceneWith(std::string(GetParam().mover) + R"(,
    {"name": "Zone", "position": [5, 0, 0], "euler": [0, )" + std::to_string(GetParam().zoneTurn) + R"(, 0],
     "components": [{"type": "TriggerProbe"}, )" + GetParam().zone + "]}"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  if (GetParam().setVelocity) {
    // The mover is a root object in some rows and a child of Body in others, so both paths are
    // tried.
    GameObject* o = game.find("Mover") ? game.find("Mover") : game.find("Body/Mover");
    ASSERT_NE(o, nullptr);
    // The body sits either on the mover itself or on its parent, in the row where a trigger rides
    // on a body.
    RigidBody* rb = o->get<RigidBody>() ? o->get<RigidBody>() : o->parent()->get<RigidBody>();
    rb->setVelocity({5, 0, 0});
  }
  // The latest leave in the table is at step 69, so some steps remain in which a wrong second
  // enter would show.
  steps(game, 80);
  // Both objects carry a probe, and both must hear the same calls on the same steps, whichever of
  // them holds the trigger.
  EXPECT_EQ(summary("Zone", "Mover"), GetParam().expected);
  EXPECT_EQ(summary("Mover", "Zone"), GetParam().expected);
  // Counts the stays of both sides together; their number per side is already checked by the
  // summaries.
  const size_t stays = std::count_if(g_events.begin(), g_events.end(), [](const Event& e) { return e.kind == "stay"; });
  // The 4 are one enter and one leave for each of the two probes. A repeated enter or leave, which
  // the summary would hide, makes the total too large.
  EXPECT_EQ(g_events.size(), 4 + stays) << "nothing else reported";
}

// The row's name replaces the index in the test's name, so a failure tells which combination of
// colliders went wrong.
INSTANTIATE_TEST_SUITE_P(Table, TriggerCrossing, ::testing::ValuesIn(kCrossings),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a collider changed where it stands --------------------------------------------------------

struct InPlace {
  const char* name;
  // Component texts only; the test wraps them in the object and puts a TriggerProbe in front.
  const char* zone;  // the object named "Zone", at the origin
  // The shape changes before the world's step, so step n sees a change of 0.1 n. The sphere's
  // radius of 0.5 + 0.1 n passes 2.55 at n = 21. The box's right edge does so at the same step,
  // and its left edge, at -0.5 + 0.1 n, passes 3.55 at n = 41.
  const char* expected;
};

// A static box spans x 2.55..3.55. The zone grows or shifts 0.1 per step without its object
// moving; each change is tested again however still the object stands.
const InPlace kInPlace[] = {
    {"sphere_grows_into_a_box",
     R"({"type": "SphereCollider", "isTrigger": true, "radius": 0.5}, {"type": "Reshape", "grow": 0.1})", "enter@21 leave@-1 stays=24"},
    {"box_centre_slides_through_a_box",
     R"({"type": "BoxCollider", "isTrigger": true, "size": [1, 1, 1]}, {"type": "Reshape", "shift": 0.1})", "enter@21 leave@41 stays=19"},
};

// Neither object moves in these rows, so a result can come only from the change of shape.
class TriggerInPlace : public PhysicsTest, public ::testing::WithParamInterface<InPlace> {};

TEST_P(TriggerInPlace, ReportsOnTheStepTheShapeReaches) {
  content.scene(0, sceneWith(std::string(R"({"name": "Zone", "components": [{"type": "TriggerProbe"}, )") + GetParam().zone + R"(]},
    {"name": "Box", "position": [3.05, 0, 0], "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "size": [1, 1, 1]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  // The growing sphere never leaves the box, so its stays run to the last step: 22 to 45, which is
  // 24 of them.
  steps(game, 45);
  EXPECT_EQ(summary("Zone", "Box"), GetParam().expected);
  EXPECT_EQ(summary("Box", "Zone"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, TriggerInPlace, ::testing::ValuesIn(kInPlace),
                         [](const auto& info) { return std::string(info.param.name); });

// Moved from inside its own enter call: out again at the next step.
TEST_F(PhysicsTest, ColliderMovedByATriggerCallLeavesAtTheNextStep) {
  // The zone reaches 1 from the origin and the jump is 10 units, so after the enter call nothing
  // overlaps any more. Only the zone has a probe and logs.
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Thing", "components": [{"type": "JumpOnEnter"}, {"type": "SphereCollider", "radius": 0.5}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 3);
  // No stay comes in between and nothing follows at step 3: the new position is already used in
  // step 2.
  EXPECT_EQ(calls("Zone", "Thing"), (std::vector<std::string>{"1:enter", "2:leave"}));
}

// Two colliders whose objects have no trigger hooks are not tested against each other; a
// behaviour with hooks added to one of them later hears the overlap from its next step, as an
// enter (it heard nothing before).
TEST_F(PhysicsTest, BehaviourAddedToAnObjectHearsTheOverlapItIsIn) {
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Thing", "components": [{"type": "SphereCollider", "radius": 0.5}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  // The objects overlap during these three steps, but neither has a component to hear of it.
  steps(game, 3);
  // Added between steps 3 and 4, which makes 4 the first step in which the probe can be called.
  game.find("Thing")->add<TriggerProbe>();
  steps(game, 2);
  // The overlap is as old as the scene, yet it starts with an enter, so a late listener also gets
  // its calls in the usual order.
  EXPECT_EQ(calls("Thing", "Zone"), (std::vector<std::string>{"4:enter", "5:stay"}));
}

// --- a collider that goes away while inside ---------------------------------------------------

struct GoingAway {
  const char* name;
  std::function<void(TestGame&)> act;  // between frames 3 and 4
  std::vector<std::string> zone;       // what Zone hears about Thing from step 4 on
  std::vector<std::string> thing;      // what Thing hears about Zone from step 4 on
};

// The zone and the thing overlap from the start, and each row then takes one of them away in a
// different manner.
class LeaveOnGoingAway : public PhysicsTest, public ::testing::WithParamInterface<GoingAway> {};

// The side whose collider went away gets no leave, hence the empty lists. In the destroy rows step
// 4 still runs with both objects alive, so both hear one more stay before the one that is left
// hears its leave in step 5.
const GoingAway kGoingAway[] = {
    {"thing_collider_disabled", [](TestGame& g) { g.find("Holder/Thing")->get<BoxCollider>()->setEnabled(false); }, {"4:leave"}, {}},
    {"thing_deactivated", [](TestGame& g) { g.find("Holder/Thing")->setActive(false); }, {"4:leave"}, {}},
    {"thing_parent_deactivated", [](TestGame& g) { g.find("Holder")->setActive(false); }, {"4:leave"}, {}},
    // Destroying takes effect at the end of the frame, after that frame's step.
    {"thing_destroyed", [](TestGame& g) { g.scene().destroy(g.find("Holder")); }, {"4:stay", "5:leave"}, {"4:stay"}},
    {"zone_collider_disabled", [](TestGame& g) { g.find("Zone")->get<BoxCollider>()->setEnabled(false); }, {}, {"4:leave"}},
    {"zone_destroyed", [](TestGame& g) { g.scene().destroy(g.find("Zone")); }, {"4:stay"}, {"4:stay", "5:leave"}},
    {"hidden_and_shown_between_steps",
     [](TestGame& g) {
       // Everything switched off is on again before the next step, so the step finds the pair
       // overlapping as before: no leave, no new enter, only stays.
       g.find("Holder/Thing")->setActive(false);
       g.find("Holder/Thing")->setActive(true);
       g.find("Zone")->get<BoxCollider>()->setEnabled(false);
       g.find("Zone")->get<BoxCollider>()->setEnabled(true);
     },
     {"4:stay", "5:stay", "6:stay"},
     {"4:stay", "5:stay", "6:stay"}},
};

TEST_P(LeaveOnGoingAway, OnlyTheSideThatStaysHearsTheLeave) {
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Holder", "children": [
      {"name": "Thing", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "size": [1, 1, 1]}]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  steps(game, 3);
  // Fixes the starting point, an overlap known to both sides, so that a failure further down is
  // due to the change and not to the setup.
  ASSERT_EQ(calls("Zone", "Thing"), (std::vector<std::string>{"1:enter", "2:stay", "3:stay"}));
  ASSERT_EQ(calls("Thing", "Zone"), (std::vector<std::string>{"1:enter", "2:stay", "3:stay"}));
  // Drops the calls of steps 1 to 3. The step counter runs on, which is why the lists in the table
  // begin at 4.
  g_events.clear();
  GetParam().act(game);
  // Goes on past the leave, so that a repeated leave or a late stay would turn up in the lists.
  steps(game, 3);
  EXPECT_EQ(calls("Zone", "Thing"), GetParam().zone);
  EXPECT_EQ(calls("Thing", "Zone"), GetParam().thing);
}

INSTANTIATE_TEST_SUITE_P(Table, LeaveOnGoingAway, ::testing::ValuesIn(kGoingAway),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, DestroyedColliderIsPassedAsAStandInThatNoLongerRuns) {
  // What the watcher reads from the collider, copied during the call so that it can be checked
  // after the collider is gone.
  struct Seen {
    std::string name, tag;
    bool running;
  };
  // Static because a member function of a local class may not use the ordinary local variables of
  // the function around it. Being static it also keeps its contents, so it is cleared before use.
  static std::vector<Seen> seen;
  seen.clear();
  class LeaveWatcher : public Component {
   public:
    static void describe(Fields<LeaveWatcher>&) {}
    // Name and tag must still be readable here, although the object has been destroyed by the time
    // the call comes.
    void triggerLeave(Collider& o) override { seen.push_back({o.gameObject->name, o.gameObject->tag, o.running()}); }
  };
  // Registered before the scene is loaded, since the scene names this type.
  TypeRegistry::global().add<LeaveWatcher>("LeaveWatcher");
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "LeaveWatcher"}, {"type": "SphereCollider", "isTrigger": true, "radius": 2}]},
    {"name": "Shell", "tag": "Fire", "components": [{"type": "SphereCollider", "radius": 0.2}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 2);
  game.scene().destroy(game.find("Shell"));
  // The first of these steps still has the shell, which is destroyed at the end of that frame; the
  // leave follows in the next one, and the third would show a second call.
  steps(game, 3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].name, "Shell");
  EXPECT_EQ(seen[0].tag, "Fire");
  // This is how a handler can tell that the collider is gone and not merely outside.
  EXPECT_FALSE(seen[0].running);
}

TEST_F(PhysicsTest, NothingIsReportedAtTimeScaleZeroAndTheLeaveWaitsForTheNextStep) {
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Thing", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "size": [1, 1, 1]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 2);
  // With the time scale at 0 frames still go by but fixed steps do not, so no overlap is tested
  // and StepClock stands still too.
  game.engine().time.timeScale = 0;
  g_events.clear();
  game.run(0.5);
  // Ends the overlap while no steps run. The leave has to be remembered until there is a step to
  // report it in.
  game.find("Thing")->setActive(false);
  game.run(0.5);
  EXPECT_TRUE(g_events.empty());
  game.engine().time.timeScale = 1;
  steps(game, 2);
  // Numbered 3 because the counter stopped at 2 together with the steps, however many frames
  // passed meanwhile.
  EXPECT_EQ(calls("Zone", "Thing"), (std::vector<std::string>{"3:leave"}));
  // The thing is the inactive side, so no leave is sent to it.
  EXPECT_TRUE(calls("Thing", "Zone").empty());
}

TEST_F(PhysicsTest, SceneLoadStartsAFreshWorldWithNoLeavesFromTheOldScene) {
  // Both scenes hold the same text, so the new pair has the same names as the old one and a call
  // left over from the old world would show up in the same list.
  const std::string pair = sceneWith(R"(
    {"name": "Zone", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "Thing", "components": [{"type": "TriggerProbe"}, {"type": "SphereCollider"}]})");
  content.scene(0, pair);
  content.scene(1, pair);
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 2);
  game.engine().loadScene(1);
  steps(game, 3);  // the load takes effect at the end of the first of these frames
  EXPECT_EQ(game.engine().sceneIndex(), 1);
  // Step 3 still belongs to the old scene. The new scene's pair begins with its own enter in step
  // 4, with no leave between them. The counter is static, so it counts on across the load.
  EXPECT_EQ(calls("Zone", "Thing"), (std::vector<std::string>{"1:enter", "2:stay", "3:stay", "4:enter", "5:stay"}));
}

TEST_F(PhysicsTest, BodySwitchedOffLeavesItsCollidersStandingWithoutALeave) {
  content.scene(0, sceneWith(R"(
    {"name": "Zone", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4]}]},
    {"name": "Crate", "components": [{"type": "RigidBody", "useGravity": false}], "children": [
      {"name": "Part", "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider"}]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  RigidBody* rb = game.find("Crate")->get<RigidBody>();
  // One unit per second down is 0.02 per step; after all steps of this test the part is still well
  // inside the zone.
  rb->setVelocity({0, -1, 0});
  steps(game, 2);
  // The body's own position, which can differ from the transform's, as the transform is drawn
  // behind it.
  const float y = rb->position().y;
  rb->setEnabled(false);
  EXPECT_EQ(game.find("Crate")->transform.position().y, y) << "left where the body truly was";
  steps(game, 5);
  EXPECT_EQ(game.find("Crate")->transform.position().y, y) << "no longer moved by physics";
  // Seven steps have run by now, two with the body and five without. One enter and six stays mean
  // that the collider was never taken out of the overlap when the body was switched off.
  EXPECT_EQ(summary("Zone", "Part"), "enter@1 leave@-1 stays=6");
  rb->setEnabled(true);
  steps(game, 1);
  // One step at the old speed of 1 from the height where it was held.
  EXPECT_NEAR(rb->position().y, y - 0.02f, 1e-6f) << "moves on with the velocity it had";
}

// --- the layer matrix -------------------------------------------------------------------------

struct LayerCase {
  const char* a;
  const char* b;
  // Whether the project's layer settings let these two layers touch.
  bool meet;
};

// Each row names two layers; the scene and the steps are the same for all of them.
class TriggerLayers : public PhysicsTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(TriggerLayers, OnlyLayersThatMeetReport) {
  // The test settings keep Player and Shell apart; everything else meets.
  content.scene(0, sceneWith(std::string(R"(
    {"name": "A", "layer": ")") + GetParam().a + R"(", "components": [{"type": "TriggerProbe"},
      {"type": "BoxCollider", "isTrigger": true, "size": [2, 2, 2]}]},
    {"name": "B", "layer": ")" + GetParam().b + R"(", "position": [0, 0, 0.5], "components": [{"type": "TriggerProbe"},
      {"type": "SphereCollider", "isTrigger": true}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0)) << game.engine().error();
  steps(game, 3);
  if (GetParam().meet) {
    EXPECT_EQ(calls("A", "B"), (std::vector<std::string>{"1:enter", "2:stay", "3:stay"}));
    EXPECT_EQ(calls("B", "A"), (std::vector<std::string>{"1:enter", "2:stay", "3:stay"}));
  } else {
    // The whole log is empty, so neither side is told anything, not even an enter that is
    // withdrawn later.
    EXPECT_TRUE(g_events.empty());
  }
  PhysicsSystem* ph = physics(game.engine());
  // A layer is a bit number and a mask has one bit for each layer wanted. For two objects on the
  // same layer both terms are the same bit.
  const uint32_t both = (1u << game.find("A")->layer) | (1u << game.find("B")->layer);
  // Two hits even for layers that do not meet. Both colliders are triggers, so the query finds
  // triggers as well as solids.
  EXPECT_EQ(ph->overlapSphere({0, 0, 0}, 0.1f, both).size(), 2u) << "the sphere query reads the mask, not the matrix";
}

// Player and Shell are listed both ways round because the rule must not depend on which side is
// the first.
INSTANTIATE_TEST_SUITE_P(Table, TriggerLayers,
                         ::testing::Values(LayerCase{"Player", "Shell", false}, LayerCase{"Shell", "Player", false},
                                           LayerCase{"Player", "Enemy", true}, LayerCase{"Shell", "Shell", true}),
                         [](const auto& info) { return std::string(info.param.a) + "_" + info.param.b; });

// --- the overlap-sphere query ---------------------------------------------------------------------

TEST_F(PhysicsTest, OverlapSphereFindsTouchingShapesOnTheMaskInIdOrder) {
  content.scene(0, sceneWith(R"(
    {"name": "Far", "position": [6, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.5}]},
    {"name": "EdgeBox", "position": [5.4, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]},
    {"name": "Trigger", "position": [0, 0, -3], "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Enemy", "layer": "Enemy", "position": [0, 0, 2], "components": [{"type": "CapsuleCollider"}]},
    {"name": "Off", "position": [1, 0, 0], "components": [{"type": "SphereCollider", "enabled": false}]},
    {"name": "Body", "position": [0, 3, 0], "components": [{"type": "RigidBody", "useGravity": false}],
     "children": [{"name": "Part", "position": [0, 1, 0], "components": [{"type": "BoxCollider"}]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  PhysicsSystem* ph = physics(game.engine());
  // Keeps the order in which the query returns the colliders, so the comparison below checks that
  // order too. Off is disabled and must be missing from every list.
  auto names = [&](uint32_t mask) {
    std::vector<std::string> out;
    for (Collider* c : ph->overlapSphere({0, 0, 0}, 5, mask)) out.push_back(c->gameObject->name);
    return out;
  };
  // Far is 5.5 away; EdgeBox's near face is at 4.9; the body's part spans y 3.5..4.5.
  EXPECT_EQ(names(0xffffffffu), (std::vector<std::string>{"EdgeBox", "Trigger", "Enemy", "Part"}));
  // Bit 2 is the Enemy layer in the test settings; the others overlap the sphere as well but are
  // filtered out by the mask.
  EXPECT_EQ(names(1u << 2), (std::vector<std::string>{"Enemy"}));
  // Index 3 is Part, the last of the list above. Its collider sits on a child, and the body it
  // reports is the one on its parent.
  EXPECT_EQ(ph->overlapSphere({0, 0, 0}, 5, 0xffffffffu)[3]->attachedBody(), game.find("Body")->get<RigidBody>());
}

// --- the sight query -----------------------------------------------------------------------------

// Along +X from the origin: a trigger at 2, the hero's own body (with a part below it) at 4, a
// wall at 6 and a body's part at 8. Only solid colliders outside the ignored hierarchy block.
TEST_F(PhysicsTest, SightMeetsTheFirstSolidColliderOutsideTheIgnoredHierarchy) {
  content.scene(0, sceneWith(R"(
    {"name": "Trigger", "position": [2, 0, 0], "components": [{"type": "BoxCollider", "isTrigger": true}]},
    {"name": "Hero", "position": [4, 0, 0], "components": [{"type": "CapsuleCollider"}],
     "children": [{"name": "Arm", "position": [0.5, 0, 0], "components": [{"type": "BoxCollider"}]}]},
    {"name": "Wall", "position": [6, 0, 0], "components": [{"type": "BoxCollider", "size": [1, 4, 4]}]},
    {"name": "Body", "position": [8, 0, 0], "components": [{"type": "RigidBody", "useGravity": false}],
     "children": [{"name": "Part", "components": [{"type": "BoxCollider"}]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  PhysicsSystem* ph = physics(game.engine());
  // Passing the hero leaves out its children too. If only its own capsule were skipped, the arm's
  // near face at x = 4 would give 0.4 in the first check.
  GameObject* hero = game.find("Hero");
  // A ray: the wall's near face at 5.5 of 10; nothing but triggers before the hero at 3.5.
  EXPECT_NEAR(ph->sightFraction({0, 0, 0}, {10, 0, 0}, 0, hero), 0.55f, 1e-3);
  // The result is the clear part of the way from the first point to the second, and 1 means
  // nothing was met. This line ends at 3, short of the hero, so it crosses only the trigger.
  EXPECT_EQ(ph->sightFraction({0, 0, 0}, {3, 0, 0}, 0, nullptr), 1.0f) << "a trigger does not block";
  EXPECT_NEAR(ph->sightFraction({0, 0, 0}, {10, 0, 0}, 0, nullptr), 0.35f, 1e-3) << "the hero blocks when not ignored";
  // The fraction counts from the start of the line, not from the origin: the part's near face at
  // 7.5 is 0.5 along a line of length 3.
  EXPECT_NEAR(ph->sightFraction({7, 0, 0}, {10, 0, 0}, 0, nullptr), 0.5f / 3, 1e-3) << "a body's part blocks";
  // A sphere of 0.5 stops with its centre half a unit short of the wall.
  EXPECT_NEAR(ph->sightFraction({0, 0, 0}, {10, 0, 0}, 0.5f, hero), 0.5f, 1e-3);
}

// --- the character mover ------------------------------------------------------------------------

TEST_F(PhysicsTest, CharacterMoverStopsAtAWallAndSlidesAlongIt) {
  // The wall's near face is at z = 4.5; the capsule's radius is 0.5 and it keeps 0.02 away.
  content.scene(0, sceneWith(R"(
    {"name": "Wall", "position": [0, 1, 5], "components": [{"type": "BoxCollider", "size": [40, 4, 1]}]},
    {"name": "Hero", "components": [{"type": "CharacterMover"}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  GameObject* hero = game.find("Hero");
  CharacterMover* m = hero->get<CharacterMover>();
  // 60 moves ask for 6 units in all, more than the way to the wall. The mover must end at 4.5 -
  // 0.5 - 0.02 = 3.98 and stay there while it is pushed on.
  for (int i = 0; i < 60; ++i) m->move({0, 0, 0.1f});
  EXPECT_NEAR(hero->transform.position().z, 3.98f, 0.005f);
  // Along the wall: the sideways part goes on, the part into the wall is taken away.
  for (int i = 0; i < 20; ++i) m->move({0.1f, 0, 0.1f});
  // All 20 sideways moves of 0.1 count in full: the wall takes nothing from the motion along it.
  EXPECT_NEAR(hero->transform.position().x, 2.0f, 0.005f);
  EXPECT_NEAR(hero->transform.position().z, 3.98f, 0.005f);
  EXPECT_NEAR(hero->transform.position().y, 0.0f, 1e-5f) << "no gravity of its own";
  // With its capsule off it goes through.
  m->colliderEnabled = false;
  // 30 moves of 0.1 add exactly 3 units to 3.98, which is beyond the wall's far face at 5.5.
  for (int i = 0; i < 30; ++i) m->move({0, 0, 0.1f});
  EXPECT_NEAR(hero->transform.position().z, 6.98f, 0.005f);
}

TEST_F(PhysicsTest, ASpawnedCharacterMoverHasACapsuleOfItsOwn) {
  // Movers of radius 1 stop 1.02 short of the wall's near face at z = 4.5.
  content.scene(0, sceneWith(R"(
    {"name": "Wall", "position": [0, 1, 5], "components": [{"type": "BoxCollider", "size": [40, 4, 1]}]},
    {"name": "Hero", "components": [{"type": "CharacterMover", "radius": 1}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  GameObject* hero = game.find("Hero");
  // The wall spans x from -20 to 20, so the copy at 10 has the same wall ahead of it and is clear
  // of the original.
  const vec3 lane{10, 0, 0};
  GameObject* copy = game.scene().spawn(*hero, &lane);
  ASSERT_TRUE(copy && copy->get<CharacterMover>());
  steps(game, 1);
  CharacterMover* a = hero->get<CharacterMover>();
  CharacterMover* b = copy->get<CharacterMover>();
  // The copy must not hold on to the original's capsule; with a shared one, moving either mover
  // would disturb the other.
  EXPECT_NE(&a->collider(), &b->collider());
  // The two are moved in turn, so that each move happens with the other mover's capsule already
  // changed. Both should stop at 4.5 - 1 - 0.02 = 3.48.
  for (int i = 0; i < 60; ++i) {
    a->move({0, 0, 0.1f});
    b->move({0, 0, 0.1f});
  }
  EXPECT_NEAR(hero->transform.position().z, 3.48f, 0.005f);
  EXPECT_NEAR(copy->transform.position().z, 3.48f, 0.005f);
  // The copy has kept to its own lane and was not drawn towards the original.
  EXPECT_NEAR(copy->transform.position().x, 10.0f, 1e-4f);
}

TEST_F(PhysicsTest, CharacterMoverLeftInsideAWallIsPushedOutOnItsNextMove) {
  content.scene(0, sceneWith(R"(
    {"name": "Wall", "position": [0, 1, 5], "components": [{"type": "BoxCollider", "size": [40, 4, 1]}]},
    {"name": "Hero", "position": [0, 0, 4.2], "components": [{"type": "CharacterMover"}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  GameObject* hero = game.find("Hero");
  // The move goes purely sideways, so any change in z comes from being pushed out. At z = 4.2 the
  // capsule reaches 4.7 and is 0.2 deep in the wall.
  hero->get<CharacterMover>()->move({0.1f, 0, 0});
  // The push ends where capsule and wall touch, at 4.5 - 0.5. The tolerance is tight enough to
  // tell this from 3.98, where a mover stops when it walks up to a wall.
  EXPECT_NEAR(hero->transform.position().z, 4.0f, 0.01f);
  EXPECT_NEAR(hero->transform.position().x, 0.1f, 0.01f);
}

TEST_F(PhysicsTest, CharacterMoverCapsuleSwitchedOffLeavesTheTriggersItIsIn) {
  content.scene(0, sceneWith(R"(
    {"name": "Range", "components": [{"type": "TriggerProbe"}, {"type": "SphereCollider", "isTrigger": true, "radius": 3}]},
    {"name": "Enemyy", "position": [1, 0, 0], "components": [{"type": "TriggerProbe"}, {"type": "CharacterMover"}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 2);
  // Only the capsule goes off; the object and its probe stay active, so the missing leave on its
  // side is due to the collider and not to a sleeping component.
  game.find("Enemyy")->get<CharacterMover>()->colliderEnabled = false;
  steps(game, 2);
  game.find("Enemyy")->get<CharacterMover>()->colliderEnabled = true;
  steps(game, 1);
  // Step 4 has no entry: with the capsule off there is nothing to overlap. Switching it on again
  // counts as a new enter.
  EXPECT_EQ(calls("Range", "Enemyy"), (std::vector<std::string>{"1:enter", "2:stay", "3:leave", "5:enter"}));
  // Its own collider was the one that went away, so it gets no leave before the second enter.
  EXPECT_EQ(calls("Enemyy", "Range"), (std::vector<std::string>{"1:enter", "2:stay", "5:enter"}));
}

// --- rigid bodies ---------------------------------------------------------------------------------

TEST_F(PhysicsTest, ExplosionPushesBodiesInRangeAlongTheLineWithLinearFalloffAndNoLift) {
  content.scene(0, sceneWith(R"(
    {"name": "Near", "position": [2, 0, 0], "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.25}]},
    {"name": "Mid", "position": [0, 0, -4], "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.25}]},
    {"name": "Out", "position": [6, 0, 0], "components": [{"type": "RigidBody", "useGravity": false}, {"type": "SphereCollider", "radius": 0.25}]},
    {"name": "Heavy", "position": [-3, 0, 0], "components": [{"type": "RigidBody", "mass": 4, "useGravity": false}, {"type": "SphereCollider", "radius": 0.25}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  steps(game, 1);
  // Given between two steps, so the force changes no velocity until the step that follows.
  for (const char* n : {"Near", "Mid", "Out", "Heavy"})
    game.find(n)->get<RigidBody>()->addExplosionForce(1000, {0, 0, 0}, 5);
  steps(game, 1);
  // Reads the velocity afresh at each call, so it can be used again after the last step.
  auto v = [&](const char* n) { return game.find(n)->get<RigidBody>()->velocity(); };
  // A force of 1000 x (1 - d / 5) over one step of 0.02 s.
  EXPECT_NEAR(v("Near").x, 600 * 0.02f, 1e-3f);
  // Distance 4 of 5 leaves a fifth of the force, 200, and the sign shows that it points away from
  // the centre.
  EXPECT_NEAR(v("Mid").z, -200 * 0.02f, 1e-3f);
  // Distance 3 leaves 400, and four times the mass gives a quarter of the change: 400 * 0.02 / 4 =
  // 2.
  EXPECT_NEAR(v("Heavy").x, -400 * 0.02f / 4, 1e-3f);
  // At distance 6 the body lies outside the radius. It must get exactly nothing, and not a
  // backward pull from 1 - 6 / 5, which is negative.
  EXPECT_EQ(v("Out"), vec3(0, 0, 0));
  // The bodies are level with the centre, so a push along the line has no y part, and an exact
  // zero can be asked for.
  for (const char* n : {"Near", "Mid", "Heavy"}) EXPECT_EQ(v(n).y, 0.0f) << n << " gets no upward lift";
  // A force acts over one step only.
  steps(game, 1);
  // The speed is still 12. Had the force stayed on, this second step would have doubled it.
  EXPECT_NEAR(v("Near").x, 600 * 0.02f, 1e-3f);
}

struct Ballistic {
  double step;
  int steps;
  // Where the ball should be after all its steps; z is left at 0 and checked separately.
  vec3 expected;
};

// The same launch is flown with two step lengths, as the path depends slightly on the step.
class BallisticFlight : public PhysicsTest, public ::testing::WithParamInterface<Ballistic> {};

TEST_P(BallisticFlight, LaunchedBodyFollowsTheFixedStepIntegration) {
  content.scene(0, sceneWith(R"({"name": "Ball", "position": [0, 10, 0],
    "components": [{"type": "RigidBody"}, {"type": "SphereCollider", "radius": 0.1}]})"));
  TestGame game(content);
  // Set before the start, so the whole flight uses it; the steps helper then makes its frames just
  // as long.
  game.engine().time.fixedDeltaTime = static_cast<float>(GetParam().step);
  ASSERT_TRUE(game.start(0));
  game.find("Ball")->get<RigidBody>()->setVelocity({3, 5, 0});
  steps(game, GetParam().steps);
  const vec3 p = game.find("Ball")->get<RigidBody>()->position();
  EXPECT_NEAR(p.x, GetParam().expected.x, 1e-3f);
  // With 60 steps of 1/60 s, y = 15 - 9.81 / 3600 * 1830 = 10.013. The exact parabola would give
  // 10.095, far outside the tolerance, so the check pins down the order of integration and not
  // just a rough path.
  EXPECT_NEAR(p.y, GetParam().expected.y, 1e-3f);
  EXPECT_NEAR(p.z, 0, 1e-6f);
}

// Velocity first, then position: y = 10 + 5 t - g dt^2 n (n + 1) / 2 after n steps of dt.
INSTANTIATE_TEST_SUITE_P(Table, BallisticFlight,
                         ::testing::Values(Ballistic{1.0 / 60, 60, {3, 10.013f, 0}},
                                           Ballistic{0.02, 50, {3, 15 - 9.81f * 0.0004f * 1275, 0}}));

TEST_F(PhysicsTest, DragDividesTheVelocityByOnePlusDragTimesTheStepEachStep) {
  content.scene(0, sceneWith(R"({"name": "Ball", "components": [{"type": "RigidBody", "useGravity": false, "drag": 2},
    {"type": "SphereCollider", "radius": 0.1}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  RigidBody* rb = game.find("Ball")->get<RigidBody>();
  rb->setVelocity({10, 0, 0});
  steps(game, 25);
  // After 25 steps of 0.02 s this is 10 / 1.04^25, about 3.751. Smooth exponential decay would
  // give 3.679, which the tolerance tells apart.
  EXPECT_NEAR(rb->velocity().x, 10 / std::pow(1 + 2 * 0.02, 25), 1e-3);
}

TEST_F(PhysicsTest, DynamicBodiesAreDrawnBetweenTheLastTwoStepsAndTeleportWhenMoved) {
  content.scene(0, sceneWith(R"({"name": "Ball", "components": [{"type": "RigidBody", "useGravity": false},
    {"type": "SphereCollider", "radius": 0.1}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  GameObject* ball = game.find("Ball");
  RigidBody* rb = ball->get<RigidBody>();
  rb->setVelocity({1, 0, 0});
  // Frames of 1/60 s are shorter than the fixed step of 0.02 s, so some frames run no step at all.
  // In these the body stands still while the drawn object moves on.
  for (int i = 1; i <= 30; ++i) {
    game.frame();  // 1/60 s
    const double t = game.engine().time.clock;
    // The distance after the whole steps done so far, at speed 1. The small addition keeps a time
    // that falls right on a step, such as 0.1 s after six frames, from being rounded down to the
    // step before.
    const double stepped = 0.02 * std::floor(t / 0.02 + 1e-9);
    EXPECT_NEAR(rb->position().x, stepped, 1e-4) << "frame " << i;
    // Until the first step has run there are no two positions to draw between.
    if (t >= 0.02) {
      // Drawn one step behind: after two frames the clock is at 0.0333, the body at 0.02 and the
      // object at 0.0133, two thirds of the way from 0 to 0.02.
      EXPECT_NEAR(ball->transform.position().x, t - 0.02, 1e-4) << "frame " << i;
    }
  }
  // Turning the body keeps its true position, not the one drawn a step behind.
  const vec3 truePos = rb->position();
  // Makes sure that the two positions really differ here. If they were equal, the checks after the
  // turn would pass without showing anything.
  ASSERT_GT(truePos.x - ball->transform.position().x, 0.005f);
  rb->moveRotation(eulerToQuat({0, 90, 0}));
  EXPECT_EQ(rb->position(), truePos);
  EXPECT_EQ(ball->transform.position(), truePos);
  // Setting the transform moves the body itself; move-to shows at once.
  ball->transform.setPosition({10, 0, 0});
  // The clock goes from 0.5 to 0.5167, which does not reach the next step at 0.52, so the body
  // cannot have moved on from 10 by itself.
  game.frame();
  EXPECT_EQ(rb->position().x, 10.0f) << "taken over even in a frame without a step";
  steps(game, 1);
  // The velocity of 1 survived the change of position and adds 0.02 in one step.
  EXPECT_NEAR(rb->position().x, 10.02f, 1e-5f);
  rb->moveTo({-5, 0, 0});
  // No frame runs between the move and these checks: body and transform both change within the
  // call.
  EXPECT_EQ(ball->transform.position(), vec3(-5, 0, 0));
  EXPECT_EQ(rb->position(), vec3(-5, 0, 0));
  EXPECT_NEAR(rb->velocity().x, 1, 1e-6) << "moving keeps the velocity";
}

TEST_F(PhysicsTest, BodyWithChildCollidersRestsOnAStaticMeshOfBoxes) {
  // The ground's box is 20 x 1 x 20 with its top at y = 0; the body's only shape hangs 0.5
  // below its origin, so it comes to rest with its origin at y = 1.
  content.scene(0, sceneWith(R"(
    {"name": "Ground", "components": [{"type": "StaticMeshCollider"}], "children": [
      {"name": "Slab", "position": [0, -0.5, 0], "scale": [20, 1, 20], "components": [{"type": "Shape", "primitive": "box"}]},
      {"name": "Ball", "position": [30, 0, 0], "components": [{"type": "Shape", "primitive": "sphere"}]}]},
    {"name": "Crate", "position": [0, 3, 0], "components": [{"type": "RigidBody"}], "children": [
      {"name": "Part", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [1, 1, 1]}]}]})"));
  TestGame game(content);
  ASSERT_TRUE(game.start(0));
  // The fall of 2 units takes about 0.64 s, which leaves more than a second for the crate to
  // settle.
  game.run(2.0);
  RigidBody* rb = game.find("Crate")->get<RigidBody>();
  EXPECT_NEAR(rb->position().y, 1.0f, 0.03f);
  EXPECT_NEAR(glm::length(rb->velocity()), 0, 0.05f);
  // The sphere shape is a child of the same static mesh at x = 30. Every layer is asked for, so no
  // mask can be the reason that nothing is found.
  EXPECT_EQ(physics(game.engine())->overlapSphere({30, 0, 0}, 0.4f, ~0u).size(), 0u) << "only box shapes collide";
}

TEST_F(PhysicsTest, SameSceneGivesTheSameResultBitForBit) {
  std::string objects = R"({"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Zone", "position": [0, 1, 0], "components": [{"type": "TriggerProbe"}, {"type": "BoxCollider", "isTrigger": true, "size": [3, 2, 3]}]})";
  // Sixteen tilted boxes start at rising heights over a grid of 4 by 4, so that they tumble and
  // collide, which is where small differences in order would grow. Box 5, for example, starts at x
  // = -0.35, y = 5.5, z = -0.4.
  for (int i = 0; i < 16; ++i) {
    const float x = static_cast<float>(i % 4) * 0.6f - 1 + 0.01f * static_cast<float>(i);
    // Whole-number division gives the row, 0 to 3, with four boxes in each.
    const float z = static_cast<float>(i / 4) * 0.6f - 1;
    objects += R"(, {"name": "Box)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) + ", " +
               std::to_string(2 + i * 0.7) + ", " + std::to_string(z) +
               R"(], "euler": [10, )" + std::to_string(i * 20) + R"(, 5], "components": [{"type": "TriggerProbe"}, {"type": "RigidBody"}, {"type": "BoxCollider", "size": [0.5, 0.5, 0.5]}]})";
  }
  content.scene(0, sceneWith(objects));
  auto runOnce = [&] {
    // Log and counter are global. Without this reset the second run would log on top of the first,
    // with higher step numbers, and the two logs could not match.
    g_events.clear();
    TriggerProbe::steps = 0;
    TestGame game(content);
    EXPECT_TRUE(game.start(0));
    game.run(3.0);
    std::vector<float> out;
    for (int i = 0; i < 16; ++i) {
      const Transform& t = game.find("Box" + std::to_string(i))->transform;
      // Position and two parts of the rotation are collected as plain floats, which the comparison
      // of the vectors then checks without any tolerance.
      for (float f : {t.localPosition().x, t.localPosition().y, t.localPosition().z, t.localRotation().w, t.localRotation().x})
        out.push_back(f);
    }
    std::string log;
    // The calls are joined in the order in which they came, so a different order within one step
    // also counts as a difference.
    for (auto& e : g_events) log += std::to_string(e.step) + e.who + e.kind + e.other + ";";
    return std::make_pair(out, log);
  };
  const auto a = runOnce();
  const auto b = runOnce();
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  // Two empty logs would be equal as well, so this makes sure that there were trigger calls to
  // compare.
  EXPECT_NE(a.second.find("enter"), std::string::npos) << "the boxes fall through the zone";
}

// --- bad content ------------------------------------------------------------------------------------

struct BadCollider {
  const char* name;
  const char* component;
  // A part of the expected message, so a row may leave out whatever it does not want to check. The
  // first row spells out the file name too.
  const char* message;
};

// Each row holds one component with one bad value, so the message can concern only that field.
class ColliderLoadErrors : public PhysicsTest, public ::testing::WithParamInterface<BadCollider> {};

TEST_P(ColliderLoadErrors, NameTheFileTheObjectAndTheField) {
  // Built without sceneWith, whose clock would take index 0; here Level is /objects/0, as the
  // messages expect. The wall is nested, so path and object name both have to include the parent.
  content.scene(0, std::string(R"({"objects": [{"name": "Level", "children": [{"name": "Wall", "components": [)") +
                       GetParam().component + "]}]}]}");
  TestGame game(content);
  // A bad size has to stop the start itself. The reason is then read from the engine's error text.
  EXPECT_FALSE(game.start(0));
  EXPECT_NE(game.engine().error().find(GetParam().message), std::string::npos) << "got: " << game.engine().error();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColliderLoadErrors,
    ::testing::Values(
        BadCollider{"box_size", R"({"type": "BoxCollider", "size": [1, -2, 1]})",
                    "scenes/scene0.json: /objects/0/children/0/components/0/size: BoxCollider of object 'Level/Wall' has a "
                    "negative size [1, -2, 1]"},
        BadCollider{"sphere_radius", R"({"type": "SphereCollider", "radius": -0.5})",
                    "/components/0/radius: SphereCollider of object 'Level/Wall' has a negative radius"},
        BadCollider{"capsule_height", R"({"type": "CapsuleCollider", "height": -1})",
                    "/components/0/height: CapsuleCollider of object 'Level/Wall' has a negative height"},
        BadCollider{"mover_radius", R"({"type": "CharacterMover", "radius": -1})",
                    "/components/0/radius: CharacterMover of object 'Level/Wall' has a negative radius"},
        BadCollider{"body_mass", R"({"type": "RigidBody", "mass": 0})",
                    "/components/0/mass: RigidBody of object 'Level/Wall' has mass 0; a body's mass must be above 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
