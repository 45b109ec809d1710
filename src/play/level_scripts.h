#pragma once
// Small level scripts, each independent and without saved state:
//
//   Instruction        the ring target line of the ring mode instruction panel
//   Player             a keyboard mover for testing without a bus: "Horizontal" turns, "Vertical" moves
//   GUIManager         a keyboard vehicle switcher: the arrow keys step through `bikes`, wrapping
//   ObjectRotate       a turntable for a shown model: a drag turns it, otherwise it idles round
//   DontDestroyOnLoad  keeps its object across scene loads
#include <vector>

#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {


class Instruction : public Component {
 public:
  Ref<UiText> RingsCountinLevels;
  void on_frame() override;
  void fields(FieldVisitor& v) override { v("RingsCountinLevels", RingsCountinLevels); }

 private:
  int shown_ = -1;
};

class Player : public Component {
 public:
  float movementSpeed = 10.0f;  // units per second at full axis
  float turningSpeed = 60.0f;   // degrees per second at full axis
  void on_frame() override;
  void fields(FieldVisitor& v) override;
};

class GUIManager : public Component {
 public:
  std::vector<ObjectRef> bikes;
  int curBikeNo = 0;
  void on_start() override;
  void on_frame() override;
  void fields(FieldVisitor& v) override;

 private:
  void show_current();
};

class ObjectRotate : public Component {
 public:
  float speed = 0.0f;  // idle spin, degrees per second
  float x = 0.0f;      // dragged yaw, degrees
  float xMinLimit = -360.0f;
  float xMaxLimit = 360.0f;

  // The drag clamp: below -45 the angle gains 45, then it is limited to the range.
  static float clamp_angle(float angle, float minimum, float maximum);

  void on_frame() override;
  void fields(FieldVisitor& v) override;
};

class DontDestroyOnLoad : public Component {
 public:
  void on_create() override;
};

}  // namespace rr
