/*
 * Makes one vehicle of a list the driven one and points the camera at it, in a single pass started
 * through the operation table.
 */
#include "vehicle/bike_switch.h"

#include "platform/core/object.h"
#include "platform/core/operations.h"
#include "vehicle/bike_camera.h"
#include "vehicle/bike_control.h"

namespace rr {

void BikeSwitch::fields(FieldVisitor& v) {
  v("Bikes", Bikes);
  v("MyCamera", MyCamera);
}

void BikeSwitch::operations(OperationTable<BikeSwitch>& ops) { ops.add("CurrentBikeActive", &BikeSwitch::CurrentBikeActive); }

void BikeSwitch::CurrentBikeActive(int current) {
  // Looked up before the loop, so a missing camera throws with no vehicle changed; a BikeControl
  // missing at index 2 throws after vehicles 0 and 1 were switched.
  BikeCamera* camera = MyCamera->get_component<BikeCamera>();
  if (!camera) throw SceneError(MyCamera->path() + " carries no BikeCamera");
  for (size_t i = 0; i < Bikes.size(); ++i) {
    SceneObject& vehicle = *Bikes[i];
    BikeControl* bike = vehicle.get_component<BikeControl>();
    if (!bike) throw SceneError(vehicle.path() + " carries no BikeControl");
    if (static_cast<int>(i) == current) {
      camera->target = &vehicle;
      camera->Switch = 0;
      camera->cameraSwitchView = bike->bikeSetting.cameraSwitchView;
      camera->BikerMan = bike->bikeSetting.bikerMan;
      bike->activeControl = true;
    } else {
      bike->activeControl = false;
    }
  }
}

}  // namespace rr
