#pragma once
// Registers the traffic components with the component registry. Execution priorities fix the
// start-up order documented in traffic_system.h: the spawner's marking-set choice (on_create)
// comes before any lane initialises, the built-in models before the spawner's on_start.

namespace rr {
void register_traffic_components();
}
