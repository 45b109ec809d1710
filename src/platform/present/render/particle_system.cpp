/*
 * Simulates one emitter's particles in a fixed pool whose first alive_ entries are the living
 * ones. Each step ages and moves those, then emits new ones from a fractional debt, while burst
 * adds particles directly. Colour and size are not stored but worked out from a particle's age
 * when asked for.
 */
#include "platform/present/render/particle_system.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace rr::render {

// A zero state would stay zero under the shifts and exclusive ors of random01, so it is replaced
// by 1.
ParticleSystem::ParticleSystem(const ParticleSettings& settings, std::uint32_t seed)
    : random_state_(seed == 0 ? 1u : seed) {
  set_settings(settings);
}

void ParticleSystem::set_settings(const ParticleSettings& settings) {
  settings_ = settings;
  settings_.max_particles = std::max(settings_.max_particles, 0);
  const auto capacity = static_cast<std::size_t>(settings_.max_particles);
  // The pool only grows. A lower limit takes effect through alive_, which cuts off the particles
  // beyond it.
  if (particles_.size() < capacity) particles_.resize(capacity);
  alive_ = std::min(alive_, capacity);
}

float ParticleSystem::random01() {
  random_state_ ^= random_state_ << 13;
  random_state_ ^= random_state_ >> 17;
  random_state_ ^= random_state_ << 5;
  // The low 24 bits fit a float exactly, and both 0 and 1 can occur.
  return static_cast<float>(random_state_ & 0xffffffu) / static_cast<float>(0xffffff);
}

void ParticleSystem::emit_one(const glm::vec3& origin, const glm::vec3& direction) {
  if (alive_ >= static_cast<std::size_t>(settings_.max_particles)) return;
  glm::vec3 forward = direction;
  if (glm::dot(forward, forward) < 1e-12f) forward = {0, 1, 0};
  forward = glm::normalize(forward);
  // A nearly vertical heading switches to the x axis, as its cross product with y would be close
  // to zero.
  const glm::vec3 helper = std::abs(forward.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 side = glm::normalize(glm::cross(forward, helper));
  const glm::vec3 up = glm::cross(side, forward);
  // Uniform over the spherical cap of the cone.
  const float cos_max = std::cos(glm::radians(std::clamp(settings_.spread_degrees, 0.0f, 180.0f)));
  // Equal steps in the cosine cover equal areas of a sphere. A spread of 0 keeps to the axis, 90
  // fills a half sphere and 180 the whole.
  const float cos_theta = 1.0f - random01() * (1.0f - cos_max);
  const float sin_theta = std::sqrt(std::max(0.0f, 1.0f - cos_theta * cos_theta));
  const float phi = random01() * 2.0f * std::numbers::pi_v<float>;
  const glm::vec3 heading =
      forward * cos_theta + (side * std::cos(phi) + up * std::sin(phi)) * sin_theta;
  Particle& p = particles_[alive_++];
  p.position = origin;
  p.velocity = heading * settings_.start_speed;
  p.age = 0.0f;
  // The minimum keeps the age / lifetime divisions defined.
  p.lifetime = std::max(settings_.lifetime, 1e-3f);
}

void ParticleSystem::step(float seconds, const glm::vec3& origin, const glm::vec3& direction) {
  if (seconds <= 0.0f) return;
  const glm::vec3 fall(0.0f, -settings_.gravity * seconds, 0.0f);
  for (std::size_t i = 0; i < alive_;) {
    Particle& p = particles_[i];
    p.age += seconds;
    if (p.age >= p.lifetime) {
      // The last living particle fills the gap, and i stays put so that it is updated too.
      p = particles_[--alive_];  // order does not matter for billboards that blend softly
      continue;
    }
    p.velocity += fall;
    p.position += p.velocity * seconds;
    ++i;
  }
  if (!settings_.emitting || settings_.rate <= 0.0f) {
    emission_debt_ = 0.0f;
    return;
  }
  // At 30 per second, a 0.05 s step adds 1.5: one particle now, 0.5 carried over. A full pool
  // still uses up the debt, so no backlog builds.
  emission_debt_ += settings_.rate * seconds;
  // Rounding guards against 10/s x 0.1 s summing to 0.9999 particles.
  while (emission_debt_ >= 1.0f - 1e-4f) {
    emission_debt_ -= 1.0f;
    emit_one(origin, direction);
  }
  emission_debt_ = std::max(emission_debt_, 0.0f);
}

// Ignores `emitting` and `rate`, but not the pool limit; particles beyond it are silently skipped.
void ParticleSystem::burst(int count, const glm::vec3& origin, const glm::vec3& direction) {
  for (int i = 0; i < count; ++i) emit_one(origin, direction);
}

void ParticleSystem::clear() {
  alive_ = 0;
  emission_debt_ = 0.0f;
}

glm::vec4 ParticleSystem::color_of(const Particle& particle) const {
  const float t = std::clamp(particle.age / particle.lifetime, 0.0f, 1.0f);
  // Only alpha fades: a starting 0.8 is 0.4 at half the lifetime.
  glm::vec4 c = settings_.start_color;
  c.w *= 1.0f - t;
  return c;
}

float ParticleSystem::size_of(const Particle& particle) const {
  const float t = std::clamp(particle.age / particle.lifetime, 0.0f, 1.0f);
  return settings_.start_size + (settings_.end_size - settings_.start_size) * t;
}

}  // namespace rr::render
