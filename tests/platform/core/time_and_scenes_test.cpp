// Time scale, routines, delayed calls, physics steps, scene loads and copies from models.
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// Counts every way game code is advanced here, each in its own counter, so one run shows which of
// them follow the time scale. All the timed work is set up in on_start, so nothing is counted
// before the component has started.
class Ticker : public Component {
 public:
  int physics_steps = 0;
  int frames = 0;
  int ticks = 0;         // by a repeating call
  int routine_laps = 0;  // a routine waiting 1 s per lap
  bool delayed_fired = false;

  // Delayed calls name their target by string, so a method has to be listed here under the name
  // that call_repeating and call_after use.
  static void operations(OperationTable<Ticker>& ops) {
    ops.add("Tick", &Ticker::Tick).add("Fire", &Ticker::Fire);
  }
  void Tick() { ++ticks; }
  void Fire() { delayed_fired = true; }
  void on_start() override {
    // The first number is the delay to the first run and the second the period: runs fall at 1, 2,
    // 3 s and so on, ten of them within 10.5 s.
    call_repeating("Tick", 1.0f, 1.0f);
    call_after("Fire", 5.0f);
    start_routine(laps());
  }
  // The loop has no exit of its own; the routine ends only from outside, as when its object turns
  // inactive. A lap is counted after its wait, so 10.5 s gives ten laps and not eleven.
  Routine laps() {
    for (;;) {
      co_await wait_seconds(1.0f);
      ++routine_laps;
    }
  }
  void on_physics_step() override { ++physics_steps; }
  void on_frame() override { ++frames; }
};

void run_seconds(Engine& engine, float seconds) {
  // Half a frame is added before the cut to an integer, so a product slightly under a whole number
  // still rounds to it: 10.5 s gives 630 frames and 2.05 s gives 123.
  int frames = static_cast<int>(seconds * 60.0f + 0.5f);
  for (int i = 0; i < frames; ++i) engine.run_frame(1.0f / 60);
}

// What 10.5 s of real time should produce at one scale. Physics steps are 0.02 s of game time, so
// full speed gives 10.5 / 0.02 = 525, and a tenth of it gives 1.05 / 0.02 = 52.5, of which 52 are
// complete.
struct ScaleCase {
  float time_scale;
  int physics_steps, ticks, laps;
  bool fired;
  const char* why;
};

TEST(Clock, TimeScaleFreezesAndSlowsRoutinesCallsAndPhysics) {
  const ScaleCase cases[] = {
      {1.0f, 525, 10, 10, true, "10.5 s at full speed"},
      {0.1f, 52, 1, 1, false, "ten times slower: 1.05 s of game time"},
      {0.0f, 0, 0, 0, false, "paused: nothing advances"},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.why);
    Engine engine;
    Ticker& ticker = engine.create_object("T").add_component<Ticker>();
    engine.clock().set_time_scale_for_tests(c.time_scale);
    run_seconds(engine, 10.5f);
    // One step of slack, because the summed float frame times may put the last step on either side
    // of the end.
    EXPECT_NEAR(ticker.physics_steps, c.physics_steps, 1);
    EXPECT_EQ(ticker.ticks, c.ticks);
    EXPECT_EQ(ticker.routine_laps, c.laps);
    EXPECT_EQ(ticker.delayed_fired, c.fired);
    EXPECT_EQ(ticker.frames, 630) << "frames continue whatever the scale";
  }
}

TEST(Clock, LongStallIsCappedSoPhysicsCannotSpiral) {
  Engine engine;
  Ticker& ticker = engine.create_object("T").add_component<Ticker>();
  // Uncapped, 5 s would mean 250 steps of 0.02 s in one frame. The bound of 17 allows about a
  // third of a second of catching up.
  engine.run_frame(5.0f);  // a five-second hitch
  EXPECT_LE(ticker.physics_steps, 17);
}

