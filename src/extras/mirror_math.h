#pragma once
// Planar reflection: the matrix that mirrors world space about a plane (a mirror, a still pond).
// A point at distance d in front of the plane goes to distance d behind it; directions along the
// plane stay, the one across it flips, so left and right swap as in a real mirror. A renderer
// draws the reflection by viewing the scene through this matrix, with front faces swapped and
// everything in front of the plane's back side clipped away.

#include "platform/core/math.h"

namespace rr {

// `normal` need not be unit length; a zero normal gives the identity.
Mat4 mirror_matrix(const Vec3& plane_point, const Vec3& normal);

}  // namespace rr
