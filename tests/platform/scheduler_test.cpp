// Timed sequences, delayed calls and repeating calls on scaled time.
#include <gtest/gtest.h>

#include "iron/engine.h"
#include "iron/scheduler.h"
#include "support/test_support.h"

using namespace iron;
using testing_support::TempContent;
using testing_support::TestGame;

namespace {

// Records the frames in which its sequence's steps ran.
class SeqProbe : public Component {
 public:
  static void describe(Fields<SeqProbe>& f) {}
  std::vector<std::pair<std::string, uint64_t>> marks;
  // Appends in call order, stamped with the engine's current frame, so a test can tell both
  // whether a step ran and when.
  void mark(const std::string& what) { marks.push_back({what, engine().time.frame}); }
  // Takes the name by value because the coroutine resumes after the call that created it has
  // returned; a reference to a temporary would dangle by the second mark.
  Sequence waitThen(float seconds, std::string name) {
    mark(name + ":start");
    co_await wait(seconds);
    mark(name + ":end");
  }
  // Stops its own name, then goes on with the rest of that step.
  Sequence stopsItself() {
    co_await wait(0.1f);
    // Called from inside the running sequence: the stop doesn't cut the current step short, but
    // the next co_await is never resumed.
    engine().scheduler.stop(this, "self");
    mark("after-stop");
    co_await wait(0.1f);
    mark("never");
  }
  // Gives the first match only. 0 means the step never ran, which can't be mistaken for a real
  // frame because SetUp runs one frame before any sequence starts.
  uint64_t frameOf(const std::string& what) const {
    for (auto& m : marks)
      if (m.first == what) return m.second;
    return 0;
  }
  size_t count(const std::string& what) const {
    size_t n = 0;
    for (auto& m : marks) n += m.first == what;
    return n;
  }
};

struct SchedulerTest : ::testing::Test {
  void SetUp() override {
    testing_support::registerAllTypes();
    // Must come before the scene starts, since the scene's JSON names this type.
    TypeRegistry::global().add<SeqProbe>("SeqProbe");
    content.scene(0, R"({"objects": [{"name": "P", "components": [{"type": "SeqProbe"}]},
                                     {"name": "Q", "components": [{"type": "SeqProbe"}]}]})");
    content.scene(1, R"({"objects": []})");
    game = std::make_unique<TestGame>(content);
    ASSERT_TRUE(game->start(0));
    game->frame();
    probe = game->find("P")->get<SeqProbe>();
  }
  // The name serves twice, as the scheduler's key and as the prefix of the marks: "half" gives
  // "half:start" and "half:end".
  void start(const std::string& name, float secs) { game->engine().scheduler.start(probe, name, probe->waitThen(secs, name)); }
  // Declared before the game built on it, so that it is destroyed after the game.
  TempContent content;
  std::unique_ptr<TestGame> game;
  SeqProbe* probe = nullptr;
};

TEST_F(SchedulerTest, WaitsRunOnScaledTimeAndResumeInALaterFrame) {
  // Started in frame 1 (the sequence runs up to its wait at once).
  start("half", 0.5f);
  start("zero", 0.0f);
  start("negative", -1.0f);
  EXPECT_EQ(probe->frameOf("half:start"), 1u);
  game->run(1.0);
  // A wait of 0 or less resumes in the next frame, never in the one that started it.
  EXPECT_EQ(probe->frameOf("zero:end"), 2u);
  EXPECT_EQ(probe->frameOf("negative:end"), 2u);
  // 30 frames of 1/60 s make 0.5 s (compared with a microsecond's tolerance).
  EXPECT_EQ(probe->frameOf("half:end"), 31u);
}

TEST_F(SchedulerTest, TimeScaleStretchesAndZeroFreezesWaits) {
  game->engine().time.timeScale = 0.5f;
  game->frame();  // the new scale acts from this frame
  start("slow", 0.5f);  // frame 2
  // 0.9 s at half scale is 0.45 s of scaled time, just short of the 0.5 s wait.
  game->run(0.9);
  EXPECT_EQ(probe->count("slow:end"), 0u);
  game->engine().time.timeScale = 0;
  game->run(5.0);
  EXPECT_EQ(probe->count("slow:end"), 0u) << "time scale 0 freezes every positive wait";
  game->engine().time.timeScale = 0.5f;
  // Adds 0.1 s of scaled time to the 0.45 s already waited, so the wait ends only if the freeze
  // kept that progress.
  game->run(0.2);
  EXPECT_EQ(probe->count("slow:end"), 1u);
}

TEST_F(SchedulerTest, StopByNameStopsEveryCopyOnThatBehaviourOnly) {
  start("a", 0.2f);
  start("a", 0.3f);
  start("b", 0.2f);
  auto* other = game->find("Q")->get<SeqProbe>();
  // Same name but another component, so the stop below must leave it running.
  game->engine().scheduler.start(other, "a", other->waitThen(0.2f, "a"));
  game->engine().scheduler.stop(probe, "a");
  game->run(1.0);
  EXPECT_EQ(probe->count("a:end"), 0u);
  EXPECT_EQ(probe->count("b:end"), 1u);
  EXPECT_EQ(other->count("a:end"), 1u);
}

TEST_F(SchedulerTest, ASequenceThatStopsItsOwnNameFinishesThatStep) {
  game->engine().scheduler.start(probe, "self", probe->stopsItself());
  game->run(1.0);
  EXPECT_EQ(probe->count("after-stop"), 1u);
  EXPECT_EQ(probe->count("never"), 0u);
  EXPECT_EQ(game->engine().scheduler.count(), 0u);
}

TEST_F(SchedulerTest, SequencesEndWithTheirObject) {
  start("deact", 0.2f);
  game->find("P")->setActive(false);
  game->frame();
  // Reactivated well before the 0.2 s are over: the missing end mark then shows that the sequence
  // was ended, not merely paused.
  game->find("P")->setActive(true);
  game->run(0.5);
  EXPECT_EQ(probe->count("deact:end"), 0u) << "deactivating ends the object's sequences";

  start("destroyed", 0.1f);
  game->scene().destroy(game->find("P"));
  // The probe went with its object, so only the scheduler's own count is checked from here.
  game->run(0.5);
  EXPECT_EQ(game->engine().scheduler.count(), 0u);
}

TEST_F(SchedulerTest, SequencesAndCallsEndOnASceneLoad) {
  start("load", 0.5f);
  int calls = 0;
  game->engine().scheduler.invoke(probe, "call", 0.5f, [&] { ++calls; });
  game->engine().loadScene(1);
  game->run(1.0);
  EXPECT_EQ(game->engine().sceneIndex(), 1);
  EXPECT_EQ(game->engine().scheduler.count(), 0u);
  EXPECT_EQ(calls, 0);
}

TEST_F(SchedulerTest, DelayedAndRepeatingCallsSkipWhileDisabled) {
  int once = 0, repeats = 0;
  game->engine().scheduler.invoke(probe, "once", 0.1f, [&] { ++once; });
  game->engine().scheduler.invokeRepeating(probe, "rep", 0.1f, 0.1f, [&] { ++repeats; });
  // Calls fall due at 0.1, 0.2 and 0.3 s, so three have run by 0.35 s.
  game->run(0.35);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(repeats, 3);
  probe->setEnabled(false);
  game->run(0.3);
  EXPECT_EQ(repeats, 3);
  probe->setEnabled(true);
  game->run(0.2);
  // Two more calls in 0.2 s. Those missed while disabled are not made up, or the total would be 8.
  EXPECT_EQ(repeats, 5);
}

}  // namespace
