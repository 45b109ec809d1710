#pragma once
// BikeSwitch: hands control and the chase camera to one of several vehicles. Nothing calls
// CurrentBikeActive by itself; on-screen buttons bind to it with the vehicle's index.
//
// The chosen vehicle gets `activeControl` and becomes the camera's `target`, with its fixed
// viewpoints and rider figure, and the camera goes back to the chase view; every other vehicle
// loses `activeControl`. An index outside `Bikes` leaves every vehicle without control and the
// camera as it was. `MyCamera` must carry the chase camera and every entry of `Bikes` a controller.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"

namespace rr {

class BikeSwitch : public Component {
 public:
  std::vector<ObjectRef> Bikes;
  ObjectRef MyCamera;

  void fields(FieldVisitor& v) override;
  static void operations(OperationTable<BikeSwitch>& ops);

  void CurrentBikeActive(int current);
};

}  // namespace rr
