/*
 * Drives the demo's turning object and its periodic log line.
 */
#include "app/demo_components.h"

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace rr {

// Scaling by frame time keeps the speed independent of frame rate: 45 degrees per second over a
// 0.02 s frame turns 0.9 degrees.
void Spinner::on_frame() { transform().rotate(axis * (degrees_per_second * engine().clock().delta_time())); }

void LapCounter::Report() {
  // Calls come one second apart, so the count doubles as the seconds printed.
  ++reports;
  float heading = spinner->transform().local_euler_angles().y;  // a missing spinner is a scene error
  log::info("demo: {} s, spinner heading {:.0f}, marker {}", reports, heading, marker ? marker->name : "none");
}

void register_demo_components() {
  registry().add<Spinner>("Spinner");
  registry().add<LapCounter>("LapCounter");
}

}  // namespace rr
