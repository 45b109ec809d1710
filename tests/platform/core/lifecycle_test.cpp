// Hook order, execution order, errors in hooks, disabled components and handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

// These tests drive an Engine one frame at a time and compare the hook calls it makes with the
// exact sequence expected. Recorder components append "<label>.<hook>" to the shared g_calls,
// which the fixture empties before each test and the tests filter through calls_of or frame_calls.
// Labels travel through the global g_next_label, so it must be set before a component is
// constructed and put back to "?" afterwards. The remaining components act from inside their own
// frame hook: they spawn objects, switch others on and off, or follow a reference that may be
// unset or dead.
std::vector<std::string> g_calls;
std::string g_next_label = "?";  // the label a Recorder takes at construction, before on_create

// Records every hook it gets as "<name>.<hook>".
class Recorder : public Component {
 public:
  // Read from the global during construction because add_component may run on_create and on_enable
  // before it returns. A label assigned through the returned reference would come too late for
  // those two lines.
  std::string label = g_next_label;
  ObjectRef activate_on_create;  // turned on from on_create
  bool throw_in_frame = false;
  bool disable_self_in_frame = false;

  void on_create() override {
    g_calls.push_back(label + ".create");
    if (SceneObject* other = activate_on_create.get()) other->set_active(true);
  }
  void on_enable() override { g_calls.push_back(label + ".enable"); }
  void on_disable() override { g_calls.push_back(label + ".disable"); }
  void on_start() override { g_calls.push_back(label + ".start"); }
  void on_physics_step() override { g_calls.push_back(label + ".physics"); }
  void on_frame() override {
    // Recorded before the switches below act, so a frame hook that disables itself or throws still
    // shows up in g_calls.
    g_calls.push_back(label + ".frame");
    if (disable_self_in_frame) set_enabled(false);
    if (throw_in_frame) throw SceneError("boom");
  }
  void on_after_frame() override { g_calls.push_back(label + ".after"); }
  void on_destroy() override { g_calls.push_back(label + ".destroy"); }
  void fields(FieldVisitor& v) override {
    v("label", label);
    v("activate_on_create", activate_on_create);
  }
};

// Early and Late add no behaviour. They are separate types so that each can be registered with its
// own priority.
class Early : public Recorder {};
class Late : public Recorder {};

// Creates an object with a Recorder from its frame hook, once.
class Spawner : public Component {
 public:
  bool spawned = false;
  void on_frame() override {
    if (spawned) return;
    spawned = true;
    SceneObject& child = engine().create_object("Spawned");
    // The label has to be in place before add_component constructs the Recorder. The reset
    // afterwards keeps it from leaking into the next one.
    g_next_label = "spawned";
    child.add_component<Recorder>();
    g_next_label = "?";
    g_calls.push_back("spawner.spawned");
  }
};

class LifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_calls is global and outlives each test's engine, so lines left by an earlier test would
    // otherwise spoil exact comparisons.
    g_calls.clear();
    // The number is the execution priority, and lower runs first: Early at -100, then Recorder and
    // Spawner at 0, then Late at 100.
    registry().add<Recorder>("Recorder", 0);
    registry().add<Early>("Early", -100);
    registry().add<Late>("Late", 100);
    registry().add<Spawner>("Spawner", 0);
  }
  Recorder& add(SceneObject& object, const std::string& label) {
    g_next_label = label;
    auto& r = object.add_component<Recorder>();
    g_next_label = "?";
    return r;
  }
  // Returns one label's hooks in call order with the prefix cut off: for "r", the line "r.create"
  // gives "create". The dot is part of the match, so label "1" does not pick up "10.frame".
  std::vector<std::string> calls_of(const std::string& label) {
    std::vector<std::string> out;
    for (auto& c : g_calls)
      if (c.rfind(label + ".", 0) == 0) out.push_back(c.substr(label.size() + 1));
    return out;
  }
  // Keeps the labels, unlike calls_of, because it is used to compare the order between components
  // within a pass.
  std::vector<std::string> frame_calls() {
    std::vector<std::string> out;
    for (auto& c : g_calls)
      if (c.ends_with(".frame")) out.push_back(c);
    return out;
  }
  Engine engine;
};

TEST_F(LifecycleTest, ObjectCreatedDuringAFrameStartsBeforeItsFirstStepOrFrame) {
  engine.create_object("Spawner").add_component<Spawner>();
  engine.run_frame(1.0f / 60);  // spawns during the frame pass: joins from the next pass
  // No "start" yet: create and enable ran while the object was being built inside the frame hook,
  // but the pass already under way does not take the newcomer in.
  EXPECT_EQ(calls_of("spawned"), (std::vector<std::string>{"create", "enable"}));
  engine.run_frame(0.02f);
  // start comes before the first physics step and the first frame hook.
  EXPECT_EQ(calls_of("spawned"), (std::vector<std::string>{"create", "enable", "start", "physics", "frame", "after"}));
}

