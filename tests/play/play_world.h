/*
 * Lets a test drive the level by hand, one frame and one contact at a time. The constructor
 * registers components, sets the static selection and lists the scenes; start() then loads scene
 * 2, which calls build() to create and wire the objects. After that, tests step frames, pass
 * contacts straight to the bus's CarCollision and read the outcome from objects found by path.
 * Those objects exist only once start() has run. The names given in build() and the path helpers
 * must agree, because tests find objects by those names.
 */
#pragma once
// A small level scene for the play tests, built in code: a level controller, one bus (a kinematic
// box tagged "Player" with four children; child 3 is the cart) plus stand-in buses, ten transport
// level roots with a route of 30 entries under them, three ring level roots, the timer and the
// HUD groups and pages, all as plain objects. Scenes 0 and 1 are empty; scene 2 is this level,
// so Restart, Next and BackToMenu can be watched through the scene manager.
//
// The audio device counts the sounds started, so warning beeps can be counted.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/audio/audio_device.h"
#include "platform/present/audio/audio_system.h"
#include "platform/present/ui/widgets.h"
#include "play/car_collision.h"
#include "play/game_manager.h"
#include "play/level_data.h"
#include "play/level_timer.h"
#include "play/register_play_components.h"

namespace rr::testing {

// Forwards to the null device and counts every started sound.
class CountingAudioDevice final : public AudioDevice {
 public:
  // The counter belongs to the caller and is held by reference, so a test can read it directly
  // although the engine owns the device.
  explicit CountingAudioDevice(int& plays) : inner_(make_null_audio_device()), plays_(plays) {}
  bool has_output() const override { return false; }
  std::string describe() const override { return "counting null device"; }
  AudioBufferId upload(const AudioClip& clip) override { return inner_->upload(clip); }
  AudioVoiceId create_voice() override { return inner_->create_voice(); }
  void destroy_voice(AudioVoiceId v) override { inner_->destroy_voice(v); }
  void set_buffer(AudioVoiceId v, AudioBufferId b) override { inner_->set_buffer(v, b); }
  void set_gain(AudioVoiceId v, float g) override { inner_->set_gain(v, g); }
  void set_pitch(AudioVoiceId v, float p) override { inner_->set_pitch(v, p); }
  void set_looping(AudioVoiceId v, bool l) override { inner_->set_looping(v, l); }
  void set_position(AudioVoiceId v, glm::vec3 p, bool s) override { inner_->set_position(v, p, s); }
  void play(AudioVoiceId v) override {
    // Counts calls, not audible sounds: a start at zero gain or on a voice that is already playing
    // adds one too.
    ++plays_;
    inner_->play(v);
  }
  void stop(AudioVoiceId v) override { inner_->stop(v); }
  bool is_playing(AudioVoiceId v) const override { return inner_->is_playing(v); }
  void set_listener(const ListenerPose& pose) override { inner_->set_listener(pose); }
  void set_listener_gain(float gain) override { inner_->set_listener_gain(gain); }
  void advance(double seconds) override { inner_->advance(seconds); }

 private:
  std::unique_ptr<AudioDevice> inner_;
  int& plays_;
};

// Tests fill this with designated initializers, which must follow the order of declaration, so
// moving a field can stop them from compiling.
struct PlayOptions {
  int stage = 1;
  int ring = 1;
  bool inst_panel = false;
  // Must be at least 1, because build() takes the first bus as the full one.
  int buses = 3;
  // Given to each of the three ring levels alike.
  int ring_target = 3;
};

class PlayWorld {
 public:
  static constexpr float kFrame = 0.02f;
  static constexpr int kLevels = 10;
  static constexpr int kRingLevels = 3;
  static constexpr int kRouteEntries = 30;

  explicit PlayWorld(PlayOptions options = {}) : options_(options) {
    register_play_components();
    register_physics_components();
    register_audio_components();
    register_ui_components();
    // The selection is static and outlives a world, so it is reset before this test's choices are
    // written; otherwise values from an earlier test could remain.
    reset_selection_state();
    SelectionState::StageSelection = options.stage;
    SelectionState::RingSelection = options.ring;
    SelectionState::instPanel = options.inst_panel;
    engine.add_system(std::make_unique<AudioSystem>(engine, std::make_unique<CountingAudioDevice>(plays)));
    auto empty = std::make_shared<FunctionSceneSource>([](Engine&) {});
    // A scene's index is its place in this list, so the order of these three calls makes the level
    // number 2, the index start() loads.
    engine.scenes().add_to_build_list("start", empty);
    engine.scenes().add_to_build_list("menu", empty);
    // The source keeps a pointer to this world, so the world must stay where it was constructed.
    // Each load of the scene calls build() again.
    engine.scenes().add_to_build_list("level", std::make_shared<FunctionSceneSource>([this](Engine& e) { build(e); }));
  }

