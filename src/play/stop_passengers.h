#pragma once
// Passengers at a bus stop: a few figures that wait at the shelter with a small idle motion and
// walk to the bus's front door and into it when the bus picks up here, or come out of the door
// one after another and walk to the shelter when the bus drops here, then stand there.
//
// Shown only. The figures are the children of this component's object (their drawn parts below
// them); they have no colliders, draw no random numbers and nothing in the rule book reads them.
// They follow the cargo state by watching the object that shows it (`cue`): the pick-up box,
// which the rule book switches off at the pick-up, or the drop point's delivered load, which it
// switches on at the drop. Walking runs on the scaled frame time, so a pause freezes them and
// the distance walked does not depend on the frame rate. Units: metres, seconds, degrees.
#include <vector>

#include "platform/core/component.h"

namespace rr {

class StopPassengers : public Component {
 public:
  // true: they wait here and board when `cue` goes off; false: they alight when `cue` comes on.
  bool boarding = true;
  ObjectRef cue;
  float walkSpeed = 1.4f;        // m/s
  float between = 0.6f;          // s from one passenger setting off to the next
  // Where the bus's front door is, from the bus's root: to its right (the kerb side), forward.
  float doorRight = 1.6f;
  float doorForward = 2.2f;

  enum class State { waiting, boarding, aboard, alighting, standing };
  // What each figure is doing now, in the order of the children.
  State state_of(size_t figure) const { return figures_[figure].state; }
  size_t figure_count() const { return figures_.size(); }

  void on_create() override;
  void on_frame() override;
  void fields(FieldVisitor& v) override;

 private:
  struct Figure {
    SceneObject* object = nullptr;
    Vec3 home{0.0f};        // where it stands at the shelter, world
    float home_yaw = 0.0f;  // facing the street there, degrees
    float height = 0.0f;    // its feet, world y (the pavement)
    State state = State::waiting;
    float walked = 0.0f;    // metres walked this leg, for the gait
  };
  // Where the door is now: the bus's, while it stands near the stop, else where it last was.
  Vec3 door();
  void start_moving();
  void step_figure(Figure& f, size_t index, float dt, double now);
  void pose_idle(Figure& f, size_t index, double now);
  // Moves `f` toward `target` by at most `distance`; true once it is there.
  bool walk_toward(Figure& f, const Vec3& target, float distance);

  std::vector<Figure> figures_;
  bool cued_ = false;
  double cued_at_ = 0.0;
  ObjectRef bus_;
  Vec3 last_door_{0.0f};
};

}  // namespace rr
