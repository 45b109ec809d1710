// The particle-effects timeline: entries fire once at their times, in scaled time, loop, and
// free their copies.

#include <gtest/gtest.h>

#include <vector>

#include "extras/particle_timeline.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {
namespace {

constexpr float kFrame = 0.02f;

struct Show {
  Engine engine;
  SceneObject* model = nullptr;
  ParticleTimeline* timeline = nullptr;

  explicit Show(bool loop = false) {
    model = &engine.create_object("Puff");
    engine.set_model(*model);
    SceneObject& chimney = engine.create_object("Chimney");
    chimney.transform().set_position({10, 0, 0});
    chimney.transform().set_rotation(math::euler(0, 90, 0));
    timeline = &chimney.add_component<ParticleTimeline>();
    timeline->entries = {{0.1f, model->ref(), {0, 2, 0}, {0, 0, 0}, 0.5f},
                         {0.3f, model->ref(), {0, 0, 1}, {0, 0, 0}, 0.0f}};
    timeline->duration = 0.4f;
    timeline->loop = loop;
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) engine.run_frame(kFrame);
  }
  int copies() const { return static_cast<int>(engine.find_all_with_tag("").size()) - 1; }
};

TEST(ParticleTimeline, FiresEachEntryOnceAtItsTimeAtItsOffset) {
  Show show;
  std::vector<uint64_t> counts;
  for (int frame = 1; frame <= 30; ++frame) {
    show.frames(1);
    counts.push_back(show.timeline->spawn_count());
  }
  EXPECT_EQ(counts[3], 0u) << "0.08 s: nothing yet";
  EXPECT_EQ(counts[4], 1u) << "0.10 s: the first entry";
  EXPECT_EQ(counts[13], 1u);
  EXPECT_EQ(counts[14], 2u) << "0.30 s: the second";
  EXPECT_EQ(counts[29], 2u) << "a timeline that does not loop fires nothing more";
  EXPECT_FALSE(show.timeline->playing);
  // The copy of the second entry sits 1 m ahead of the chimney, which faces +x.
  int ahead = 0;
  for (SceneObject* object : show.engine.find_all_with_tag("")) {
    if (object->name == "Puff" && glm::length(object->transform().position() - Vec3(11, 0, 0)) < 1e-4f) ++ahead;
  }
  EXPECT_EQ(ahead, 1);
}

TEST(ParticleTimeline, HoldsUnderPauseAndLongFramesMissNothing) {
  Show show(/*loop=*/true);
  show.frames(4);
  show.engine.clock().pause_for_page();
  show.frames(50);
  EXPECT_EQ(show.timeline->spawn_count(), 0u) << "paused before the first entry";
  show.engine.clock().resume();
  show.engine.run_frame(0.3f);  // one long frame passes both entry times
  EXPECT_EQ(show.timeline->spawn_count(), 2u);
  show.engine.clock().set_time_scale_for_tests(0.5f);  // slow motion: 0.1 s of timeline per 0.2 s
  show.frames(10);  // 0.1 s of timeline: 0.48, the next lap's 0.08
  EXPECT_EQ(show.timeline->spawn_count(), 2u);
  show.frames(2);  // 0.50: the next lap's 0.10
  EXPECT_EQ(show.timeline->spawn_count(), 3u) << "the next lap's first entry, at half speed";
}

TEST(ParticleTimeline, LoopsAndFreesItsEffects) {
  Show show(/*loop=*/true);
  show.frames(20);  // 0.4 s: one lap
  EXPECT_EQ(show.timeline->spawn_count(), 2u);
  show.frames(20);
  EXPECT_EQ(show.timeline->spawn_count(), 4u) << "each lap fires each entry once";
  // Entry 0 copies live 0.5 s, entry 1 copies as long as the timeline.
  show.frames(200);
  EXPECT_EQ(show.timeline->spawn_count(), 24u);
  const size_t lasting = 12, young = 1;  // the first entry's copy of the lap just begun may live
  EXPECT_LE(show.timeline->live_effects(), lasting + young + 1);
  EXPECT_GE(show.timeline->live_effects(), lasting);
  EXPECT_EQ(show.copies(), static_cast<int>(show.timeline->live_effects()));

  show.engine.destroy(show.timeline->object());
  show.frames(1);
  EXPECT_EQ(show.copies(), -1) << "every copy went with the timeline (and the chimney)";
}

TEST(ParticleTimeline, StopRestartAndAMissingEffect) {
  LogMute mute;
  LogCapture capture;
  Show show;
  show.timeline->entries.push_back({0.05f, ObjectRef(), {0, 0, 0}, {0, 0, 0}, 1.0f});
  show.frames(3);
  EXPECT_TRUE(capture.contains(LogLevel::error, "ParticleTimeline Chimney: entry 2 has no effect object"));
  show.timeline->Stop();
  show.frames(30);
  EXPECT_EQ(show.timeline->spawn_count(), 0u);
  show.timeline->Restart();
  show.frames(30);
  EXPECT_EQ(show.timeline->spawn_count(), 2u);
  EXPECT_EQ(capture.count("has no effect object"), 2) << "once per lap, not every frame";
}

}  // namespace
}  // namespace rr