TEST_F(LifecycleTest, ActivationDuringAFrameRunsCreateOnceAndEnableEachTime) {
  SceneObject& object = engine.create_object("Late");
  // Deactivated before the Recorder is added. On an active object, create and enable would run
  // straight away.
  object.set_active(false);
  add(object, "r");
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(calls_of("r").empty()) << "an inactive object gets no hooks";
  object.set_active(true);
  object.set_active(false);
  object.set_active(true);
  engine.run_frame(1.0f / 60);
  // Both enables and the disable between them appear, so quick toggles are not merged into one.
  // Start waits for the next frame and runs once, after the last enable.
  EXPECT_EQ(calls_of("r"),
            (std::vector<std::string>{"create", "enable", "disable", "enable", "start", "physics", "frame", "after"}));
}

TEST_F(LifecycleTest, LoadedSceneRunsEveryCreateBeforeAnyStart) {
  engine.scenes().add_to_build_list("scene", std::make_shared<FunctionSceneSource>([this](Engine& e) {
    // Created ahead of A and inactive when its Recorder is added, so its create can only come from
    // A's on_create switching it on.
    SceneObject& dormant = e.create_object("Dormant");
    dormant.set_active(false);
    add(dormant, "dormant");
    SceneObject& a = e.create_object("A");
    // The reference is set after add has returned, yet a's on_create must see it. This works
    // because create hooks wait until the scene function has finished, unlike an add to an active
    // object at run time.
    add(a, "a").activate_on_create = dormant.ref();
    add(e.create_object("B"), "b");
  }));
  ASSERT_TRUE(engine.scenes().load_now(0));
  engine.run_frame(1.0f / 60);
  // first_start begins one past the last index so that any real start lowers it through min. With
  // no start at all the comparison below would still hold, so the count of dormant's calls is what
  // proves that it started.
  size_t last_create = 0, first_start = g_calls.size();
  for (size_t i = 0; i < g_calls.size(); ++i) {
    if (g_calls[i].ends_with(".create")) last_create = i;
    if (g_calls[i].ends_with(".start")) first_start = std::min(first_start, i);
  }
  EXPECT_LT(last_create, first_start);
  EXPECT_EQ(calls_of("dormant").front(), "create") << "activated by a's on_create";
  // The five are create, enable, start, frame and after. A single first frame of 1/60 s brings no
  // physics step.
  EXPECT_EQ(calls_of("dormant").size(), 5u);
}

TEST_F(LifecycleTest, ExecutionOrderFollowsPriorityThenCreation) {
  SceneObject& object = engine.create_object("O");
  // Added out of order on purpose. The two with priority 0, "first" and "second", must keep the
  // order they were added in, while "early" and "late" move to the ends.
  for (auto [label, kind] : {std::pair{"late", 2}, {"first", 1}, {"early", 0}, {"second", 1}}) {
    g_next_label = label;
    if (kind == 0) object.add_component<Early>();
    if (kind == 1) object.add_component<Recorder>();
    if (kind == 2) object.add_component<Late>();
  }
  g_next_label = "?";
  g_calls.clear();
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(frame_calls(), (std::vector<std::string>{"early.frame", "first.frame", "second.frame", "late.frame"}));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoCalls) {
  SceneObject& object = engine.create_object("O");
  Recorder& r = add(object, "r");
  // Enable has already run inside add, but start has not, as no frame has passed. That is why
  // start is still due after the component is turned on again below.
  r.set_enabled(false);
  g_calls.clear();
  for (int i = 0; i < 5; ++i) engine.run_frame(0.02f);
  EXPECT_TRUE(calls_of("r").empty());
  r.set_enabled(true);
  engine.run_frame(0.02f);
  // A single physics call shows that the five frames spent disabled are not made up for later.
  EXPECT_EQ(calls_of("r"), (std::vector<std::string>{"enable", "start", "physics", "frame", "after"}));
}

TEST_F(LifecycleTest, ThrowingHookIsLoggedAndTheFrameGoesOn) {
  // The mute keeps the deliberate error off the console, while the capture still receives it for
  // the checks below.
  LogMute mute;
  LogCapture log;
  SceneObject& object = engine.create_object("Thrower");
  add(object, "a").throw_in_frame = true;
  add(object, "b");
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(calls_of("b"), (std::vector<std::string>{"create", "enable", "start", "frame", "after"}));
  EXPECT_EQ(calls_of("a").back(), "after") << "only the throwing hook ends";
  EXPECT_TRUE(log.contains(LogLevel::error, "Thrower"));
  EXPECT_TRUE(log.contains(LogLevel::error, "boom"));
}