  // Loads the level scene and runs its first frame (creation, start, the countdown's first wait).
  void start() {
    engine.scenes().load_now(2);
    frame();
  }
  void frame(float dt = kFrame) { engine.run_frame(dt); }
  // Runs frames for `seconds` of unscaled time.
  void run(double seconds) {
    // Rounds to the nearest whole frame: 0.5 s gives 25 frames. Without the added half, a quotient
    // just under a whole number would lose a frame.
    const int frames = static_cast<int>(seconds / kFrame + 0.5);
    for (int i = 0; i < frames; ++i) frame();
  }
  // Runs frames until `done` holds or `seconds` have passed; returns the seconds run.
  template <class F>
  double run_until(F done, double seconds) {
    double t = 0;
    // The condition is tested before each frame, so nothing runs if it holds at the start. Time
    // grows by the step passed in, even when the engine's time scale is lowered.
    while (!done() && t < seconds) {
      frame();
      t += kFrame;
    }
    return t;
  }

  SceneObject& object(const std::string& path) {
    // The second argument lets the search find inactive objects too, which tests need for closed
    // pages and hidden drops. An unknown path throws, so callers can use the result without a null
    // check.
    SceneObject* found = engine.find(path, true);
    if (!found) throw SceneError("test scene has no " + path);
    return *found;
  }
  // An object that is itself switched on still counts as inactive while one of its parents is off.
  bool active(const std::string& path) { return object(path).active_in_hierarchy(); }
  // This and car() go through static instances that the loaded level provides, so they are usable
  // only after start().
  GameManager& manager() { return *GameManager::instance; }
  CarCollision& car() { return *CarCollision::Instance; }
  Timer& timer() { return *object("Timer").get_component<Timer>(); }
  std::string text(const std::string& path) { return object(path).get_component<UiText>()->text; }
  PreferenceStore& store() { return engine.store(); }

  // Contacts as the physics world delivers them to the bus.
  void touch(const std::string& path) {
    // Just the other object and its collider are filled in; the rest of the contact keeps its
    // defaults. The handler runs at once, without a physics step, so the bus need not be anywhere
    // near the object.
    Contact contact;
    contact.other_object = &object(path);
    contact.other_collider = object(path).get_component<Collider>();
    car().on_contact_begin(contact);
  }
  // The collider is dereferenced, so the path must name an object that has one, such as a drop or
  // the ring.
  void enter(const std::string& path) { car().on_trigger_enter(*object(path).get_component<Collider>()); }

  // Route object paths of entry i (level root of the entry's level).
  static int level_of_entry(int entry) {
    // Searching from the last level down, the first start at or below the entry belongs to its own
    // level. Searching upwards would stop at an earlier level, whose start is lower still.
    for (int level = kLevels; level >= 1; --level)
      if (entry >= level_table::transport_level(level)->route_start) return level;
    return 1;
  }
  static bool is_final_entry(int entry) {
    const int level = level_of_entry(entry);
    // The goal is the number of entries in the level's route: a route starting at 3 with a goal of
    // 2 has entries 3 and 4, and 4 is the final one.
    return entry == level_table::transport_level(level)->route_start +
                        level_table::transport_level(level)->goal - 1;
  }
  static std::string level_path(int level) { return "Levels/Level" + std::to_string(level); }
  static std::string pick_path(int entry) { return level_path(level_of_entry(entry)) + "/Pick" + std::to_string(entry); }
  static std::string pick_arrow_path(int entry) {
    return level_path(level_of_entry(entry)) + "/PickArrow" + std::to_string(entry);
  }
  static std::string drop_path(int entry) { return level_path(level_of_entry(entry)) + "/Drop" + std::to_string(entry); }
  static std::string drop_arrow_path(int entry) {
    return level_path(level_of_entry(entry)) + "/DropArrow" + std::to_string(entry);
  }

  // Declared ahead of the engine, so the mute and the capture exist before it is constructed and
  // are destroyed after it.
  LogMute mute;
  LogCapture log;
  Engine engine;
  // Counts every sound started since construction, not just warning beeps; pick-up and delivery
  // sounds are included.
  int plays = 0;