// A repeating call with a period shorter than the frame (the traffic's 0.02 s tick) runs once for
// each period that fell due, so game time, not the frame rate, sets how often it runs.
class FastTicker : public Component {
 public:
  int ticks = 0;
  std::vector<double> times;  // game time of each run
  static void operations(OperationTable<FastTicker>& ops) { ops.add("Tick", &FastTicker::Tick); }
  void Tick() {
    ++ticks;
    // The clock is read inside the run, so several runs in one frame each leave an entry and the
    // test can check their order.
    times.push_back(engine().clock().time());
  }
  void on_start() override { call_repeating("Tick", 0.02f, 0.02f); }
};

TEST(DelayedCalls, ARepeatingCallKeepsItsPaceAtEveryFrameRate) {
  struct Case {
    int fps;
    const char* why;
  };
  const Case cases[] = {
      {20, "2.5 periods a frame"}, {30, "1 or 2 periods a frame"}, {50, "one period a frame"},
      {60, "a period in most frames"}, {144, "a period every third frame or so"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Engine engine;
    FastTicker& ticker = engine.create_object("T").add_component<FastTicker>();
    // The frame length is the only thing that differs between the cases; the game time covered is
    // the same.
    const float frame = 1.0f / static_cast<float>(c.fps);
    for (int i = 0; i < c.fps; ++i) engine.run_frame(frame);  // a second to settle in
    const int before = ticker.ticks;
    for (int i = 0; i < 2 * c.fps; ++i) engine.run_frame(frame);
    // Counting from a snapshot leaves out the start-up delay, so the expected number is 2 / 0.02 =
    // 100 at 20 fps as at 144.
    EXPECT_NEAR(ticker.ticks - before, 100, 1) << "2 s of 0.02 s periods";
    // Equal times are allowed, but a later run must not see an earlier time than the run before
    // it.
    for (size_t i = 1; i < ticker.times.size(); ++i) ASSERT_GE(ticker.times[i], ticker.times[i - 1]);
  }
  // A long hitch runs at most ten periods, then the call goes on from the present.
  Engine engine;
  FastTicker& ticker = engine.create_object("T").add_component<FastTicker>();
  // This frame starts the component and is shorter than the first delay of 0.02 s, so the hitch
  // begins with no runs made.
  engine.run_frame(1.0f / 60);
  // About 15 periods fall due in 0.3 s; ten are run and the rest are given up.
  engine.run_frame(0.3f);
  EXPECT_EQ(ticker.ticks, 10);
  // One more period of game time must bring one more run. A schedule still counting from the
  // missed periods would bring several.
  engine.run_frame(0.02f);
  EXPECT_EQ(ticker.ticks, 11) << "the missed periods are dropped, not run later";
}

// A repeating call that adds many calls while it runs (the list of calls grows under it) and a
// call that cancels it.
class Caller : public Component {
 public:
  int grows = 0;
  int counts = 0;
  static void operations(OperationTable<Caller>& ops) {
    ops.add("Count", &Caller::Count).add("Grow", &Caller::Grow).add("Stop", &Caller::Stop);
  }
  void Count() { ++counts; }
  void Grow() {
    ++grows;
    // Adding this many calls from inside a running call can make the list reallocate, so the pass
    // must not hold on to references or iterators into it. The zero delay makes them due at once,
    // which shows whether the same pass picks them up.
    for (int i = 0; i < 64; ++i) call_after("Count", 0.0f);
  }
  void Stop() { cancel_call("Grow"); }
};

TEST(DelayedCalls, CallsAddedDuringAPassWaitAndCancelStopsOnlyItsName) {
  Engine engine;
  Caller& caller = engine.create_object("C").add_component<Caller>();
  // A first delay of 0 makes Grow due in the very first frame, then every 0.5 s.
  caller.call_repeating("Grow", 0.0f, 0.5f);
  caller.call_after("Stop", 1.2f);
  caller.call_after("Count", 2.0f);
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(caller.grows, 1);
  EXPECT_EQ(caller.counts, 0) << "calls added during a pass wait for the next one";
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(caller.counts, 64);
  run_seconds(engine, 3.0f);
  EXPECT_EQ(caller.grows, 3) << "at 0, 0.5 and 1 s; cancelled at 1.2 s";
  EXPECT_FALSE(caller.is_invoking("Grow"));
  // Three runs of Grow at 64 calls each, plus the single Count set for 2 s, which comes after the
  // cancel at 1.2 s.
  EXPECT_EQ(caller.counts, 3 * 64 + 1) << "the cancel left the other name's call";
  EXPECT_FALSE(caller.is_invoking(""));
}

TEST(Routines, EndWithTheirObjectTurningInactive) {
  Engine engine;
  SceneObject& object = engine.create_object("T");
  Ticker& ticker = object.add_component<Ticker>();
  // The extra 0.05 s puts the end three frames past the second lap, clear of rounding.
  run_seconds(engine, 2.05f);
  EXPECT_EQ(ticker.routine_laps, 2);
  object.set_active(false);
  run_seconds(engine, 3.0f);
  // Switching the object on again must neither resume the old routine nor run on_start anew, since
  // a new routine would add laps in these 3 s.
  object.set_active(true);
  run_seconds(engine, 3.0f);
  EXPECT_EQ(ticker.routine_laps, 2) << "a stopped routine does not come back";
}

// Carries one reference of each kind the copy has to tell apart, along with a plain value and a
// list that must be duplicated as they are.
class Marker : public Component {
 public:
  ObjectRef partner;         // inside the model: remapped
  Ref<Marker> other_marker;  // inside the model: remapped
  ObjectRef outside;         // outside the model: kept
  int value = 0;
  std::vector<int> list;
  // Names each member to the visitor. The copy test expects all five back, with the first two
  // redirected into the copy.
  void fields(FieldVisitor& v) override {
    v("partner", partner);
    v("other_marker", other_marker);
    v("outside", outside);
    v("value", value);
    v("list", list);
  }
};

TEST(Copies, InternalReferencesPointIntoTheCopy) {
  Engine engine;
  SceneObject& outside = engine.create_object("World");
  SceneObject& model = engine.create_object("Car");
  SceneObject& wheel = engine.create_object("Wheel", &model);
  Marker& body_marker = model.add_component<Marker>();
  Marker& wheel_marker = wheel.add_component<Marker>();
  body_marker.partner = wheel.ref();
  body_marker.other_marker = &wheel_marker;
  body_marker.outside = outside.ref();
  body_marker.value = 7;
  body_marker.list = {1, 2, 3};
  wheel.transform().set_local_position({1, 0, 2});
  // From here on the object serves as a pattern to copy from and drops out of lookups by name.
  engine.set_model(model);
  EXPECT_EQ(engine.find("Car"), nullptr) << "models are never found";

  SceneObject& copy = engine.copy_from_model(model, Vec3(10, 0, 0), Quat(1, 0, 0, 0));
  Marker* copied = copy.get_component<Marker>();
  ASSERT_NE(copied, nullptr);
  // Looked up below the copy and not in the whole engine, so the pointer checks compare against
  // the copy's own wheel and not the model's.
  SceneObject* copied_wheel = copy.find_child("Wheel");
  ASSERT_NE(copied_wheel, nullptr);
  EXPECT_EQ(copied->partner.get(), copied_wheel);
  EXPECT_EQ(copied->other_marker.get(), copied_wheel->get_component<Marker>());
  EXPECT_EQ(copied->outside.get(), &outside);
  EXPECT_EQ(copied->value, 7);
  EXPECT_EQ(copied->list, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(copy.active_in_hierarchy());
  // The copy stands at x = 10 with no rotation (the quaternion is given w first) and the wheel's
  // local x is 1, so its world x is 11.
  EXPECT_NEAR(copied_wheel->transform().position().x, 11.0f, 1e-5f);
}

class Keeper : public Component {};

TEST(Scenes, LoadAtFrameEndReplacesAllButKeptObjects) {
  Engine engine;
  int built = 0;
  engine.scenes().add_to_build_list("start", std::make_shared<FunctionSceneSource>([&](Engine& e) {
    SceneObject& persistent = e.create_object("Persistent");
    persistent.add_component<Keeper>();
    e.create_object("StartOnly");
  }));
  engine.scenes().add_to_build_list("menu", std::make_shared<FunctionSceneSource>([&](Engine& e) {
    ++built;
    e.create_object("MenuOnly");
  }));
  // load_now builds the scene before it returns, so its objects can be found on the next line
  // without a frame.
  ASSERT_TRUE(engine.scenes().load_now(0));
  engine.keep_across_scene_loads(*engine.find("Persistent"));
  // load only records the request; the frame below carries it out at its end.
  engine.scenes().load(1);
  EXPECT_NE(engine.find("StartOnly"), nullptr) << "nothing changes before the frame ends";
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(built, 1);
  EXPECT_EQ(engine.find("StartOnly"), nullptr);
  EXPECT_NE(engine.find("MenuOnly"), nullptr);
  EXPECT_NE(engine.find("Persistent"), nullptr);
  EXPECT_EQ(engine.scenes().active_build_index(), 1);
}

TEST(Scenes, AsyncLoadCompletesOnALaterFrameAndNotifiesTheIndex) {
  Engine engine;
  engine.scenes().add_to_build_list("start", std::make_shared<FunctionSceneSource>([](Engine&) {}));
  engine.scenes().add_to_build_list("menu", std::make_shared<FunctionSceneSource>([](Engine& e) {
    e.create_object("Menu");
  }));
  std::vector<int> notified;
  engine.scenes().on_loaded([&](const SceneInfo& info) { notified.push_back(info.build_index); });
  auto operation = engine.scenes().load_async(1);
  // One frame is not enough for an asynchronous load; the scene is built and the operation marked
  // done in the second.
  engine.run_frame(1.0f / 60);
  EXPECT_FALSE(operation->is_done());
  EXPECT_EQ(engine.find("Menu"), nullptr);
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(operation->is_done());
  EXPECT_TRUE(operation->succeeded());
  // Exactly one notice, for the scene that was loaded; listing the "start" scene without loading
  // it sends none.
  EXPECT_EQ(notified, (std::vector<int>{1}));
  EXPECT_NE(engine.find("Menu"), nullptr);
}

TEST(Scenes, UnknownOrFailingSceneKeepsTheCurrentOne) {
  LogMute mute;
  // The capture still counts messages while the mute is in force, so expected errors can be
  // checked here.
  LogCapture log;
  Engine engine;
  engine.scenes().add_to_build_list("start", std::make_shared<FunctionSceneSource>([](Engine& e) {
    e.create_object("Current");
  }));
  // Fails after it has already created an object, the hardest case for keeping the current scene:
  // the leftovers must go and the old objects must stay.
  struct Broken : SceneSource {
    bool build(Engine& e, std::string& error) override {
      e.create_object("HalfBuilt");
      error = "broken on purpose";
      return false;
    }
  };
  engine.scenes().add_to_build_list("broken", std::make_shared<Broken>());
  ASSERT_TRUE(engine.scenes().load_now(0));
  // The build list has two entries, so 7 is out of range, and no scene has the name asked for
  // next. Each request must report its own error.
  engine.scenes().load(7);
  engine.scenes().load("nowhere");
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(log.count(LogLevel::error), 2);
  engine.scenes().load(1);
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(log.contains(LogLevel::error, "broken on purpose"));
  EXPECT_NE(engine.find("Current"), nullptr);
  EXPECT_EQ(engine.find("HalfBuilt", true), nullptr) << "nothing half-built is kept";
  EXPECT_EQ(engine.scenes().active_build_index(), 0);
}

TEST(Clock, TimeSinceSceneLoadRestartsWithEachLoad) {
  Engine engine;
  engine.scenes().add_to_build_list("a", std::make_shared<FunctionSceneSource>([](Engine&) {}));
  engine.scenes().load_now(0);
  run_seconds(engine, 2.0f);
  EXPECT_NEAR(engine.clock().time_since_scene_load(), 2.0, 1e-3);
  // Loading the scene that is already active counts as a new load.
  engine.scenes().load(0);
  engine.run_frame(1.0f / 60);
  // The load happens at the end of the frame, after the clock has advanced, so the reading is 0
  // and not 1/60 s.
  EXPECT_NEAR(engine.clock().time_since_scene_load(), 0.0, 1e-6);
}

}  // namespace
}  // namespace rr
