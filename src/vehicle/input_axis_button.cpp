/*
 * Writes 1 or 0 to the named axis and remembers the last write, so a disable zeroes only an axis
 * this button holds.
 */
#include "vehicle/input_axis_button.h"

#include "platform/core/engine.h"

namespace rr {

void InputAxisButton::fields(FieldVisitor& v) { v("axis", axis); }

void InputAxisButton::operations(OperationTable<InputAxisButton>& ops) { ops.add("Hold", &InputAxisButton::Hold); }

void InputAxisButton::Hold(bool held) {
  held_ = held;
  engine().input().set_axis(axis, held ? 1.0f : 0.0f);
}

void InputAxisButton::on_disable() {
  if (held_) Hold(false);
}

}  // namespace rr
