#pragma once
// The order components of one list run their hooks in: lower type priority first, then the order
// the components were created in. The engine keeps its hook lists and start batches in it.

#include "platform/core/component.h"
#include "platform/core/component_type.h"

namespace rr {

inline bool runs_before(const Component* a, const Component* b) {
  if (a->type().priority != b->type().priority) return a->type().priority < b->type().priority;
  return a->creation_order() < b->creation_order();
}

}  // namespace rr
