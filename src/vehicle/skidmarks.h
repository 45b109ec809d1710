#pragma once
// Tyre skid marks: one scene-wide manager (`Skidmarks`) keeps a fixed ring of mark sections and
// rebuilds one dynamic mesh from it; one emitter (`WheelSkidmarks`) per wheel collider lays a strip
// of sections while its wheel slides sideways.
//
// The ring is allocated once at creation; adding a section allocates nothing, and the mesh is
// rebuilt after the frame only when sections were added, into arrays reserved for the full ring.
// Mesh vertices are world positions (the manager moves its object to the origin at start).
//
// Emitters are attached after the first frame to every wheel collider in the scene except those of
// the traffic cars (the objects under "CarContainer"): two hundred cars would lay thousands of
// sections a minute, overwrite the ring every few seconds and wipe the bus's own marks, and every
// traffic wheel would pay for an emitter step. The vehicle switches each emitter on while its
// wheel touches the ground; switching one off ends its strip, so a landing never draws a quad
// across a jump. An emitter's marks follow the nearest ancestor's rigid body for their look-ahead.

#include <vector>

#include "platform/core/component.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"

namespace rr {

class DynamicMesh;
class RigidBody;
class WheelCollider;
struct WheelHit;

class Skidmarks : public Component {
 public:
  struct markSection {
    Vec3 pos{0.0f};     // world position of the mark centre
    Vec3 normal{0.0f};  // ground normal
    Vec4 tangent{0.0f};  // the strip's sideways direction, w = 1
    Vec3 posl{0.0f}, posr{0.0f};  // the strip's edge points here
    float intensity = 0.0f;  // opacity 0-1
    int lastIndex = 0;       // running index of the previous section of the strip; -1 starts one
  };

  int maxMarks = 1024;
  float markWidth = 0.275f;     // m
  float groundOffset = 0.02f;   // m along the ground normal
  bool skidmake = false;        // emitters attached (or the scene wants none)

  std::vector<markSection> skidmarks;  // the ring: running index k lives in slot k mod maxMarks
  int numMarks = 0;                    // sections ever added
  bool updated = false;                // a section was added since the last rebuild

  void fields(FieldVisitor& v) override;
  void on_create() override;       // builds the ring and clears the mesh
  void on_start() override;        // moves to the world origin
  void on_after_frame() override;  // attaches emitters once, rebuilds the mesh when updated

  // Adds one section; returns its running index, or -1 when nothing was added.
  int AddSkidMark(Vec3 pos, Vec3 normal, float intensity, int lastIndex);

  // Quads the last rebuild produced (for tests and the benchmark).
  int quad_count() const { return quads_; }

 private:
  void attach_emitters();
  void rebuild_mesh();
  const markSection& section(int running_index) const {
    return skidmarks[static_cast<size_t>(running_index % maxMarks)];
  }

  Ref<DynamicMesh> mesh_;
  int quads_ = 0;
};

class WheelSkidmarks : public Component {
 public:
  float startSlipValue = 0.4f;  // sideways slip above which the wheel lays a mark
  ObjectRef skidCaller;         // the topmost object above the wheel: the vehicle
  Ref<Skidmarks> skidmarks;     // the scene's manager, or none
  int lastSkidmark = -1;        // running index of this wheel's last section; -1: no open strip
  Ref<WheelCollider> wheel_col;

  void fields(FieldVisitor& v) override;
  void on_start() override;
  void on_disable() override;       // ends the strip
  void on_physics_step() override;  // reads the wheel's ground hit and lays or ends the strip

  // One step of the strip for a ground hit (a cleared hit, slip 0, when the wheel has no contact).
  void lay(const WheelHit& hit);

 private:
  Ref<RigidBody> body_;  // velocity for the look-ahead
};

}  // namespace rr
