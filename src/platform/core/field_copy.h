#pragma once
// Copies a component's described fields onto another component of the same type. References are
// passed through remap, so a copy of an object tree can point at its own parts.

#include <functional>

#include "platform/core/handle.h"

namespace rr {

class Component;

using SlotRemap = std::function<SlotId(SlotId)>;

void copy_fields(Component& source, Component& destination, const SlotRemap& remap);

}  // namespace rr
