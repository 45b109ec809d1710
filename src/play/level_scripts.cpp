/*
 * Small scene behaviours, most of which poll input or another component each frame and write the
 * result straight to their own object, list or text. None calls another; Instruction alone reaches
 * outside, taking its number from the LevelData that started last. Keyboard and idle motion is
 * multiplied by the frame time, so those speeds hold per second at any frame rate.
 */
#include "play/level_scripts.h"

#include <string>

#include "platform/core/engine.h"
#include "platform/present/ui/widgets.h"
#include "play/level_data.h"

namespace rr {

void Instruction::on_frame() {
  LevelData* level = LevelData::Instance.get();
  // A ring level may not have started yet, so the lookup repeats every frame. shown_ starts at -1,
  // so a first target of 10 is written once and after that only a change is.
  if (!level || level->targetRings == shown_) return;
  RingsCountinLevels->text = std::to_string(level->targetRings);
  shown_ = level->targetRings;
}

void Player::fields(FieldVisitor& v) {
  v("movementSpeed", movementSpeed);
  v("turningSpeed", turningSpeed);
}

void Player::on_frame() {
  const InputState& input = engine().input();
  const float dt = engine().clock().delta_time();
  transform().rotate(Vec3(0, input.axis("Horizontal") * turningSpeed * dt, 0));
  transform().translate(Vec3(0, 0, input.axis("Vertical") * movementSpeed * dt));
}

void GUIManager::fields(FieldVisitor& v) {
  v("bikes", bikes);
  v("curBikeNo", curBikeNo);
}

void GUIManager::show_current() {
  for (size_t i = 0; i < bikes.size(); ++i)
    if (SceneObject* bike = bikes[i].get()) bike->set_active(static_cast<int>(i) == curBikeNo);
}

void GUIManager::on_start() { show_current(); }

void GUIManager::on_frame() {
  const InputState& input = engine().input();
  const int count = static_cast<int>(bikes.size());
  // With an empty list the Left branch would set curBikeNo to -1. With three entries, Right goes
  // from 2 to 0 and Left from 0 to 2.
  if (count == 0) return;
  if (input.key_pressed(Key::Right)) {
    curBikeNo = curBikeNo + 1 >= count ? 0 : curBikeNo + 1;
    show_current();
  }
  if (input.key_pressed(Key::Left)) {
    curBikeNo = curBikeNo - 1 < 0 ? count - 1 : curBikeNo - 1;
    show_current();
  }
}

void ObjectRotate::fields(FieldVisitor& v) {
  v("speed", speed);
  v("x", x);
  v("xMinLimit", xMinLimit);
  v("xMaxLimit", xMaxLimit);
}

float ObjectRotate::clamp_angle(float angle, float minimum, float maximum) {
  if (angle < -45.0f) angle += 45.0f;
  return math::clamp(angle, minimum, maximum);
}

void ObjectRotate::on_frame() {
  const InputState& input = engine().input();
  if (input.touch_count() > 0) {
    if (input.touches()[0].phase != TouchPhase::moved) return;  // a resting finger changes nothing
    // One axis unit turns the model by -250 * 0.007 = -1.75 degrees; the minus sign reverses the
    // axis.
    x += input.axis("Mouse X") * -250.0f * 0.007f;
    x = clamp_angle(x, xMinLimit, xMaxLimit);
    transform().set_euler_angles(Vec3(0, x, 0));
    return;
  }
  transform().rotate(Vec3(0, speed * engine().clock().delta_time(), 0));
}

void DontDestroyOnLoad::on_create() { engine().keep_across_scene_loads(object()); }

}  // namespace rr
