#pragma once
// InputAxisButton: an on-screen button that holds a named axis of the input state, as a key
// would: its press binding calls `Hold` with true (the axis reads 1), its release with false.
// The game reads the axis and cannot tell the key from the finger. Hiding the button (the HUD's
// pad going away at time-up) lets go of the axis, so nothing stays held.
#include <string>

#include "platform/core/component.h"

namespace rr {

class InputAxisButton : public Component {
 public:
  std::string axis;  // e.g. "Horn"

  void Hold(bool held);

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<InputAxisButton>& ops);
  void on_disable() override;

 private:
  bool held_ = false;
};

}  // namespace rr
