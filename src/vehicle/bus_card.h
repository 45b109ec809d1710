#pragma once
// BusCard: what the garage tells a player of a bus model beside its driving figures: its name.
// The level generator writes it onto each bus model from the city description's bus entry.
#include <string>

#include "platform/core/component.h"

namespace rr {

class BusCard : public Component {
 public:
  std::string displayName;
  void fields(FieldVisitor& v) override { v("displayName", displayName); }
};

}  // namespace rr
