/*
 * Hands the marker's colour and size to the field visitor.
 */
#include "vehicle/gizmo_object.h"

namespace rr {

void GizmoObject::fields(FieldVisitor& v) {
  v("GColor", GColor);
  v("GSize", GSize);
}

}  // namespace rr
