/*
 * Runs one crossing's lights as a timed cycle between two greens, 13 and 31. Start-up draws a
 * first status and delay, then a repeating call counts ticks; when a phase has run its length, the
 * status moves on and the matching scene objects are switched. `step` holds the kind of phase and
 * the status whose turn it is, so the two must advance together.
 */
#include "traffic/traffic_lights.h"

#include "platform/core/engine.h"

namespace rr {

void TrafficLights::on_start() {
  // Both draws include their upper bound: 4 of the 7 values start in 31, and the first green
  // lasts 10 to 13 s.
  const int state_draw = engine().random().range(1, 8);
  const int first_delay = engine().random().range(0, 4);
  Begin(state_draw, first_delay);
}

void TrafficLights::Begin(int state_draw, int first_delay) {
  countTime = 0.0f;
  step = 0;
  tState.status = FirstStatusFor(state_draw);
  EnabledObjects(tState.status);
  cancel_call("Semaforo");
  call_repeating("Semaforo", float(first_delay), kTickPeriod);
}

// A full round passes through the steps twice: 13, 12, 41, 31, 21, 14, then 13 again.
void TrafficLights::Semaforo() {
  countTime += 1.0f;
  int& status = tState.status;
  bool phase_ended = false;
  switch (step) {
    case 0:
      // Strictly greater, unlike the other phases: a green entered from clearance lasts
      // kGreenTicks + 1 ticks.
      if (countTime > float(kGreenTicks)) {
        if (status == 13)
          status = 12;
        else if (status == 31)
          status = 21;
        step = 1;
        phase_ended = true;
      }
      break;
    case 1:
      if (countTime >= float(kYellowTicks)) {
        if (status == 12)
          status = 41;
        else if (status == 21)
          status = 14;
        step = 2;
        phase_ended = true;
      }
      break;
    case 2:
      if (countTime >= float(kClearanceTicks)) {
        if (status == 14)
          status = 13;
        else if (status == 41)
          status = 31;
        step = 0;
        phase_ended = true;
      }
      break;
    default:
      break;
  }
  if (phase_ended) {
    countTime = 0.0f;
    EnabledObjects(status);
  }
}

void TrafficLights::EnabledObjects(int habilita) {
  // Every reference is checked first, so a crossing with a missing object changes nothing.
  SceneObject& t12 = tState.t12.checked();
  SceneObject& t21 = tState.t21.checked();
  SceneObject& t13 = tState.t13.checked();
  SceneObject& t31 = tState.t31.checked();
  SceneObject& t11 = tState.t11.checked();
  SceneObject& stop13 = tState.stop13.checked();
  SceneObject& stop31 = tState.stop31.checked();
  t12.set_active(habilita == 12);
  t21.set_active(habilita == 21);
  t13.set_active(habilita == 13);
  t31.set_active(habilita == 31);
  t11.set_active(habilita == 11 || habilita == 14 || habilita == 41);
  // Each stop object is off in a single status, so both stay on through yellow and clearance.
  stop13.set_active(habilita != 31);
  stop31.set_active(habilita != 13);
}

}  // namespace rr
