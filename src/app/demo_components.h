#pragma once
// Small components of the demo scene (assets/scenes/demo.json) that shows the loop working
// before the game's own scenes exist; the scene-loader tests load the same file.

#include "platform/core/component.h"

namespace rr {

// Turns its object at a steady rate about an axis (degrees per second, scaled time).
class Spinner : public Component {
 public:
  Vec3 axis{0, 1, 0};
  float degrees_per_second = 45.0f;
  void on_frame() override;
  void fields(FieldVisitor& v) override {
    v("axis", axis);
    v("degrees_per_second", degrees_per_second);
  }
};

// Counts laps of its spinner and reports them once a second by a repeating call.
class LapCounter : public Component {
 public:
  Ref<Spinner> spinner;
  ObjectRef marker;
  std::vector<float> checkpoints;
  int reports = 0;
  static void operations(OperationTable<LapCounter>& ops) { ops.add("Report", &LapCounter::Report); }
  void on_start() override { call_repeating("Report", 1.0f, 1.0f); }
  void Report();
  void fields(FieldVisitor& v) override {
    v("spinner", spinner);
    v("marker", marker);
    v("checkpoints", checkpoints);
  }
};

void register_demo_components();

}  // namespace rr
