#pragma once
// Autopilot: drives the active bus through the same input a player uses (the axes "Vertical" and
// "Horizontal", or in touch control the on-screen pedals and steering), so the bus cannot tell it
// from a player. It follows the street paths the level
// generator writes for every leg of every route (start to pick-up to drop), picks the leg from the
// cargo state, steers by pure pursuit, slows for turns and stops; in ring mode it drives the ring
// course, on the island it heads for the nearest ring. It closes an instruction panel through its
// button, as a player would. Off in the scene; the command line switches it on.
//
// Near the end of a transport leg it drives at the goal itself (the pick-up box to bump, the drop
// point to enter) and, when it has gone past it, backs into it. Traffic ahead in its lane (a body
// hit by its look-ahead rays) makes it slow down and wait; after a few seconds of waiting it
// overtakes on the left, or moves right when the car faces it.
//
// Standoffs: a traffic car stops for whatever its probe sees ahead, so a bus waiting for a car
// that in turn waits for the bus would stand for ever. When both have stood for a moment and the
// car's probe reaches the bus, the autopilot backs off a few metres (if the way behind is free)
// and holds still, so the car can go; a second standoff soon after steers round the car instead.
// A car that has stood ahead longer than any red light (stuck in a turn, against a kerb) is passed
// the same way: back off a little, then steer round it on the side away from it. Shoved sideways
// by a car (one that does not see the bus), it drives straight out of the car's way.
//
// Paths: `paths` has children "Level<N>" with "Leg<k>" (leg 2m runs to pick-up m of the level,
// 2m + 1 to its drop), and "RingCourse"; each path's children are its points in driving order.
// Units: metres, metres per second, degrees.
#include <vector>

#include "platform/core/component.h"
#include "platform/present/ui/widgets.h"

namespace rr {

class RigidBody;

class Autopilot : public Component {
 public:
  ObjectRef paths;
  std::vector<Ref<UiButton>> instructionButtons;  // pressed when shown
  float cruiseSpeed = 12.0f;   // m/s on a straight
  float cornerSpeed = 4.0f;    // m/s: the slowest planned turn, and turning round
  float arrivalSpeed = 3.0f;   // m/s at a stop
  float braking = 1.6f;        // m/s² the speed plan assumes
  float lookAhead = 6.0f;      // m, plus `lookAheadTime` of travel
  float lookAheadTime = 0.45f; // s
  float wheelBase = 6.2f;      // m
  float maxSteerAngle = 30.0f; // degrees at full axis
  float approachDistance = 28.0f;  // m from the goal where the final approach starts
  float followGap = 4.0f;          // m kept to the traffic ahead (beyond the bus's half length)
  float cornerGrip = 1.5f;         // m/s² of sideways acceleration the speed plan allows in turns

  // What it asked for on the last frame (tests, the benchmark's report).
  float throttle = 0.0f, steering = 0.0f, targetSpeed = 0.0f;
  int standoffs = 0;  // standoffs met since the scene started

  void on_frame() override;
  void on_disable() override;
  void fields(FieldVisitor& v) override;

 private:
  struct Drive {
    Vec3 position, forward, right;
    float speed = 0;
  };
  SceneObject* current_goal() const;
  float remaining_path(const Vec3& position) const;
  float straight_ahead(const Vec3& position) const;
  float traffic_ahead(const SceneObject& bus, const Drive& d, bool& oncoming, const RigidBody** blocker) const;
  bool probe_reaches_bus(const RigidBody& car, const Drive& d) const;
  bool way_back_clear(const SceneObject& bus, const Drive& d) const;
  bool left_lane_clear(const SceneObject& bus, const Drive& d) const;
  bool choose_path(SceneObject& bus);
  void press_instruction_buttons();
  float planned_speed(size_t segment, const Vec3& position) const;
  // Writes what it asks for through the door the bus listens at: the axes "Vertical" and
  // "Horizontal", or the on-screen controls when the bus is in touch control.
  void send(float vertical, float horizontal);
  Vec3 pursuit_point(const Vec3& position, float distance);
  // The stages of a frame, in the order they run.
  Vec3 aim_along_path(const Drive& d, float dt);
  bool approach_goal(const Drive& d, float dt, Vec3& target);
  void keep_clear_of_traffic(const SceneObject& bus, const Drive& d, float dt);
  void watch_for_shoves(const RigidBody* body, const Drive& d, float dt);
  void set_controls(const Drive& d, float dt, float steer_degrees, float side, bool turning_round,
                    bool backing_to_goal);

  ObjectRef bus_;  // the active bus, found once
  std::vector<Vec3> points_;
  int path_key_ = -1;
  size_t segment_ = 0;
  static constexpr float kStuckCheckSeconds = 5.0f;
  static constexpr float kStuckDistance = 5.0f;  // m moved in a check while pulling: less is stuck
  static constexpr float kReverseSeconds = 2.0f;
  Vec3 check_position_{0.0f};
  float check_seconds_ = 0.0f, reverse_seconds_ = 0.0f;
  float blocked_seconds_ = 0.0f, overtake_seconds_ = 0.0f;
  bool dodge_right_ = false;
  float escape_throttle_ = -1.0f;                  // the stuck manoeuvre's direction
  float backing_seconds_ = 0.0f, circle_seconds_ = 0.0f;
  static constexpr float kBackingSeconds = 8.0f;   // backing to a goal this long: come round instead
  static constexpr float kCircleSeconds = 15.0f;
  float turn_seconds_ = 0.0f;                      // where in a turn-round move it is
  static constexpr float kTurnMoveSeconds = 3.5f;  // each backing or pulling move of a turn-round  // the overtake goes right, away from an oncoming car
  static constexpr float kBlockedSeconds = 25.0f;  // waiting behind traffic this long: overtake
  static constexpr float kDodgeSeconds = 3.0f;     // facing a waiting car this long: move right
  static constexpr float kOvertakeSeconds = 6.0f;  // s spent beside the lane
  static constexpr float kOvertakeOffset = 4.0f;   // m left of the path
  // Standoffs with a car that waits for the bus.
  float standoff_seconds_ = 0.0f;    // both stood, the car's probe on the bus
  float backoff_seconds_ = 0.0f;     // backing away from it
  float hold_seconds_ = 0.0f;        // then holding still for it
  float since_standoff_ = 1e9f;      // since the last standoff was met
  float standoff_side_ = 0.0f;       // the car's side of the bus: +1 right, -1 left
  ObjectRef standoff_car_;
  bool steering_round_ = false;      // the offset drive goes round a standing car, not past a slow one
  bool round_after_backoff_ = false; // after backing off: steer round (a stuck car), not wait for it
  // Shoved sideways by a car: drive straight out of its way for a moment.
  float pushed_seconds_ = 0.0f, clear_out_seconds_ = 0.0f;
  static constexpr float kPushedSpeed = 1.0f;     // m/s sideways: more is being pushed
  static constexpr float kPushedSeconds = 1.0f;
  static constexpr float kClearOutSeconds = 3.0f;
  static constexpr float kStandoffSeconds = 1.5f;   // both standing this long: a standoff
  static constexpr float kBackoffSeconds = 2.0f;    // backing, about 4 m
  static constexpr float kHoldSeconds = 4.0f;       // then waiting for the car at most this long
  static constexpr float kRepeatSeconds = 30.0f;    // another standoff within this: steer round
};

}  // namespace rr
