#pragma once
// Inside-out flip: a mesh turned to be seen from inside (a sky dome, a tunnel, a room), by
// reversing the winding of every triangle and pointing every normal the other way.
//
// InsideOutFlip, at creation, gives its object's MeshRenderer a flipped copy of its mesh (named
// "<mesh> (inside out)", shared by every flipper of the same mesh); the original asset is left for
// the other objects that draw it.

#include "platform/core/component.h"
#include "platform/present/render/mesh_data.h"

namespace rr {

// Reverses the winding and the normals in place. Twice gives the mesh back.
void flip_inside_out(render::MeshData& mesh);

class InsideOutFlip : public Component {
 public:
  void on_create() override;
};

}  // namespace rr