class UsesReference : public Component {
 public:
  Ref<Recorder> target;
  int reached = 0;
  void on_frame() override {
    target->label = "touched";  // throws when unset or dead
    // Reached only if the access above did not throw, so the counter tells how many frames found a
    // live target.
    ++reached;
  }
  void fields(FieldVisitor& v) override { v("target", target); }
};

TEST_F(LifecycleTest, HandlesReadAsNoneAfterDestroyAndUnsetOnesAreSceneErrors) {
  LogMute mute;
  LogCapture log;
  SceneObject& holder = engine.create_object("Holder");
  auto& user = holder.add_component<UsesReference>();
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(user.reached, 0);
  EXPECT_TRUE(log.contains(LogLevel::error, "not set"));

  SceneObject& target = engine.create_object("Target");
  user.target = &add(target, "t");
  ObjectRef target_ref = target.ref();
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(user.reached, 1);

  engine.destroy(target);
  EXPECT_TRUE(target_ref) << "destroy waits for the end of the frame";
  engine.run_frame(1.0f / 60);
  EXPECT_FALSE(target_ref);
  EXPECT_EQ(user.target.get(), nullptr);
  // Drops the earlier errors, so that "destroyed" must come from the next frame.
  log.clear();
  engine.run_frame(1.0f / 60);
  // The count goes 0 while unset, 1 with a live target, 2 in the frame at whose end the target
  // dies, and stays at 2 once the access throws.
  EXPECT_EQ(user.reached, 2) << "the frame that destroyed it still reached it";
  EXPECT_TRUE(log.contains(LogLevel::error, "destroyed"));
}

TEST_F(LifecycleTest, StaticInstanceHandleClearsWithItsComponent) {
  // Static, so it outlives the object and the engine. It must read as empty once its component is
  // gone.
  static Ref<Recorder> instance;
  SceneObject& object = engine.create_object("Singleton");
  instance = &add(object, "s");
  EXPECT_TRUE(instance);
  engine.destroy_immediate(object);
  EXPECT_FALSE(instance);
  // No frame ran, so there is no start, but disable still comes before destroy.
  EXPECT_EQ(calls_of("s"), (std::vector<std::string>{"create", "enable", "disable", "destroy"}));
}

TEST_F(LifecycleTest, FindByTagIgnoresInactiveObjects) {
  SceneObject& hidden = engine.create_object("Hidden");
  hidden.tag = "Player";
  hidden.set_active(false);
  EXPECT_EQ(engine.find_with_tag("Player"), nullptr);
  SceneObject& shown = engine.create_object("Shown");
  shown.tag = "Player";
  EXPECT_EQ(engine.find_with_tag("Player"), &shown);
  hidden.set_active(true);
  EXPECT_EQ(engine.find_all_with_tag("Player").size(), 2u);
  SceneObject& parent = engine.create_object("Parent");
  SceneObject& child = engine.create_object("Child", &parent);
  child.tag = "Ring";
  parent.set_active(false);
  EXPECT_EQ(engine.find_with_tag("Ring"), nullptr) << "inactive through its parent";
  // The second argument lets the search include inactive objects. Without it, as on the next line,
  // the child is hidden by its inactive parent.
  EXPECT_EQ(engine.find("Parent/Child", true), &child);
  EXPECT_EQ(engine.find("Parent/Child"), nullptr);
}

// Turns other components off, on and away from its own frame hook, ahead of them in the pass.
class Switcher : public Component {
 public:
  // The four pointers are used unchecked in on_frame, so all must be set before this component is
  // enabled for a frame. The destroy pointer is not cleared afterwards, so the hook may run only
  // once per target.
  Component* disable = nullptr;
  Component* enable = nullptr;
  SceneObject* destroy = nullptr;
  SceneObject* deactivate = nullptr;
  void on_frame() override {
    disable->set_enabled(false);
    enable->set_enabled(true);
    engine().destroy_immediate(*destroy);
    deactivate->set_active(false);
  }
};

