// The baseline loop, in its own file so that the compiler cannot see the component type and must
// make every call a real virtual call, as the engine does.
#include <vector>

#include "platform/core/component.h"

namespace rr::bench {
void call_frame_hooks(const std::vector<Component*>& components) {
  for (Component* c : components) c->on_frame();
}
}  // namespace rr::bench
