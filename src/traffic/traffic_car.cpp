#include "traffic/traffic_car.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/physics/physics_system.h"
#include "platform/present/render/presentation.h"
#include "traffic/traffic_system.h"
#include "traffic/waypoints.h"

namespace rr {

void TrafficCar::fields(FieldVisitor& v) {
  v("path", path);
  v("wheel", wheel);
  v("wCollider", wCollider);
  v("wheelsTransforms", wheelsTransforms);
  v("carSetting", carSetting);
  v("myRigidbody", myRigidbody);
  v("mRayC", mRayC);
  v("tailLamps", tailLamps);
  v("lamps", lamps);
}

void TrafficCar::on_start() {
  if (SceneObject* lane = path.get()) Init(*lane);
}

void TrafficCar::on_destroy() {
  if (TrafficSystem* system = spawner.get(); system && far_) system->RemoveFarCar(far_slot_);
}

void TrafficCar::Init(SceneObject& pth) {
  path = pth.ref();
  const Presentation* presentation = Presentation::of(engine());
  draws_frames_ = presentation && !presentation->headless();
  myRigidbody->centerOfMass = shiftCentre;
  myRigidbody->mayRest = true;  // a car standing braked at a light or in a queue sleeps
  atualWay = pth.ref();
  atualWayScript = pth.get_component<KivoWaypointsContainer>();
  if (!atualWayScript) {
    log::error("traffic car {}: lane {} has no KivoWaypointsContainer; the car does not drive", object().path(),
               pth.path());
    return;
  }
  DefineNewPath();
  if (countWays < 2) {
    log::error("traffic car {}: lane {} has {} node(s); the car does not drive", object().path(), pth.path(),
               countWays);
    return;
  }
  currentNode = 1;
  distance = glm::length(nodes[1]->transform().position() - transform().position());
  call_repeating("MoveCar", kTick, kTick);
}

void TrafficCar::DefineNewPath() {
  nodes.clear();  // keeps its capacity: a lane change allocates only for a longer lane
  for (SceneObject* child : atualWay->children()) nodes.push_back(child->ref());
  currentNode = 0;
  countWays = int(nodes.size());
}

void TrafficCar::MoveCar() {
  if (--ticks_to_sight_ <= 0) LookForSight();
  if (far_) {
    FarTick();
    return;
  }
  // Each reference and world position is looked up once per tick: with a couple of hundred cars
  // these lookups, scattered over memory, are a good part of the tick.
  Transform& self = transform();
  RigidBody& body = *myRigidbody;
  SceneObject& node = *nodes[currentNode];
  // A car whose body sleeps (it stands braked) and that neither moved nor has a new target since
  // the last tick, which saw it asleep too, would work out the same bearing, speed (0) and
  // distance again: steps 1 to 4 are skipped. It never sleeps within reach of its target.
  const bool resting = body.resting();
  const bool unchanged = resting && was_resting_ && self.version() == steered_version_ && &node == steered_node_ &&
                         node.transform().version() == steered_node_version_ && distance >= kAdvanceDistance;
  if (!unchanged) {
    const Vec3 car_position = self.position();
    const Vec3 target = node.transform().position();
    relativeVector = glm::inverse(self.rotation()) * (target - car_position);
    const float length = glm::length(relativeVector);
    steer = length > 0.0f ? relativeVector.x / length * carSetting.maxSteerAngle : 0.0f;

    speed = glm::length(body.velocity()) * 3.6f;
    mRayC->transform().set_local_rotation(math::angle_axis(steer, Vec3(0.0f, 1.0f, 0.0f)));
    steered_version_ = self.version();
    steered_node_ = &node;
    steered_node_version_ = node.transform().version();

    VerificaPoints(car_position, target);
  }
  was_resting_ = resting;

  iRC += 1.0f;
  if (iRC >= float(kProbeEveryTicks)) {
    brake = FixedRaycasts();
    iRC = 0.0f;
  }
  if (atDeadEnd && brake < kDeadEndBrake) brake = kDeadEndBrake;

  if (RemovedForStanding()) return;

  ApplyOverSpeed();
  motorTorque = DriveTorque();
  SceneObject* steering = carSetting.carSteer.get();
  for (int w = 0; w < 4; ++w) {
    WheelCollider& collider = *wCollider[w];
    if (brake != 0.0f) {
      collider.motorTorque = 0.0f;
      collider.brakeTorque = brake * carSetting.brakePower;
    } else {
      collider.brakeTorque = 0.0f;
    }
    if (w < 2) {
      // After the brake: the front wheels stay driven while braking, so the brake torque has to
      // outweigh the drive torque before the car stands.
      collider.motorTorque = motorTorque;
      collider.steerAngle = steer;
    }
  }
  if (draws_frames_) {
    PlaceWheelModels();
    ShowBrakeLamps();
  }
  if (steering) steering->transform().set_local_euler_angles({steerCurAngle.x, steerCurAngle.y, steerCurAngle.z - steer});
}

bool TrafficCar::RemovedForStanding() {
  if (!AccumulateStandStill(kTick)) return false;
  const Vec3 at = transform().position();
  log::info("traffic car {} removed at ({:.1f}, {:.1f}, {:.1f}) on lane {}: below 1 km/h for more than 60 s",
            object().name, at.x, at.y, at.z, atualWay ? atualWay->path() : std::string("(gone)"));
  engine().destroy(object());
  cancel_call("MoveCar");
  return true;
}

void TrafficCar::LookForSight() {
  ticks_to_sight_ = kSightEveryTicks;
  const TrafficSystem* system = spawner.get();
  if (!system) {
    if (far_) StopFarDriving();
    return;
  }
  if (far_) {
    if (system->InSight(far_position_, kBackInSight)) StopFarDriving();
  } else if (!system->InSight(transform().position(), kOutOfSight)) {
    StartFarDriving();
  }
}

void TrafficCar::StartFarDriving() {
  RigidBody& body = *myRigidbody;
  // The speed along the car's heading: a car rolling back starts its far drive standing.
  far_speed_ = std::max(0.0f, glm::dot(body.velocity(), transform().forward()));
  far_position_ = transform().position();
  far_ = true;
  far_target_known_ = false;
  far_heading_known_ = false;
  // The car leaves the physics world: its body and hull are switched off (the probes of the other
  // cars find it among the spawner's footprints), and the tick places it itself.
  body.set_enabled(false);
  far_hulls_.clear();
  for (Collider* hull : object().get_components<Collider>()) {
    if (!hull->enabled()) continue;
    far_hulls_.emplace_back(hull);
    hull->set_enabled(false);
  }
  for (const Ref<WheelCollider>& ref : wCollider) {
    if (WheelCollider* collider = ref.get()) {
      collider->motorTorque = 0.0f;
      collider->brakeTorque = 0.0f;
      collider->steerAngle = 0.0f;
      collider->set_enabled(false);
    }
  }
  steer = 0.0f;
  mRayC->transform().set_local_rotation(Quat(1.0f, 0.0f, 0.0f, 0.0f));
  if (const BoxCollider* hull = object().get_component<BoxCollider>()) {
    const Vec3 scale = transform().lossy_scale();
    far_half_ = Vec2(hull->size.x * scale.x, hull->size.z * scale.z) * 0.5f;
    far_centre_ = Vec2(hull->center.x * scale.x, hull->center.z * scale.z);
  }
  far_slot_ = spawner->AddFarCar(FarFootprint(far_position_, transform().rotation()));
}

TrafficSystem::Footprint TrafficCar::FarFootprint(const Vec3& position, const Quat& rotation) const {
  return FarFootprint(position, GroundHeading(rotation));
}

Vec2 TrafficCar::GroundHeading(const Quat& rotation) {
  const Vec3 forward = rotation * Vec3(0.0f, 0.0f, 1.0f);
  const Vec2 heading(forward.x, forward.z);
  const float length = glm::length(heading);
  return length > 1e-4f ? heading / length : Vec2(0.0f, 1.0f);
}

TrafficSystem::Footprint TrafficCar::FarFootprint(const Vec3& position, const Vec2& heading) const {
  const Vec2 right(heading.y, -heading.x);
  const Vec2 centre = Vec2(position.x, position.z) + right * far_centre_.x + heading * far_centre_.y;
  return {centre, heading, far_half_};
}

void TrafficCar::StopFarDriving() {
  far_ = false;
  if (TrafficSystem* system = spawner.get()) system->RemoveFarCar(far_slot_);
  far_slot_ = {};
  RigidBody& body = *myRigidbody;
  body.set_enabled(true);
  for (const Ref<Collider>& ref : far_hulls_)
    if (Collider* hull = ref.get()) hull->set_enabled(true);
  far_hulls_.clear();
  for (const Ref<WheelCollider>& ref : wCollider)
    if (WheelCollider* collider = ref.get()) collider->set_enabled(true);
  // Setting the velocity puts the body back into the world first, where the car stands now.
  body.set_velocity(transform().forward() * far_speed_);
  was_resting_ = false;
  steered_node_ = nullptr;  // the next tick steers afresh
}

void TrafficCar::FarTick() {
  TrafficSystem* system = spawner.get();
  if (!system) {
    StopFarDriving();
    return;
  }
  // The target node's place is looked up again when the target changes and at every probe, not
  // every tick: the lookup is a good part of a far tick, and lane nodes stand still.
  iRC += 1.0f;
  const bool probe = iRC >= float(kProbeEveryTicks);
  if (probe || !far_target_known_ || far_target_lane_ != atualWayScript || far_target_node_ != currentNode) {
    const Vec3 at = nodes[currentNode]->transform().position();
    if (!far_target_known_ || at != far_target_) far_heading_known_ = false;
    far_target_ = at;
    far_target_known_ = true;
    far_target_lane_ = atualWayScript;
    far_target_node_ = currentNode;
  }
  const Vec3 target = far_target_;
  if (probe) {
    brake = FixedRaycasts();
    iRC = 0.0f;
  }
  if (atDeadEnd && brake < kDeadEndBrake) brake = kDeadEndBrake;
  const float limit = carSetting.limitSpeed / 3.6f;
  if (brake > 0.0f) {
    far_speed_ = std::max(0.0f, far_speed_ - kFarDeceleration * kTick);
  } else {
    far_speed_ = std::min(limit, far_speed_ + kFarAcceleration * kTick);
  }
  motorTorque = 0.0f;

  const Vec3 to_target = target - far_position_;
  const float length = glm::length(to_target);
  if (far_speed_ > 0.0f && length > 1e-3f) {
    const Vec3 direction = to_target / length;
    const Vec3 next = far_position_ + direction * std::min(far_speed_ * kTick, length);
    // The car drives straight at its target: its heading is worked out once per target.
    if (!far_heading_known_) {
      far_heading_ =
          direction.x != 0.0f || direction.z != 0.0f ? math::look_rotation(direction) : transform().rotation();
      far_ground_heading_ = GroundHeading(far_heading_);
      far_heading_known_ = true;
    }
    const Quat& heading = far_heading_;
    const TrafficSystem::Footprint at = FarFootprint(next, far_ground_heading_);
    if (system->FarWayBlocked(far_slot_, at)) {
      far_speed_ = 0.0f;  // it waits where it is, as against a car it had run into
    } else {
      far_position_ = next;
      system->MoveFarCar(far_slot_, at);
      transform().set_position_and_rotation(far_position_, heading);
    }
  }
  speed = far_speed_ * 3.6f;
  if (RemovedForStanding()) return;
  VerificaPoints(far_position_, target);
}

void TrafficCar::ShowBrakeLamps() {
  if (MeshRenderer* lamps_mesh = tailLamps.get()) lamps_mesh->tint = brake > 0.0f ? kTailLampsBraking : kTailLampsOff;
  if (VehicleLamps* glows = lamps.get()) glows->braking = brake > 0.0f;
}

void TrafficCar::PlaceWheelModels() {
  for (int w = 0; w < 4; ++w) {
    WheelCollider* collider = wCollider[w].get();
    SceneObject* model = wheel[w].get();
    if (collider && model) place_wheel_model(*model, *collider);
  }
  // The extra rear wheels turn like the main rear wheel on their side; beside it under one parent,
  // the local rotation is the world one without the round trip through the parents.
  auto copy_turn = [](SceneObject* extra, SceneObject* main) {
    if (!extra || !main) return;
    if (extra->parent() == main->parent()) {
      extra->transform().set_local_rotation(main->transform().local_rotation());
    } else {
      extra->transform().set_rotation(main->transform().rotation());
    }
  };
  if (SceneObject* extra_right = wheelsTransforms.backRight2.get()) {
    copy_turn(extra_right, wheelsTransforms.backRight.get());
    copy_turn(wheelsTransforms.backLeft2.get(), wheelsTransforms.backLeft.get());
  }
}

void TrafficCar::VerificaPoints() {
  VerificaPoints(transform().position(), nodes[currentNode]->transform().position());
}

void TrafficCar::VerificaPoints(const Vec3& position, const Vec3& node_position) {
  const int node_before = currentNode;
  const KivoWaypointsContainer* lane_before = atualWayScript;
  if (distance < kAdvanceDistance) {
    if (currentNode < countWays - 1) {
      ++currentNode;
    } else {
      // A uniform pick among the successors that still exist, without building a list.
      int live = 0;
      for (const ObjectRef& lane : atualWayScript->nextWay) live += lane.get() != nullptr;
      if (live == 0) {
        atDeadEnd = true;
        if (!warned_dead_end_) {
          warned_dead_end_ = true;
          const Vec3 at = transform().position();
          log::warning(
              "traffic car {}: lane {} ends without successors at ({:.1f}, {:.1f}, {:.1f}); the car stops there",
              object().name, atualWay->path(), at.x, at.y, at.z);
        }
      } else {
        int pick = engine().random().range(0, live);
        for (const ObjectRef& lane : atualWayScript->nextWay) {
          SceneObject* candidate = lane.get();
          if (!candidate || pick-- != 0) continue;
          atualWay = candidate->ref();
          atualWayScript = candidate->get_component<KivoWaypointsContainer>();
          break;
        }
        if (!atualWayScript) throw SceneError("successor lane " + atualWay->path() + " has no KivoWaypointsContainer");
        atDeadEnd = false;
        DefineNewPath();
      }
    }
  }
  // The car has not moved since `position`; the node is the same one unless it advanced.
  const bool same_node = currentNode == node_before && atualWayScript == lane_before;
  distance = glm::length((same_node ? node_position : nodes[currentNode]->transform().position()) - position);
}

float TrafficCar::FixedRaycasts() {
  Transform& ray = mRayC->transform();
  ray.set_local_rotation(math::angle_axis(steer, Vec3(0.0f, 1.0f, 0.0f)));
  const Vec3 start = ray.position();
  const Vec3 direction = ray.forward();
  const RigidBody* own = myRigidbody.get();
  auto is_self = [&](const RaycastHit& hit) {
    return (own && hit.rigidbody == own) ||
           (hit.object && (hit.object == &object() || hit.object->is_descendant_of(object())));
  };
  // Casts from `from` along the probe for `length`, on past the car's own colliders (a self-hit
  // would brake the car for ever); the distance from `from` to the first other collider, or < 0.
  auto cast_past_self = [&](Vec3 from, float length) {
    float travelled = 0.0f;
    for (int attempt = 0; attempt < 4; ++attempt) {
      RaycastHit hit;
      if (!Physics::raycast(from, direction, hit, length - travelled, physics::kAllLayers,
                            QueryTriggerInteraction::Ignore, probe_cache_))
        return -1.0f;
      if (!is_self(hit)) return travelled + hit.distance;
      constexpr float kPast = 0.01f;
      travelled += hit.distance + kPast;
      if (travelled >= length) return -1.0f;
      from = hit.point + direction * kPast;
    }
    return -1.0f;
  };
  float ahead = cast_past_self(start, kProbeLength);
  // Far cars are not in the physics world: the spawner's footprints stand for them, over the
  // probe and the stretch behind it alike.
  float far_car = 0.0f;
  const TrafficSystem* system = spawner.get();
  const bool far_car_met =
      system && system->FarCarOnRay(far_slot_, start, direction, -kProbeStartCheck, kProbeLength, far_car);
  if (far_car_met && far_car > 0.0f && (ahead < 0.0f || far_car < ahead)) ahead = far_car;
  if (ahead >= 0.0f) return 6000.0f / std::max(ahead, 1e-3f);
  // Nothing ahead. A box already holding "RayC" (a bus against the car's nose) is invisible to a
  // cast that starts inside it, so a short cast from within the car's own body up to "RayC" looks
  // for it: what it meets touches or overlaps the probe's start, the nearest an obstacle can be.
  if (far_car_met) return 6000.0f / 1e-3f;
  const float behind = cast_past_self(start - direction * kProbeStartCheck, kProbeStartCheck);
  if (behind >= 0.0f) return 6000.0f / 1e-3f;
  return 0.0f;
}

bool TrafficCar::AccumulateStandStill(float dt) {
  if (speed < kStandStillSpeed) {
    timeStoped += dt;
    return timeStoped > kStandStillLimit;
  }
  timeStoped = 0.0f;
  return false;
}

float TrafficCar::DriveTorque() const {
  return math::lerp(carSetting.carPower * 30.0f, 0.0f, speed / carSetting.limitSpeed);
}

void TrafficCar::ApplyOverSpeed() {
  if (speed <= carSetting.limitSpeed) return;
  const float demand = math::lerp(100.0f, 1000.0f, (speed - carSetting.limitSpeed) / 10.0f);
  if (demand > brake) brake = demand;
}

}  // namespace rr
