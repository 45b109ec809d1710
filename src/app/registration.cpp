#include "app/registration.h"

#include "app/demo_components.h"
#include "platform/scene/scene_file.h"

namespace rr {

void register_all_components() {
  register_scene_settings();
  register_demo_components();
}

}  // namespace rr
