#pragma once
// TrafficLights: one per crossing. Cycles the crossing through six states that give green
// alternately to approach A and approach B, with a 3 s yellow and a 3 s all-red clearance between
// them; each state switches on exactly its display object and the stop barriers of the approaches
// that wait. Cars learn nothing from the controller: a car stops only because its probe ray meets
// an active barrier.
//
// State codes: tens digit approach A, units digit approach B; 1 red, 2 yellow, 3 green, 4 red and
// next to turn green. Sequence 31 (11 s) → 21 (3 s) → 14 (3 s) → 13 (11 s) → 12 (3 s) → 41 (3 s).
// `Semaforo` ticks every 1 s of game time after a first delay of 0 to 3 whole seconds, so the first
// green lasts 10 to 13 s and crossings run out of step with each other.

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/handle.h"

namespace rr {

struct TrafficLightState {
  int status = 31;
  ObjectRef t31, t21, t13, t12, t11;  // light heads: display objects of the states
  ObjectRef stop13;                   // barrier of approach A: stands in every state but 31
  ObjectRef stop31;                   // barrier of approach B: stands in every state but 13

  void fields(FieldVisitor& v) {
    v("status", status);
    v("t31", t31);
    v("t21", t21);
    v("t13", t13);
    v("t12", t12);
    v("t11", t11);
    v("stop13", stop13);
    v("stop31", stop31);
  }
};

class TrafficLights : public Component {
 public:
  static constexpr float kTickPeriod = 1.0f;  // s
  static constexpr int kGreenTicks = 10;      // the phase ends on the tick that passes this
  static constexpr int kYellowTicks = 3;
  static constexpr int kClearanceTicks = 3;

  TrafficLightState tState;
  float countTime = 0.0f;
  int step = 0;  // 0 green, 1 yellow, 2 clearance

  void fields(FieldVisitor& v) override { v("tState", tState); }
  static void operations(OperationTable<TrafficLights>& ops) {
    ops.add("Semaforo", &TrafficLights::Semaforo);
    ops.add("EnabledObjects", &TrafficLights::EnabledObjects);
  }

  // Draws the first state (a whole number from 1 to 7: above 3 gives 31, else 13) and the first
  // delay (a whole number of seconds from 0 to 3, both bounds included), then Begin.
  void on_start() override;
  // Starts the cycle in the state the draw gives, ticking first after `first_delay` seconds.
  void Begin(int state_draw, int first_delay);
  static int FirstStatusFor(int state_draw) { return state_draw > 3 ? 31 : 13; }

  void Semaforo();
  void EnabledObjects(int habilita);
};

}  // namespace rr