 private:
  SceneObject& add(Engine& e, const std::string& name, SceneObject* parent = nullptr) {
    return e.create_object(name, parent);
  }
  Ref<UiText> text_object(Engine& e, const std::string& name, SceneObject* parent = nullptr) {
    return &add(e, name, parent).add_component<UiText>();
  }

  // The fields are wired after their components are added, but all of it happens before start()
  // runs the first frame.
  void build(Engine& e) {
    SceneObject& hud = add(e, "Hud");
    SceneObject& pages = add(e, "Pages");
    SceneObject& manager_object = add(e, "LevelController");
    SceneObject& camera = add(e, "MainCamera");

    // Buses: bus 0 is the full one; the others are tagged stand-ins with four children.
    SceneObject& buses = add(e, "Buses");
    std::vector<ObjectRef> bikes;
    for (int i = 0; i < options_.buses; ++i) {
      SceneObject& bus = add(e, "Bus" + std::to_string(i), &buses);
      bus.tag = "Player";
      // The order matters: the arrow and the box are fetched further down as children 1 and 2, and
      // the cart has to stay child 3.
      for (const char* child : {"Body", "Arrow", "Box", "Cart"}) add(e, child, &bus);
      bikes.push_back(bus);
    }
    SceneObject& bus = *bikes[0];
    // Kinematic, so gravity and collisions do not move the bus while a test runs frames.
    bus.add_component<RigidBody>().isKinematic = true;
    bus.add_component<BoxCollider>().size = Vec3(2.5f, 3, 10);

    // Transport levels and their route.
    SceneObject& levels = add(e, "Levels");
    std::vector<ObjectRef> level_roots;
    for (int level = 1; level <= kLevels; ++level) {
      SceneObject& root = add(e, "Level" + std::to_string(level), &levels);
      root.transform().set_position(Vec3(100.0f * level, 0, 50));
      // The quarter turn maps local +z to world +x and local +x to world -z. Pick 0, at local (30,
      // 0, 40) under level 1 at (100, 0, 50), therefore stands at world (140, 0, 20), and its drop
      // at (60, 0, 20).
      root.transform().set_euler_angles(Vec3(0, 90, 0));
      level_roots.push_back(root);
    }
    CarCollision& car = bus.add_component<CarCollision>();
    for (int i = 0; i < kRouteEntries; ++i) {
      // Levels count from 1 and the list from 0.
      SceneObject& root = *level_roots[static_cast<size_t>(level_of_entry(i) - 1)];
      const bool first = i == level_table::transport_level(level_of_entry(i))->route_start;
      SceneObject& pick = add(e, "Pick" + std::to_string(i), &root);
      pick.tag = first ? "BoxPick" : "BoxPickFinal";
      // At load just the first pick of each level has its collider enabled and its arrow shown;
      // later entries stay off until the rules bring them in.
      pick.add_component<BoxCollider>().set_enabled(first);
      SceneObject& pick_arrow = add(e, "PickArrow" + std::to_string(i), &root);
      pick_arrow.tag = "PickUpArrow";
      // Apart from each other and from the bus's start pose, so no physics contact happens by itself.
      pick.transform().set_local_position(Vec3(30.0f * i + 30, 0, 40));
      pick_arrow.transform().set_local_position(Vec3(30.0f * i + 30, 5, 40));
      pick_arrow.set_active(first);
      SceneObject& drop = add(e, "Drop" + std::to_string(i), &root);
      // The final tag goes by the level's goal, so in a level with a single entry the pick is
      // tagged as first and its drop as final.
      drop.tag = is_final_entry(i) ? "BoxDropFinal" : "BoxDrop";
      drop.transform().set_local_position(Vec3(30.0f * i + 30, 0, -40));
      drop.add_component<CapsuleCollider>().isTrigger = true;
      // The cargo is switched off in its own right as well as through its parent, so activating
      // the drop does not reveal it.
      add(e, "Cargo", &drop).set_active(false);
      drop.set_active(false);
      SceneObject& drop_arrow = add(e, "DropArrow" + std::to_string(i), &root);
      drop_arrow.tag = "DropArrow";
      drop_arrow.transform().set_local_position(Vec3(30.0f * i + 30, 5, -40));
      drop_arrow.set_active(false);
      // The four lists grow together, so one index means the same route entry in each of them.
      car.pickUpBoxes.push_back(pick);
      car.pickUpArrows.push_back(pick_arrow);
      car.dropBoxes.push_back(drop);
      car.dropArrows.push_back(drop_arrow);
    }
    car.bikeBox = bus.child(2);
    car.bikeArrow = bus.child(1);
    car.mainCamera = camera;
    car.scoreText = add(e, "RingPopup", &hud);
    car.WaterSplash = add(e, "Splash");
    // The level controller's gamePlayPanel is set to this same object, so both components act on
    // one page.
    car.GamePanel = add(e, "GamePanel", &pages);
    car.CompeletPanel = add(e, "CompletePanel", &pages);
    car.CheckPointLeftText = text_object(e, "Deliveries", &hud);
    car.earnedScoreText = text_object(e, "EarnedScore", &pages);
    car.currentScoresText = text_object(e, "Score", &hud);
    car.totalScoreText = text_object(e, "CompleteTotal", &pages);
    car.ringCollectAudio = &add(e, "CollectSound").add_component<AudioSource>();

    // Ring levels and rings.
    SceneObject& ring_levels = add(e, "RingLevels");
    std::vector<ObjectRef> ring_roots;
    for (int r = 1; r <= kRingLevels; ++r) {
      SceneObject& root = add(e, "Ring" + std::to_string(r), &ring_levels);
      LevelData& data = root.add_component<LevelData>();
      data.targetRings = options_.ring_target;
      data.RemainingRings = text_object(e, "Remaining", &root);
      ring_roots.push_back(root);
    }
    SceneObject& ring = add(e, "ARing");
    ring.tag = "Rings";
    // Far from every bus and level, so physics does not trigger the ring by itself; tests enter it
    // by name, and can do so repeatedly.
    ring.transform().set_position(Vec3(5000, 0, 0));
    ring.add_component<SphereCollider>().isTrigger = true;
    SceneObject& water = add(e, "Water");
    water.tag = "Water";
    water.transform().set_position(Vec3(6000, 0, 0));
    water.add_component<BoxCollider>().isTrigger = true;

    // The level controller.
    GameManager& m = manager_object.add_component<GameManager>();
    m.Levels = level_roots;
    m.Bikes = bikes;
    m.RingLevels = ring_roots;
    m.pausePanel = add(e, "PausePanel", &pages);
    m.gamePlayPanel = car.GamePanel;
    m.failPanel = add(e, "FailPanel", &pages);
    m.instructionPanel = add(e, "TransportInstructions", &pages);
    m.islandInstPanel = add(e, "RingInstructions", &pages);
    m.islandInstPanel22 = add(e, "IslandInstructions", &pages);
    for (ObjectRef* panel : {&m.instructionPanel, &m.islandInstPanel, &m.islandInstPanel22}) (*panel)->set_active(false);
    m.mainCamera = camera;
    m.slider = add(e, "TimeBarGroup", &hud);
    m.timer = add(e, "TimerGroup", &hud);
    m.score = add(e, "ScoreGroup", &hud);
    m.checkPoint = add(e, "CheckPointGroup", &hud);
    SceneObject& ring_start = add(e, "RingStart");
    ring_start.transform().set_position(Vec3(-200, 1, -300));
    // This start differs from the island's in both position and heading, which lets a test tell
    // the two apart.
    ring_start.transform().set_euler_angles(Vec3(0, 180, 0));
    m.standardPosition = ring_start;
    SceneObject& island_start = add(e, "IslandStart");
    island_start.transform().set_position(Vec3(900, 2, 900));
    m.islandPosition = island_start;
    m.standardBoundry = add(e, "RingBoundary");
    m.standardRings = add(e, "RingRings");
    m.standardRamps = add(e, "RingRamps");
    m.islandRings = add(e, "IslandRings");
    m.islandRamps = add(e, "IslandRamps");
    m.ShowRingsCount = add(e, "RingCount", &hud);

    // The countdown.
    SceneObject& timer_object = add(e, "Timer");
    Timer& t = timer_object.add_component<Timer>();
    t.slider = &add(e, "TimeBar", &hud).add_component<UiBar>();
    t.Timetxt = text_object(e, "TimeText", &hud);
    t.timeEndAudio = &add(e, "WarningSound").add_component<AudioSource>();
    t.GamePad = add(e, "GamePad", &hud);
    t.fuelendPanel = add(e, "FuelEndPanel", &pages);
    // Tests take this page becoming active as the sign that time is up, so it has to start
    // switched off.
    t.fuelendPanel->set_active(false);
    t.GameOverPanal = add(e, "GameOverPanel", &pages);
    t.loading = add(e, "Loading", &pages);
    t.highestScoreText = text_object(e, "HighestText", &pages);
    t.totalScoreText = text_object(e, "GameOverTotal", &pages);
  }

  // Kept as a member because build() runs when the scene loads, after the constructor has
  // returned, and again on each reload.
  PlayOptions options_;
};

}  // namespace rr::testing