// What an earlier hook does to a later component takes effect within the same pass, and a
// component that turns itself off and then throws is still named in the log.
TEST_F(LifecycleTest, ChangesMadeDuringAPassApplyToTheRestOfIt) {
  LogMute mute;
  LogCapture log;
  // Priority -100 puts the switcher ahead of the Recorders at 0, so its changes land before their
  // turn in the same pass.
  registry().add<Switcher>("Switcher", -100);
  auto& switcher = engine.create_object("Switcher").add_component<Switcher>();
  Recorder& disabled = add(engine.create_object("Disabled"), "disabled");
  Recorder& enabled = add(engine.create_object("Enabled"), "enabled");
  add(engine.create_object("Destroyed"), "destroyed");
  SceneObject& deactivated = engine.create_object("Deactivated");
  add(deactivated, "deactivated");
  Recorder& quitter = add(engine.create_object("Quitter"), "quitter");
  add(engine.create_object("After"), "after");
  switcher.set_enabled(false);
  engine.run_frame(1.0f / 60);  // everything started, the switcher idle
  enabled.set_enabled(false);
  switcher.disable = &disabled;
  switcher.enable = &enabled;
  switcher.destroy = engine.find("Destroyed");
  switcher.deactivate = &deactivated;
  quitter.disable_self_in_frame = quitter.throw_in_frame = true;
  switcher.set_enabled(true);
  g_calls.clear();
  engine.run_frame(1.0f / 60);
  // "disabled", "destroyed" and "deactivated" drop out before their turn, and "enabled" comes back
  // in time for its own. The quitter's line was recorded before it turned itself off and threw,
  // and "after" still runs behind it.
  EXPECT_EQ(frame_calls(), (std::vector<std::string>{"enabled.frame", "quitter.frame", "after.frame"}));
  EXPECT_TRUE(log.contains(LogLevel::error, "Quitter"));
  g_calls.clear();
  disabled.set_enabled(true);
  deactivated.set_active(true);
  // Must be off before the next frame, since its destroy pointer now refers to an object that is
  // gone.
  switcher.set_enabled(false);
  engine.run_frame(1.0f / 60);
  // The order is that of creation, not of switching back on. The quitter is missing because it
  // disabled itself in the previous pass.
  EXPECT_EQ(frame_calls(), (std::vector<std::string>{"disabled.frame", "enabled.frame", "deactivated.frame", "after.frame"}))
      << "back on, each runs again in its place";
}

TEST_F(LifecycleTest, ComponentAddedAtRunTimeRunsAtOnceWhenItsObjectIsActive) {
  SceneObject& object = engine.create_object("O");
  engine.run_frame(1.0f / 60);
  object.add_component<Recorder>();  // default label "?": on_create runs before add returns
  EXPECT_EQ(calls_of("?"), (std::vector<std::string>{"create", "enable"}));
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(calls_of("?"), (std::vector<std::string>{"create", "enable", "start", "physics", "frame", "after"}));
}


// Many siblings going at once (roots destroyed from a hook, immediately and at the frame's end):
// the ones left keep their creation order and are found, the ones gone get no further hook, and
// objects made afterwards join at the end.
TEST_F(LifecycleTest, DestroyingManySiblingsKeepsTheRestInOrderAndRunsNoHookOnTheGone) {
  std::vector<Recorder*> recorders;
  for (int i = 0; i < 300; ++i) recorders.push_back(&add(engine.create_object("O" + std::to_string(i)), std::to_string(i)));
  engine.run_frame(1.0f / 60);
  // Of the 300 objects, 0, 3 to 297 go at once and 1, 4 to 298 are queued for the end of the
  // frame, which leaves the 100 numbered 2, 5 to 299.
  for (int i = 0; i < 300; i += 3) engine.destroy_immediate(recorders[i]->object());
  for (int i = 1; i < 300; i += 3) engine.destroy(recorders[i]->object());
  // Cleared after the immediate destroys, whose own disable and destroy lines would otherwise make
  // the check on "0" fail.
  g_calls.clear();
  engine.run_frame(1.0f / 60);
  EXPECT_TRUE(calls_of("0").empty()) << "destroyed at once: no hook at all, not even a physics step";
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "1.frame"), 1) << "queued: its last frame";
  EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "1.destroy"), 1);
  engine.create_object("Late");
  std::vector<std::string> names;
  for (SceneObject* root : engine.roots()) names.push_back(root->name);
  ASSERT_EQ(names.size(), 101u);
  // The survivors are 3k + 2: k = 0 gives O2 and k = 99 gives O299. "Late" follows as the 101st
  // root.
  for (size_t k = 0; k < 100; ++k) EXPECT_EQ(names[k], "O" + std::to_string(3 * k + 2));
  EXPECT_EQ(names.back(), "Late");
  EXPECT_NE(engine.find("O299"), nullptr);
  EXPECT_EQ(engine.find("O298"), nullptr);
  g_calls.clear();
  // "Late" carries no Recorder, so the count below is 100 and not 101.
  engine.run_frame(1.0f / 60);
  EXPECT_EQ(std::count_if(g_calls.begin(), g_calls.end(),
                          [](const std::string& call) { return call.ends_with(".frame"); }),
            100)
      << "one frame hook for each one left";
}

}  // namespace
}  // namespace rr
